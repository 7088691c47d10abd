#pragma once

#include "core/ServerInfo.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

/// What a catalog reader is asked to leave out or narrow, given by the caller instead
/// of read from the window's settings.
struct CatalogOptions {
    bool excludeSystem = true;   ///< system objects (xtype 'S'; permissions of id 0 and below)
    bool ignoreIndexes = false;  ///< table texts without their indexes
    bool schemaFilterOn = false; ///< narrow procedures, functions, views and tables ...
    QStringList schemaFilter;    ///< ... to the objects of these schemas
};

/// The options as the settings and the side's schema filter stand; without a side, no
/// schema filter.
CatalogOptions CatalogOptionsFromSettings(std::optional<Side> side);

/// Called now and then during a long read, so that a window can repaint; may be empty.
using CatalogProgress = std::function<void()>;
