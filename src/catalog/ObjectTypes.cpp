#include "catalog/ObjectTypes.h"

bool gblnComparePermissions = false;

QString GetObjectTypeName(ObjectType lngType, bool pblnSingular)
{
    const ObjectTypeRow *row = FindObjectTypeRow(lngType);
    if (!row)
        return QString::fromLatin1(pblnSingular ? "Object" : "objects");
    return QString::fromLatin1(pblnSingular ? row->singular : row->plural);
}
