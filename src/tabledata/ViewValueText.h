#pragma once

#include <QString>
#include <QVariant>

/// The text the data tools (viewer, analyser) show for a field value: "Null" for NULL,
/// date-times with their milliseconds when they have any, binary as 0x and upper-case
/// hex, everything else as the data layer writes it.
QString ViewValueText(const QVariant &value);
