#include "catalog/ObjectTypes.h"

bool gblnComparePermissions = false;

QString GetObjectTypeName(long lngType, bool pblnSingular)
{
    const char *singular = "Object";
    const char *plural = "objects";
    switch (lngType) {
    case otProcedure: singular = "Procedure"; plural = "procedures"; break;
    case otFunction: singular = "Function"; plural = "functions"; break;
    case otView: singular = "View"; plural = "views"; break;
    case otTrigger: singular = "Trigger"; plural = "triggers"; break;
    case otTable: singular = "Table"; plural = "tables"; break;
    case otRelationship: singular = "Relationship"; plural = "relationships"; break;
    case otConstraint: singular = "Constraint"; plural = "constraints"; break;
    case otPermission: singular = "Permission"; plural = "permissions"; break;
    default: break;
    }
    return QString::fromLatin1(pblnSingular ? singular : plural);
}
