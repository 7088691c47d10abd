#include "comparison/SavedProcess.h"

#include "core/AppPaths.h"
#include "core/BusyPointer.h"
#include "core/EncObjTypes.h"
#include "core/ErrorReport.h"
#include "core/IniFile.h"
#include "core/MessageService.h"
#include "core/Shell.h"
#include "core/Utilities.h"

#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QSet>

#include <optional>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString boolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

/// A whole number, blanks around it allowed; "" reads 0. Anything else does not parse.
std::optional<long> parseNumber(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0L;
    bool ok = false;
    const int n = t.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return long(n);
}

/// The Id of a section as the id allocation counts it: missing or unreadable is 0.
long sectionId(const IniSnapshot &ini, const QString &section)
{
    return parseNumber(ini.value(section, QStringLiteral("Id"), QString())).value_or(0);
}

long newId(const IniSnapshot &ini)
{
    QSet<long> ids;
    for (const QString &s : ini.sections())
        ids.insert(sectionId(ini, s));
    long candidate = 1;
    while (ids.contains(candidate))
        ++candidate;
    return candidate;
}

void reportUnreadable(const QString &problem)
{
    MessageService::show(problem, QString(), MsgIcon::Exclamation);
}

/// Changes that write every key of a process, in the order of a new section.
QList<IniChange> processChanges(const QString &name, const SavedProcess &p, long id)
{
    auto set = [&name](const char *key, const QString &value) {
        return IniChange::set(name, QString::fromLatin1(key), value);
    };
    auto num = [](long v) { return QString::number(v); };
    return {
        set("Name", name),
        set("CompType", num(p.CompType)),
        set("CompSubType", num(p.CompSubType)),
        set("CompSubSubType", num(p.CompSubSubType)),
        set("EncObjTypes", p.EncObjTypes),
        set("CompMethod", num(p.CompMethod)),
        set("ServerName1", p.ServerName1),
        set("ServerName2", p.ServerName2),
        set("DbName1", p.DbName1),
        set("DbName2", p.DbName2),
        set("TableName1", p.TableName1),
        set("TableName2", p.TableName2),
        set("ExportFilePath", p.ExportFilePath),
        set("ExportType", num(p.ExportType)),
        set("Id", num(id)),
        set("SelCompCountSource", num(p.SelCompCountSource)),
        set("SelCompCountTarget", num(p.SelCompCountTarget)),
        set("Print", boolText(p.Print)),
        set("ObjId1", num(p.ObjId1)),
        set("ObjId2", num(p.ObjId2)),
        set("CSVWrapInQuot", boolText(p.CSVWrapInQuot)),
        set("AutoClose", boolText(p.AutoClose)),
    };
}

/// Changes keys of an existing section only: false, nothing written, when it is missing.
bool changeExisting(const QString &procName, const QString &name, const QList<IniChange> &changes)
{
    bool missing = false;
    const bool ok = IniTransaction(gstrCompsIni, [&](const IniSnapshot &ini, QList<IniChange> &out) {
        if (!ini.hasSection(name)) {
            missing = true;
            return false;
        }
        out = changes;
        return true;
    });
    if (missing) {
        MessageService::show(QStringLiteral("The comparison process '%1' no longer exists in %2; nothing was recorded.")
                                 .arg(name, gstrCompsIni),
                             QString(), MsgIcon::Exclamation);
        return false;
    }
    if (!ok)
        ShowErrorReport(kIniFileAccessError, IniLastError(), ProgramVersion(), kBuildNumber,
                        QStringLiteral("modSavedProcess"), procName, QString());
    return ok;
}

} // namespace

std::optional<bool> ParseSavedSwitch(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const double n = t.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return n != 0;
}

QString CompTypeName(long compType)
{
    switch (compType) {
    case 0: return QStringLiteral("Data Comparison");
    case 1: return QStringLiteral("Meta-Data Comparison");
    default: return QStringLiteral("N/A");
    }
}

QString CompSubTypeName(long compSubType)
{
    switch (compSubType) {
    case 10: return QStringLiteral("All");
    case 20: return QStringLiteral("Bulk");
    case 30: return QStringLiteral("Selective");
    case 35: return QStringLiteral("Individual");
    case 40: return QStringLiteral("Single Table");
    case 50: return QStringLiteral("Selective");
    case 60: return QStringLiteral("All");
    default: return QStringLiteral("N/A");
    }
}

