#pragma once

#include "core/ObjectTypeTable.h"

#include <QString>

/// Offers Permissions in the object-type choice. Starts false and nothing sets it.
extern bool gblnComparePermissions;

/// "Procedure" / "procedures" ...; "Object" / "objects" for any code without a name.
QString GetObjectTypeName(ObjectType lngType, bool pblnSingular);
