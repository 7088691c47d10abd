#pragma once

#include <QString>

/// Object type codes; every catalog query, list, script and comparison is keyed by one.
enum ObjectType : long {
    otProcedure = 10,
    otFunction = 20,      ///< inline, scalar and table-valued
    otView = 30,
    otTrigger = 40,
    otTable = 50,
    otRelationship = 60,  ///< foreign keys
    otIndex = 70,         ///< no list, script or comparison handles it
    otConstraint = 80,    ///< clustered indexes whose name begins with "pk"
    otPermission = 90
};

/// Offers Permissions in the object-type choice. Starts false and nothing sets it.
extern bool gblnComparePermissions;

/// "Procedure" / "procedures" ...; "Object" / "objects" for any code without a name.
QString GetObjectTypeName(long lngType, bool pblnSingular);
