#include "core/EncObjTypes.h"

namespace {
constexpr int kFlags = kEncObjTypeCount;
/// The length of a text of every flag: "0,0,...".
constexpr qsizetype kFullLength = 2 * kFlags - 1;
}

ObjectType ObjTypeOfEncIndex(int index)
{
    const ObjectTypeRow *row = FindObjectTypeRowByEncIndex(index);
    return row ? row->type : ObjectType(0);
}

int EncIndexOfObjType(ObjectType objType)
{
    const ObjectTypeRow *row = FindObjectTypeRow(objType);
    return row ? row->encIndex : -1;
}

QString EncodeObjTypeCheckboxes(const ObjTypeFlags &flags)
{
    QString s;
    for (int i = 0; i < kFlags; ++i) {
        if (i > 0)
            s += QLatin1Char(',');
        s += flags[size_t(i)] ? QLatin1Char('1') : QLatin1Char('0');
    }
    return s;
}

QString ObjTypeToEncObjTypes(ObjectType objType)
{
    ObjTypeFlags flags{};
    if (objType != 0) {
        const int i = EncIndexOfObjType(objType);
        if (i < 0)
            return QString();
        flags[size_t(i)] = true;
    }
    return EncodeObjTypeCheckboxes(flags);
}

bool IsValidEncObjTypes(const QString &text)
{
    if (text.isEmpty())
        return false;
    // Texts of six and seven flags were written before constraints and permissions had one.
    QString s = text;
    while (s.size() >= 11 && s.size() < kFullLength)
        s += QStringLiteral(",0");
    return s.size() == kFullLength && s.count(QLatin1Char(',')) == kFlags - 1;
}

bool DecodeObjTypeCheckboxes(const QString &text, ObjTypeFlags &flags)
{
    if (!IsValidEncObjTypes(text))
        return false;
    for (int i = 0; i < kFlags; ++i) {
        const int pos = 2 * i;
        flags[size_t(i)] = pos < text.size() && text.at(pos) == QLatin1Char('1');
    }
    return true;
}

long EncObjTypesToIndex(const QString &text)
{
    for (int i = 0; i < kFlags; ++i)
        if (text == ObjTypeToEncObjTypes(ObjTypeOfEncIndex(i)))
            return i;
    return -1;
}
