#pragma once

#include "core/ObjectTypeTable.h"

#include <QString>
#include <array>

// The object types of a comparison as eight "0"/"1" flags joined by commas, in the order
// tables, procedures, functions, views, triggers, relationships, constraints, permissions
// (the order of the compare-all dialogs' type boxes): each type's flag position is its
// encIndex in the table of object types.

using ObjTypeFlags = std::array<bool, size_t(kEncObjTypeCount)>;

/// The object type code of a flag position (0 tables ... 7 permissions); 0 for any other.
ObjectType ObjTypeOfEncIndex(int index);
/// The flag position of an object type code; -1 for a code without one (70 included).
int EncIndexOfObjType(ObjectType objType);

/// The one-flag text of a type: 50 "1,0,0,0,0,0,0,0" ...; 0 gives eight zeros; "" for any
/// other code.
QString ObjTypeToEncObjTypes(ObjectType objType);
/// The eight flags joined by commas.
QString EncodeObjTypeCheckboxes(const ObjTypeFlags &flags);
/// Sets the flags from a text that passes IsValidEncObjTypes (a flag past the end of a six-
/// or seven-flag text is off); any other text changes nothing and answers false.
bool DecodeObjTypeCheckboxes(const QString &text, ObjTypeFlags &flags);
/// Not empty; with ",0" added to an 11-character text, and again to a 13-character one,
/// 15 characters holding exactly 7 commas.
bool IsValidEncObjTypes(const QString &text);
/// The position 0 to 7 of an exact one-flag text; -1 for anything else.
long EncObjTypesToIndex(const QString &text);