QString CompSubSubTypeName(long compSubSubType)
{
    switch (compSubSubType) {
    case 10: case 30: return QStringLiteral("Simple");
    case 20: case 40: return QStringLiteral("Details");
    default: return QStringLiteral("N/A");
    }
}

QString EncObjTypesToText(const QString &encObjTypes)
{
    if (!IsValidEncObjTypes(encObjTypes))
        return QStringLiteral("N/A");
    QStringList shown;
    for (int i = 0; i < kEncObjTypeCount; ++i) {
        const qsizetype at = 2 * i;
        if (at < encObjTypes.size() && encObjTypes.at(at) == QLatin1Char('1'))
            shown.append(QString::fromLatin1(FindObjectTypeRowByEncIndex(i)->caption));
    }
    return shown.isEmpty() ? QStringLiteral("N/A") : shown.join(QStringLiteral(", "));
}

QString GetObjListFileName(long id, const QString &folder, bool source)
{
    return folder + QStringLiteral("qvn_") + QStringLiteral("%1").arg(id, 3, 10, QLatin1Char('0'))
           + (source ? QStringLiteral("_src.txt") : QStringLiteral("_tgt.txt"));
}

bool ArraySaveToFile(const QStringList &names, long id, const QString &folder, long count, bool source)
{
    const QString path = GetObjListFileName(id, folder, source);
    QString problem;
    if (!KillFile(path)) {
        problem = QStringLiteral("The file %1 could not be deleted.").arg(path);
    } else if (count >= 1) {
        QByteArray data;
        for (const QString &n : names)
            data += (n + kCrLf).toUtf8();
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit())
            problem = QStringLiteral("The file %1 could not be written (%2).").arg(path, f.errorString());
    }
    if (problem.isEmpty())
        return true;
    MessageService::show(ErrorInProcText(false, QStringLiteral("ArraySaveToFile"), kIniFileAccessError, problem));
    IniSetLastError(problem);
    return false;
}

long ArrayReadFromFile(QStringList &names, long id, const QString &folder, bool source)
{
    names.clear();
    const QString path = GetObjListFileName(id, folder, source);
    if (!FileExists(path))
        return 0;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        MessageService::show(ErrorInProcText(false, QStringLiteral("ArrayReadFromFile"), kIniFileAccessError,
                                             QStringLiteral("The file %1 cannot be read (%2).")
                                                 .arg(path, f.errorString())));
        return 0;
    }
    const QString text = QString::fromUtf8(f.readAll());
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        names.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        names.append(text.mid(start));
    return names.size();
}

QString ChosenNameLineBreakRefusal(const SavedProcess &process)
{
    const struct {
        const char *side;
        long count;
        const QStringList *names;
    } sides[2] = {{"Source", process.SelCompCountSource, &process.SourceNames},
                  {"Target", process.SelCompCountTarget, &process.TargetNames}};
    for (const auto &side : sides) {
        if (side.count < 1)
            continue;
        for (const QString &n : *side.names) {
            if (!n.contains(QLatin1Char('\r')) && !n.contains(QLatin1Char('\n')))
                continue;
            const QString shown = QString(n).replace(QLatin1Char('\r'), QStringLiteral("\\r"))
                                      .replace(QLatin1Char('\n'), QStringLiteral("\\n"));
            return QStringLiteral("Cannot save the comparison process: the name of the %1 object \"%2\" holds a "
                                  "line break, which the saved list of chosen objects cannot keep.")
                       .arg(QLatin1String(side.side), shown);
        }
    }
    return QString();
}

bool SaveComparisonProcess(const QString &name, const SavedProcess &process)
{
    const QString refusal = ChosenNameLineBreakRefusal(process);
    if (!refusal.isEmpty()) {
        MessageService::show(refusal, QString(), MsgIcon::Information);
        return false;
    }
    ScopedPointer busy;
    try {
        long id = 0;
        const bool ok = IniTransaction(
            gstrCompsIni,
            [&](const IniSnapshot &ini, QList<IniChange> &changes) {
                // A section being overwritten still holds its old Id: it gets a new one.
                id = newId(ini);
                changes = processChanges(name, process, id);
                return true;
            },
            [&] {
                return ArraySaveToFile(process.SourceNames, id, gstrDataFolder, process.SelCompCountSource, true)
                       && ArraySaveToFile(process.TargetNames, id, gstrDataFolder, process.SelCompCountTarget,
                                          false);
            });
        if (!ok)
            MessageService::show(QStringLiteral("Failed to save comparison's process name.") + kCrLf + kCrLf
                                     + IniLastError(),
                                 QString(), MsgIcon::Information);
        return ok;
    } catch (const QvnError &e) {
        ShowErrorReport(e.number(), e.description(), ProgramVersion(), kBuildNumber,
                        QStringLiteral("modSavedProcess"), QStringLiteral("SaveComparisonProcess"), QString());
        return false;
    }
}

