#include "mainwindow/PaneActions.h"

#include "catalog/ObjectTypes.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString databaseOf(const PaneState &pane)
{
    // A pane without a server has no database list.
    return pane.serverSet ? pane.database : QString();
}

bool noObject(const PaneState &pane)
{
    return pane.rowCount == 0 || pane.selected.isEmpty() || pane.selected.id == 0;
}

Refusal info(const QString &text, const QString &title, RefusalFocus focus = RefusalFocus::None)
{
    return Refusal{text, title, MsgIcon::Information, focus};
}

} // namespace

void ShowRefusal(const Refusal &refusal)
{
    MessageService::show(refusal.text, refusal.title, refusal.icon);
}

std::optional<Refusal> RefuseUnlessTables(const PaneState &pane)
{
    if (pane.type == otTable)
        return std::nullopt;
    return info(QStringLiteral("This functionality is enabled only when Tables are selected as active objects.") + kCrLf
                    + kCrLf + QStringLiteral("To set Tables as active objects set focus to Objects Type combo box ")
                    + QStringLiteral("(using mouse or by pressing key F6) and select first item from the list."),
                QString(), RefusalFocus::TypeChoice);
}

std::optional<Refusal> RefuseUnlessProgrammable(const PaneState &pane)
{
    if (const ObjectTypeRow *row = FindObjectTypeRow(pane.type); row && row->programmable)
        return std::nullopt;
    return info(QStringLiteral("This functionality is enabled only when procedures, functions or views are selected as active objects.")
                    + kCrLf + kCrLf + QStringLiteral("To set active objects, set focus to Objects Type combo box ")
                    + QStringLiteral("(using mouse or by pressing key F6) and select the desired item from the list."),
                QString(), RefusalFocus::TypeChoice);
}

std::optional<Refusal> RefuseSearch(const PaneState &pane)
{
    const QString title = QStringLiteral("Cannot Search");
    if (databaseOf(pane).isEmpty())
        return Refusal{QStringLiteral("Cannot search for object - the list of databases is empty."), title,
                       MsgIcon::Exclamation};
    if (noObject(pane)) {
        QString plural = GetObjectTypeName(pane.type, false);
        if (plural.isEmpty())
            plural = QStringLiteral("objects");
        return Refusal{QStringLiteral("Cannot search for object - the list of ") + plural + QStringLiteral(" is empty."),
                       title, MsgIcon::Exclamation};
    }
    return std::nullopt;
}

std::optional<Refusal> RefuseViewAnalyze(const PaneState &pane, bool analyze)
{
    const QString verb = analyze ? QStringLiteral("analyze") : QStringLiteral("view");
    const QString title = QStringLiteral("Cannot ") + (analyze ? QStringLiteral("Analyze") : QStringLiteral("View"));
    if (databaseOf(pane).isEmpty())
        return info(QStringLiteral("Cannot ") + verb + QStringLiteral(" - the list of databases is empty."), title);
    if (auto tables = RefuseUnlessTables(pane))
        return tables;
    if (noObject(pane))
        return info(QStringLiteral("Cannot ") + verb + QStringLiteral(" - the list of tables is empty."), title);
    return std::nullopt;
}

std::optional<Refusal> RefuseCreateStatement(const PaneState &pane)
{
    if (pane.script.trimmed().isEmpty())
        return info(QStringLiteral("Cannot continue - there is no structure displayed for selected object."),
                    QStringLiteral("Cannot Continue"));
    return std::nullopt;
}

std::optional<Refusal> RefuseReferenceCheck(const PaneState &pane)
{
    if (auto programmable = RefuseUnlessProgrammable(pane))
        return programmable;
    if (pane.script.trimmed().isEmpty())
        return info(QStringLiteral("Cannot continue - there is no structure displayed for selected ")
                        + GetObjectTypeName(pane.type, true) + QLatin1Char('.'),
                    QStringLiteral("Cannot Continue"));
    return std::nullopt;
}

std::optional<Refusal> RefuseIgnoreColumns(const PaneState &pane)
{
    if (auto tables = RefuseUnlessTables(pane))
        return tables;
    if (pane.script.trimmed().isEmpty())
        return info(QStringLiteral("Cannot continue - there is no structure displayed for selected table."),
                    QStringLiteral("Cannot Continue"));
    return std::nullopt;
}

