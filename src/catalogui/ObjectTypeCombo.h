#pragma once

#include "core/ObjectTypeTable.h"

class QComboBox;

/// Refills an object-type combo: Tables, Procedures, Functions, Views, Triggers,
/// Relationships, then Constraints and Permissions when their switches are on. The
/// first entry is selected while the combo's "Tag" property is "OFF", so the combo's
/// change handlers ignore the refill; the tag is "" afterwards.
void FillObjectTypeCombo(QComboBox *cmb);

/// Makes the combo show the type. With pblnClearBusy the busy flag is cleared while the
/// combo's change handler reloads the pane, then put back. A code that no entry carries
/// leaves the combo as it is. True unless an unexpected error was reported.
bool SelectObjectType(QComboBox *cmb, ObjectType lngType, bool &pblnBusy, bool pblnClearBusy);