namespace {

/// Reads the keys of a process from the snapshot into `process`. False, with `why` set to
/// the message that says what is wrong, when the process cannot be read (nothing for an
/// empty name); `warn` (when set) hears of what is read anyway.
bool readProcessKeys(const IniSnapshot &ini, const QString &name, SavedProcess &process, QString &why,
                     const std::function<void(const QString &)> &warn)
{
    process = SavedProcess();
    why.clear();
    if (name.isEmpty())
        return false;
    if (!ini.problem().isEmpty()) {
        why = ini.problem();
        return false;
    }
    auto refuse = [&](const QString &what) {
        why = QStringLiteral("The saved comparison process '%1' cannot be read: %2").arg(name, what);
        return false;
    };
    if (!ini.hasSection(name))
        return refuse(QStringLiteral("there is no such process in %1.").arg(gstrCompsIni));
    const QList<int> stray = ini.strayLines(name);
    if (!stray.isEmpty())
        return refuse(QStringLiteral("line %1 of %2 is not a key and a value.").arg(stray.first()).arg(gstrCompsIni));
    QString idText;
    if (!ini.value(name, QStringLiteral("Id"), &idText))
        return refuse(QStringLiteral("it has no Id in %1.").arg(gstrCompsIni));
    const QList<int> undecoded = ini.undecodedLines(name);
    if (!undecoded.isEmpty() && warn)
        warn(QStringLiteral("Line %1 of %2 (saved comparison process '%3') is not valid UTF-8; "
                            "it was read as Latin-1.")
                 .arg(undecoded.first())
                 .arg(gstrCompsIni, name));

    bool ok = true;
    auto text = [&](const char *key) { return ini.value(name, QString::fromLatin1(key), QString()); };
    auto number = [&](const char *key, long &out) {
        if (!ok)
            return;
        const QString t = text(key);
        if (const auto n = parseNumber(t))
            out = *n;
        else
            ok = refuse(QStringLiteral("the value '%1' of key %2 is not a whole number.").arg(t, QLatin1String(key)));
    };
    auto flag = [&](const char *key, bool &out) {
        if (!ok)
            return;
        const QString t = text(key);
        if (const auto b = ParseSavedSwitch(t))
            out = *b;
        else
            ok = refuse(QStringLiteral("the value '%1' of key %2 is neither True nor False.").arg(t, QLatin1String(key)));
    };
    // In an existing section a missing number reads 0.
    process.CompMethod = 0;
    process.CompType = 0;
    number("CompType", process.CompType);
    number("CompSubType", process.CompSubType);
    number("CompSubSubType", process.CompSubSubType);
    process.EncObjTypes = text("EncObjTypes");
    number("CompMethod", process.CompMethod);
    process.ServerName1 = text("ServerName1");
    process.DbName1 = text("DbName1");
    process.TableName1 = text("TableName1");
    process.ServerName2 = text("ServerName2");
    process.DbName2 = text("DbName2");
    process.TableName2 = text("TableName2");
    process.ExportFilePath = text("ExportFilePath");
    number("ExportType", process.ExportType);
    number("Id", process.Id);
    number("SelCompCountSource", process.SelCompCountSource);
    number("SelCompCountTarget", process.SelCompCountTarget);
    flag("Print", process.Print);
    number("ObjId1", process.ObjId1);
    number("ObjId2", process.ObjId2);
    flag("CSVWrapInQuot", process.CSVWrapInQuot);
    flag("AutoClose", process.AutoClose);
    return ok;
}

} // namespace

QString SavedProcessProblem(const QString &name)
{
    SavedProcess process;
    QString why;
    readProcessKeys(IniSnapshot(gstrCompsIni), name, process, why, {});
    return why;
}

