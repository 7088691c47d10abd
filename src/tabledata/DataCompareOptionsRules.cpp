#include "tabledata/DataCompareOptionsRules.h"

#include "core/Utilities.h"
#include "tabledata/DataCompareEngine.h"
#include "tabledata/TableCompSettings.h"

namespace {

const QString kDefaultOrder = QStringLiteral("Default Order");

bool refusedType(const DataCompareOptionsState &s, int side, const QString &column)
{
    const QString type = GetColumnDataType(s.columns[size_t(side)], column).trimmed().toLower();
    return type == QLatin1String("text") || type == QLatin1String("ntext") || type == QLatin1String("image");
}

RuleMessage typeRefusal()
{
    return {QStringLiteral("The text, ntext, and image data types cannot be compared or sorted."), MsgIcon::Exclamation};
}

bool containsCi(const QStringList &list, const QString &name)
{
    return list.contains(name, Qt::CaseInsensitive);
}

RuleMessage ignoredKey(const QStringList &ignored, const QString &column, const QString &kind, bool source)
{
    if (!containsCi(ignored, column))
        return {};
    return {QStringLiteral("Column '") + column + QStringLiteral("' is marked as the column to be ignored during comparison.\r\n")
                + QStringLiteral("This column is also marked as ") + kind + QStringLiteral(" column (")
                + (source ? QStringLiteral("Source") : QStringLiteral("Target")) + QStringLiteral(") for comparison.\r\n\r\n")
                + QStringLiteral("Please remove this column from the list of ignored columns."),
            MsgIcon::Exclamation, true};
}

} // namespace

bool OptionCombo::select(const QString &t)
{
    const qsizetype i = items.indexOf(t);
    if (i < 0)
        return false;
    index = int(i);
    return true;
}

void DataCompareOptionsState::fillCombos()
{
    for (int side = 0; side < 2; ++side) {
        QStringList names;
        for (const ColumnInfo &c : columns[size_t(side)])
            names << c.strName;
        for (int level = 0; level < 3; ++level) {
            OptionCombo &sc = sort[size_t(side * 3 + level)];
            sc.items = QStringList{kDefaultOrder} + names;
            sc.index = 0;
            OptionCombo &pc = pk[size_t(level * 2 + side)];
            pc.items = QStringList{NoFieldText()} + names;
            pc.index = 0;
        }
    }
}