std::optional<Refusal> RefuseDbInfo(const PaneState &pane)
{
    if (databaseOf(pane).isEmpty())
        return Refusal{QStringLiteral("Cannot display database info - the list of databases is empty."),
                       QStringLiteral("Cannot Display Info"), MsgIcon::Exclamation};
    return std::nullopt;
}

std::optional<Refusal> RefuseCopy(const PaneState &pane)
{
    if (pane.rowCount == 0)
        return info(QStringLiteral("There is nothing to copy."), QStringLiteral("Cannot Copy"));
    return std::nullopt;
}

std::optional<Refusal> RefuseCompareSelected(const PaneState &source, const PaneState &target)
{
    if (source.script.trimmed().isEmpty() && target.script.trimmed().isEmpty())
        return info(QStringLiteral("Cannot compare - the list of objects is empty."), QStringLiteral("Cannot Compare"));
    return std::nullopt;
}

std::optional<Refusal> RefuseCompareAll(const PaneState &source, const PaneState &target)
{
    if (databaseOf(source).isEmpty() || databaseOf(target).isEmpty())
        return info(QStringLiteral("Cannot compare - the list of databases is empty."), QStringLiteral("Cannot Compare"));
    return std::nullopt;
}

std::optional<Refusal> RefuseCompareData(const PaneState &source, const PaneState &target)
{
    if (auto empty = RefuseCompareSelected(source, target))
        return empty;
    return RefuseUnlessTables(source);
}

bool CompareDataNeedsQuestion(const PaneState &source, const PaneState &target)
{
    return source.script.trimmed() != target.script.trimmed();
}

Refusal CompareDataQuestion()
{
    return Refusal{QStringLiteral("Compared tables have different structures.") + kCrLf + kCrLf
                       + QStringLiteral("Do you still want to compare them?"),
                   QStringLiteral("Different Structures"), MsgIcon::Question};
}

std::optional<Refusal> RefuseCompareHighlighted(const PaneState &source, const PaneState &target)
{
    const QString title = QStringLiteral("Compare Highlighted Sections");
    if (source.script.trimmed().isEmpty() || target.script.trimmed().isEmpty())
        return info(QStringLiteral("Cannot continue - there is no structure displayed for selected object."), title);
    const QString hint = QStringLiteral("Please select some section in Source text first, then some section in Target, "
                                        "and then (immediately after highlighting Target) right click and select "
                                        "'Compare Highlighted Sections'.");
    if (source.highlighted.isEmpty())
        return info(QStringLiteral("Cannot continue - there is no highlighted section in Source object.") + kCrLf + kCrLf
                        + hint,
                    title, RefusalFocus::SourceScript);
    if (target.highlighted.isEmpty())
        return info(QStringLiteral("Cannot continue - there is no highlighted section in Target object.") + kCrLf + kCrLf
                        + hint,
                    title, RefusalFocus::TargetScript);
    return std::nullopt;
}

QVector<PopupItem> ScriptPopupItems(bool hasText, ObjectType type)
{
    const bool tables = hasText && type == otTable;
    const ObjectTypeRow *row = FindObjectTypeRow(type);
    const bool programmable = hasText && row && row->programmable;
    return {
        {700, QStringLiteral("Refresh"), false, hasText},
        {710, QStringLiteral("Show Color Schema"), true, hasText},
        {720, QStringLiteral("Visualize Differences"), false, hasText},
        {730, QStringLiteral("Ignore Columns"), true, tables},
        {740, QStringLiteral("Compare Highlighted Sections"), false, hasText},
        {750, QStringLiteral("Build SQL CREATE Statement"), true, hasText},
        {760, QStringLiteral("Find references to non-existent objects"), false, programmable},
        {770, QStringLiteral("Print"), true, hasText},
        {780, QStringLiteral("Print Source And Target"), false, hasText},
    };
}

QString SafeScriptFileBaseName(const QString &objectName)
{
    QString name;
    name.reserve(objectName.size());
    for (const QChar c : objectName) {
        const bool control = c.category() == QChar::Other_Control;
        name += (c == QLatin1Char('/') || c == QLatin1Char('\\') || control) ? QLatin1Char('_') : c;
    }
    qsizetype start = 0;
    while (start < name.size() && (name.at(start) == QLatin1Char('.') || name.at(start).isSpace()))
        ++start;
    name = name.mid(start);
    return name.isEmpty() ? QStringLiteral("script") : name;
}