bool GetSavedProcessDetails(const QString &name, SavedProcess &process, QString *why)
{
    QString problem;
    const bool ok = readProcessKeys(IniSnapshot(gstrCompsIni), name, process, problem, [](const QString &warning) {
        MessageService::show(warning, QString(), MsgIcon::Exclamation);
    });
    if (why)
        *why = problem;
    if (!ok) {
        if (!problem.isEmpty())
            MessageService::show(problem, QString(), MsgIcon::Exclamation);
        return false;
    }

    const struct {
        bool source;
        long count;
        QStringList *names;
    } sides[2] = {{true, process.SelCompCountSource, &process.SourceNames},
                  {false, process.SelCompCountTarget, &process.TargetNames}};
    for (const auto &side : sides) {
        const long read = ArrayReadFromFile(*side.names, process.Id, gstrDataFolder, side.source);
        if (read == side.count)
            continue;
        const QString which = side.source ? QStringLiteral("Source") : QStringLiteral("Target");
        MessageService::show(QStringLiteral("Inconsistent data while retrieving details of saved comparison process.")
                                 + kCrLf + kCrLf + QStringLiteral("Comparison Id: ") + QString::number(process.Id)
                                 + kCrLf + kCrLf + which + QStringLiteral(" objects count: ")
                                 + QString::number(side.count) + kCrLf + kCrLf + which
                                 + QStringLiteral(" objects in file: ") + QString::number(read),
                             QStringLiteral("Inconsistent Data"), MsgIcon::Exclamation);
    }
    return true;
}

bool AddExportInfoToSavedProcess(const QString &name, const QString &exportFilePath, long exportType,
                                 bool csvWrapInQuot)
{
    ScopedPointer busy;
    try {
        return changeExisting(QStringLiteral("AddExportInfoToSavedProcess"), name,
                              {IniChange::set(name, QStringLiteral("ExportFilePath"), exportFilePath),
                               IniChange::set(name, QStringLiteral("ExportType"), QString::number(exportType)),
                               IniChange::set(name, QStringLiteral("CSVWrapInQuot"), boolText(csvWrapInQuot))});
    } catch (const QvnError &e) {
        ShowErrorReport(e.number(), e.description(), ProgramVersion(), kBuildNumber,
                        QStringLiteral("modSavedProcess"), QStringLiteral("AddExportInfoToSavedProcess"), QString());
        return false;
    }
}

bool RecordExportingResultsToTxtFile(const QString &name, const QString &exportFilePath, long exportType,
                                     bool csvWrapInQuot, long compType)
{
    if (!AddExportInfoToSavedProcess(name, exportFilePath, exportType, csvWrapInQuot))
        return false;
    QString text = QStringLiteral("Export info:") + kCrLf + kCrLf + QStringLiteral("Export File Path: ")
                   + exportFilePath + kCrLf + QStringLiteral("Export Type: ") + ExportTypeName(exportType);
    if (compType == 0 && exportType == 2)
        text += kCrLf + QStringLiteral("Wrap up data in quotation marks: ") + yesNo(csvWrapInQuot);
    text += kCrLf + kCrLf + QStringLiteral("was added to the saved comparison process:") + kCrLf
            + QStringLiteral("'") + name + QStringLiteral("'.") + kCrLf + kCrLf
            + QStringLiteral("Next time when this process is run, the program will automatically export data "
                             "to the above file.");
    MessageService::show(text, QString(), MsgIcon::Information);
    return true;
}

bool AddPrintInfoToSavedProcess(const QString &name, bool print)
{
    ScopedPointer busy;
    try {
        return changeExisting(QStringLiteral("AddPrintInfoToSavedProcess"), name,
                              {IniChange::set(name, QStringLiteral("Print"), boolText(print))});
    } catch (const QvnError &e) {
        ShowErrorReport(e.number(), e.description(), ProgramVersion(), kBuildNumber,
                        QStringLiteral("modSavedProcess"), QStringLiteral("AddPrintInfoToSavedProcess"), QString());
        return false;
    }
}

bool DeleteSavedProcess(const QString &name)
{
    ScopedPointer busy;
    const bool ok = IniTransaction(
        gstrCompsIni,
        [&](const IniSnapshot &ini, QList<IniChange> &changes) {
            if (!ini.hasSection(name))
                return true;
            // The id is read before anything is removed; the list files go with the section.
            const long id = sectionId(ini, name);
            KillFile(GetObjListFileName(id, gstrDataFolder, true));
            KillFile(GetObjListFileName(id, gstrDataFolder, false));
            changes.append(IniChange::removeSection(name));
            return true;
        });
    if (!ok)
        reportUnreadable(IniLastError());
    return ok;
}