namespace OptionsRules {

QString sortLabel(int index)
{
    static const char *names[] = {"Primary Sort Key", "Secondary Sort Key", "Tertiary Sort Key"};
    return QLatin1String(names[index % 3]);
}

QString pkLabel(int index)
{
    static const char *names[] = {"Primary Field", "Secondary Field", "Tertiary Field"};
    return QLatin1String(names[(index / 2) % 3]);
}

RuleMessage SortKeyChosen(DataCompareOptionsState &s, int index)
{
    const QString text = s.sort[size_t(index)].text();
    if (s.sort[size_t(index)].index == 0) {
        const int level = index % 3;
        for (int l = level + 1; l < 3; ++l)
            s.sort[size_t(index - level + l)].index = 0;
        return {};
    }
    if (refusedType(s, index < 3 ? 0 : 1, text)) {
        s.sort[size_t(index)].index = 0;
        return typeRefusal();
    }
    if (index == 0 || index == 3)
        return {};
    if (s.sort[size_t(index - 1)].index == 0) {
        s.sort[size_t(index)].index = 0;
        return {QStringLiteral("Please specify ") + sortLabel(index - 1) + QStringLiteral(" before specifying ")
                    + sortLabel(index) + QLatin1Char('.'),
                MsgIcon::Information};
    }
    return {};
}

RuleMessage KeyFieldChosen(DataCompareOptionsState &s, int index)
{
    RuleMessage msg;
    bool mirror = true;
    bool clearLower = s.pk[size_t(index)].index == 0;
    if (!clearLower) {
        const QString text = s.pk[size_t(index)].text();
        if (refusedType(s, index % 2, text)) {
            s.pk[size_t(index)].index = 0;
            mirror = false;
            clearLower = true;
            msg = typeRefusal();
        } else if (index >= 2 && s.pk[size_t(index - 2)].index == 0) {
            msg = {QStringLiteral("Please specify ") + pkLabel(index - 2) + QStringLiteral(" before specifying ")
                       + pkLabel(index) + QLatin1Char('.'),
                   MsgIcon::Information};
            s.pk[size_t(index)].index = 0;
            mirror = false;
        }
    }
    if (clearLower) {
        static const QVector<QVector<int>> lower = {{2, 4, 3, 5}, {3, 5}, {4, 5}, {5}, {}, {}};
        for (int i : lower.at(index))
            s.pk[size_t(i)].index = 0;
    }
    if (mirror && index % 2 == 0 && !s.pk[size_t(index)].text().isEmpty())
        s.pk[size_t(index + 1)].select(s.pk[size_t(index)].text());
    return msg;
}

namespace {

bool unique(const QString &p, const QString &sec, const QString &t, const QString &none, QString &duplicate)
{
    duplicate.clear();
    if (p == none || sec == none)
        return true;
    if (p == sec) {
        duplicate = sec;
        return false;
    }
    if (t != none && (sec == t || p == t)) {
        duplicate = t;
        return false;
    }
    return true;
}

} // namespace

bool SelectedSortFieldsAreUnique(const DataCompareOptionsState &s, int side, QString &duplicate)
{
    duplicate.clear();
    bool any = false;
    for (const OptionCombo &c : s.sort)
        any = any || c.index > 0;
    if (!any)
        return true;
    const int b = side * 3;
    return unique(s.sort[size_t(b)].text(), s.sort[size_t(b + 1)].text(), s.sort[size_t(b + 2)].text(), kDefaultOrder,
                  duplicate);
}

bool SelectedPKFieldsAreUnique(const DataCompareOptionsState &s, int side, QString &duplicate)
{
    return unique(s.pk[size_t(side)].text(), s.pk[size_t(side + 2)].text(), s.pk[size_t(side + 4)].text(), NoFieldText(),
                  duplicate);
}

RuleMessage FieldsSelectionRefusal(const DataCompareOptionsState &s)
{
    static const char *where[] = {" in source table", " in target table"};
    for (int side = 0; side < 2; ++side) {
        QString dup;
        const bool ok = s.method == 0 ? SelectedSortFieldsAreUnique(s, side, dup) : SelectedPKFieldsAreUnique(s, side, dup);
        if (!ok)
            return {QStringLiteral("Field ") + dup + QLatin1String(where[side])
                        + QStringLiteral(" is selected more than once - please make sure that the selected fields are unique."),
                    MsgIcon::Information};
    }
    // Key n pairs with key n: both sides need the same number of key levels.
    if (s.method == 1 && KeyLevelCount(TakenKeyFields(s, 0)) != KeyLevelCount(TakenKeyFields(s, 1)))
        return {QStringLiteral("Please select the same number of key fields for both tables."), MsgIcon::Exclamation};
    return {};
}

RuleMessage IgnoredColumnsRefusal(const DataCompareOptionsState &s, long selectedSource, long selectedTarget,
                                  const QStringList &ignoredSource, const QStringList &ignoredTarget)
{
    if (selectedSource < 1 || selectedTarget < 1)
        return {QStringLiteral("All columns cannot be ignored.\r\n\r\nPlease select at least one column to be processed during the comparison."),
                MsgIcon::Exclamation, true};
    if (ignoredSource.isEmpty() && ignoredTarget.isEmpty())
        return {};
    if (selectedSource != selectedTarget)
        return {QStringLiteral("Currently there are %1 columns selected for comparison in Source and %2 in Target.")
                        .arg(selectedSource)
                        .arg(selectedTarget)
                    + QStringLiteral("\r\n\r\nPlease make sure that the same number of columns to compare is selected for Source and Target table."),
                MsgIcon::Exclamation, true};
    if (s.method == 0) {
        for (int side = 0; side < 2; ++side) {
            const QStringList &ignored = side == 0 ? ignoredSource : ignoredTarget;
            if (ignored.isEmpty())
                continue;
            const auto keys = TakenSortKeys(s, side);
            for (int l = 0; l < 3 && !keys[size_t(l)].isEmpty(); ++l) {
                const RuleMessage m = ignoredKey(ignored, keys[size_t(l)], sortLabel(l), side == 0);
                if (!m.isEmpty())
                    return m;
            }
        }
        return {};
    }
    if (!ignoredSource.isEmpty()) {
        const RuleMessage m = ignoredKey(ignoredSource, s.pk[0].text(), QStringLiteral("Primary"), true);
        if (!m.isEmpty())
            return m;
    }
    if (!ignoredTarget.isEmpty())
        return ignoredKey(ignoredTarget, s.pk[1].text(), QStringLiteral("Primary"), false);
    return {};
}

std::array<QString, 3> TakenSortKeys(const DataCompareOptionsState &s, int side)
{
    std::array<QString, 3> keys;
    const int b = side * 3;
    for (int l = 0; l < 3; ++l) {
        if (s.sort[size_t(b + l)].index < 1)
            break;
        keys[size_t(l)] = s.sort[size_t(b + l)].text();
    }
    return keys;
}

std::array<QString, 3> TakenKeyFields(const DataCompareOptionsState &s, int side)
{
    std::array<QString, 3> keys;
    for (int l = 0; l < 3; ++l) {
        const QString t = s.pk[size_t(l * 2 + side)].text();
        keys[size_t(l)] = t.isEmpty() ? NoFieldText() : t;
    }
    return keys;
}

QString GetColumnString(const DataCompareOptionsState &s, const QString &column, int side)
{
    if (!KeyIsSet(column) || side < 0 || side > 1)
        return {};
    for (const ColumnInfo &c : s.columns[size_t(side)])
        if (c.strName.compare(column, Qt::CaseInsensitive) == 0)
            return c.strDefinition;
    return {};
}

} // namespace OptionsRules
