#include "core/EncObjTypes.h"

namespace {
constexpr std::array<long, 8> kTypes = {50, 10, 20, 30, 40, 60, 80, 90};
}

long ObjTypeOfEncIndex(int index)
{
    return index >= 0 && index < 8 ? kTypes[size_t(index)] : 0;
}

int EncIndexOfObjType(long objType)
{
    for (int i = 0; i < 8; ++i)
        if (kTypes[size_t(i)] == objType)
            return i;
    return -1;
}

QString EncodeObjTypeCheckboxes(const ObjTypeFlags &flags)
{
    QString s;
    for (int i = 0; i < 8; ++i) {
        if (i > 0)
            s += QLatin1Char(',');
        s += flags[size_t(i)] ? QLatin1Char('1') : QLatin1Char('0');
    }
    return s;
}

QString ObjTypeToEncObjTypes(long objType)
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
    QString s = text;
    if (s.size() == 11)
        s += QStringLiteral(",0");
    if (s.size() == 13)
        s += QStringLiteral(",0");
    return s.size() == 15 && s.count(QLatin1Char(',')) == 7;
}

bool DecodeObjTypeCheckboxes(const QString &text, ObjTypeFlags &flags)
{
    if (!IsValidEncObjTypes(text))
        return false;
    for (int i = 0; i < 8; ++i) {
        const int pos = 2 * i;
        flags[size_t(i)] = pos < text.size() && text.at(pos) == QLatin1Char('1');
    }
    return true;
}

long EncObjTypesToIndex(const QString &text)
{
    for (int i = 0; i < 8; ++i)
        if (text == ObjTypeToEncObjTypes(kTypes[size_t(i)]))
            return i;
    return -1;
}