long GetNewProcessId()
{
    ScopedPointer busy;
    return newId(IniSnapshot(gstrCompsIni));
}

long CountSavedProcesses()
{
    return IniSnapshot(gstrCompsIni).sections().size();
}

QString GetSavedProcessNameById(long id)
{
    ScopedPointer busy;
    const IniSnapshot ini(gstrCompsIni);
    for (const QString &s : ini.sections())
        if (sectionId(ini, s) == id)
            return s;
    return QString();
}

long GetSavedProcessId(const QString &name)
{
    if (name.isEmpty())
        return 0;
    return sectionId(IniSnapshot(gstrCompsIni), name);
}

QStringList LoadSavedProcessNames()
{
    ScopedPointer busy;
    const IniSnapshot ini(gstrCompsIni);
    if (!ini.problem().isEmpty())
        reportUnreadable(ini.problem());
    const QStringList repeated = ini.duplicateSections();
    if (!repeated.isEmpty())
        MessageService::show(QStringLiteral("%1 holds more than one comparison process named '%2' (letter case "
                                            "aside); only the first of them is listed and run.")
                                 .arg(gstrCompsIni, repeated.first()),
                             QString(), MsgIcon::Exclamation);
    return ini.sections();
}

QString SavedProcessPropertiesText(const QString &name, const SavedProcess &p)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QString s = QStringLiteral("Comparison Process Name: ") + name + kCrLf;
    s += QStringLiteral("Comparison Process Id: ") + QString::number(p.Id) + kCrLf;
    s += kCrLf + QStringLiteral("Comparison Type: ") + CompTypeName(p.CompType) + kCrLf;
    if (p.CompSubType != 0)
        s += QStringLiteral("Comparison Sub Type: ") + CompSubTypeName(p.CompSubType) + kCrLf;
    if (p.CompSubSubType != 0)
        s += QStringLiteral("Comparison Sub Sub Type: ") + CompSubSubTypeName(p.CompSubSubType) + kCrLf;
    if (!p.EncObjTypes.isEmpty())
        s += QStringLiteral("Object Types: ") + EncObjTypesToText(p.EncObjTypes) + kCrLf;
    if (p.CompMethod != -1)
        s += QStringLiteral("Comparison Method: ") + GetCompMethodName(p.CompMethod) + kCrLf;
    if (p.CompSubType == 30 && p.SelCompCountSource >= 1)
        s += kCrLf + QStringLiteral("Number of objects compared: ")
             + english.toString(qlonglong(p.SelCompCountSource)) + kCrLf;
    s += kCrLf + QStringLiteral("Source: ") + GetObjectDisplayName(p.ServerName1, p.DbName1, p.TableName1, false)
         + kCrLf;
    s += QStringLiteral("Target: ") + GetObjectDisplayName(p.ServerName2, p.DbName2, p.TableName2, false) + kCrLf;
    if (!p.ExportFilePath.isEmpty())
        s += kCrLf + QStringLiteral("Export File Path: ") + p.ExportFilePath + kCrLf;
    if (p.ExportType != 0) {
        s += QStringLiteral("Export Type: ") + ExportTypeName(p.ExportType) + kCrLf;
        if (p.CompType == 0 && p.ExportType == 2)
            s += QStringLiteral("Wrap up data in quotation marks: ") + yesNo(p.CSVWrapInQuot) + kCrLf;
    }
    s += kCrLf + QStringLiteral("Automatically print final report: ") + yesNo(p.Print) + kCrLf;
    if (p.ObjId1 > 0)
        s += kCrLf + QStringLiteral("Source Object Id: ") + QString::number(p.ObjId1) + kCrLf;
    if (p.ObjId2 > 0)
        s += (p.ObjId1 > 0 ? QString() : kCrLf) + QStringLiteral("Target Object Id: ") + QString::number(p.ObjId2)
             + kCrLf;
    s += kCrLf + QStringLiteral("Automatically close the program after replaying the comparison: ")
         + yesNo(p.AutoClose) + kCrLf;
    return s;
}

void ShowSavedProcessProperties(const QString &name)
{
    if (name.isEmpty())
        return;
    SavedProcess p;
    if (!GetSavedProcessDetails(name, p))
        return;
    MessageService::show(SavedProcessPropertiesText(name, p), QStringLiteral("Properties"), MsgIcon::Information);
}

std::function<bool(const SavedProcess &, QString &)> gSaveComparisonHook;
