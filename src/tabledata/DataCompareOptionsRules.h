#pragma once

#include "core/ColumnInfo.h"
#include "core/MessageService.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <array>

// The rules of the data comparison options dialog as pure functions over its state: the
// combo rules that run when a sort key or key field is chosen, and the checks at OK and
// before a validation. The dialog copies its controls into the state, applies a rule,
// shows the message it returns and copies the state back.

/// One combo: entry 0 is "Default Order" or "No Field", then the side's column names.
struct OptionCombo {
    QStringList items;
    int index = 0;
    QString text() const { return items.value(index); }
    /// Selects the entry with exactly that text; false (selection kept) when there is none.
    bool select(const QString &text);
};

struct DataCompareOptionsState {
    std::array<OptionCombo, 6> sort;   ///< cmbGen: Source 0-2, Target 3-5
    std::array<OptionCombo, 6> pk;     ///< cmbPK: Source 0, 2, 4, Target 1, 3, 5
    long method = 0;                   ///< 0 record by record, 1 key fields
    std::array<QVector<ColumnInfo>, 2> columns;  ///< each side's full column list

    /// Fills the combos of both sides from the column lists, all at entry 0.
    void fillCombos();
};

/// A message a rule asks the dialog to show; empty text: none.
struct RuleMessage {
    QString text;
    MsgIcon icon = MsgIcon::None;
    bool showIgnoreTab = false;   ///< bring the "Ignore Columns" tab to the front
    bool isEmpty() const { return text.isEmpty(); }
};

namespace OptionsRules {

QString sortLabel(int index);   ///< "Primary Sort Key", ...
QString pkLabel(int index);     ///< "Primary Field", ...

/// A sort-key combo has been chosen.
RuleMessage SortKeyChosen(DataCompareOptionsState &s, int index);
/// A key-field combo has been chosen (a Source choice is mirrored on the Target).
RuleMessage KeyFieldChosen(DataCompareOptionsState &s, int index);

bool SelectedSortFieldsAreUnique(const DataCompareOptionsState &s, int side, QString &duplicate);
bool SelectedPKFieldsAreUnique(const DataCompareOptionsState &s, int side, QString &duplicate);

/// OK: repeated fields of the chosen method, and (key method) unequal key level counts.
RuleMessage FieldsSelectionRefusal(const DataCompareOptionsState &s);

/// OK after the ignore lists changed: the ticked and unticked columns of each side.
RuleMessage IgnoredColumnsRefusal(const DataCompareOptionsState &s, long selectedSource, long selectedTarget,
                                  const QStringList &ignoredSource, const QStringList &ignoredTarget);

/// The sort keys of a side as OK takes them (a level only after the one above).
std::array<QString, 3> TakenSortKeys(const DataCompareOptionsState &s, int side);
/// The key fields of a side as they stand ("No Field" for a level not chosen).
std::array<QString, 3> TakenKeyFields(const DataCompareOptionsState &s, int side);

/// A column's definition line from a side's list (letter case ignored), "" for "No Field".
QString GetColumnString(const DataCompareOptionsState &s, const QString &column, int side);

} // namespace OptionsRules

/// The choices confirmed in the options dialog.
struct DataCompareOptionsChoice {
    std::array<QString, 3> sourceSortKeys, targetSortKeys;
    bool defaultOrders = true;
    qint64 sourceStart = 0, targetStart = 0;
    long method = 0;
    std::array<QString, 3> sourceKeys, targetKeys;
};
