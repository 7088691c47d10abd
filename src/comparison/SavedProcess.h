#pragma once

#include "comparison/ComparisonSpec.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Saved comparison processes: qvn_comps.ini (gstrCompsIni), one section per process named
// after it, and the object-list files qvn_NNN_src.txt / qvn_NNN_tgt.txt of each process in
// gstrDataFolder. Every change of the file is one read-modify-write under the lock beside it
// (the list files are written under the same lock), so no save leaves half a section or
// hands out an id twice; every routine reads the file once.

/// One saved process is the description of one comparison.
using SavedProcess = ComparisonSpec;

/// A stored switch: "True", "False" (any letter case) or a number (non-zero is True);
/// "" reads False; anything else cannot be read (nullopt).
std::optional<bool> ParseSavedSwitch(const QString &text);

QString CompTypeName(long compType);
QString CompSubTypeName(long compSubType);
QString CompSubSubTypeName(long compSubSubType);
/// The display names of the flagged object types joined by ", "; "N/A" for none or an
/// invalid text.
QString EncObjTypesToText(const QString &encObjTypes);

/// Folder + "qvn_" + the id with at least three digits + "_src.txt" or "_tgt.txt".
QString GetObjListFileName(long id, const QString &folder, bool source);
/// Deletes the list file of the id and side, then writes names[0..] one per line (CR LF)
/// when count is 1 or more. False (after its message) when the file could not be written.
bool ArraySaveToFile(const QStringList &names, long id, const QString &folder, long count, bool source);
/// The lines of the list file (LF, CR LF or CR ends; blank lines count); 0 when there is none.
long ArrayReadFromFile(QStringList &names, long id, const QString &folder, bool source);

/// The refusal of a process whose chosen objects (of a side with a count of 1 or more)
/// include a name holding CR or LF, which the list files (one name a line) cannot keep: the
/// message names the first such object and its side. "" when every name can be kept.
QString ChosenNameLineBreakRefusal(const SavedProcess &process);

/// Writes a process: a section of the same name in any letter case is rewritten in place
/// and gets a new id. False, with nothing written, when the file or a list file could not
/// be written, or a chosen object's name holds a line break (the message says why).
bool SaveComparisonProcess(const QString &name, const SavedProcess &process);
/// Reads a process back. False (after a message naming the process and what is wrong, which
/// `why` receives too) when it is missing, the file cannot be read, it has no Id, or a line
/// or value cannot be read; a line read as Latin-1 and a list file that disagrees with its
/// count are only reported ("Inconsistent Data").
bool GetSavedProcessDetails(const QString &name, SavedProcess &process, QString *why = nullptr);
/// Why the named process cannot be read, in the words GetSavedProcessDetails would show;
/// "" when it can (or the name is empty). Says nothing to anyone.
QString SavedProcessProblem(const QString &name);
/// Records the export of an existing process; false, creating nothing, when there is none.
bool AddExportInfoToSavedProcess(const QString &name, const QString &exportFilePath, long exportType,
                                 bool csvWrapInQuot);
/// AddExportInfoToSavedProcess, then tells the user what was recorded.
bool RecordExportingResultsToTxtFile(const QString &name, const QString &exportFilePath, long exportType,
                                     bool csvWrapInQuot, long compType);
/// Rewrites the print flag of an existing process; false, creating nothing, when there is none.
bool AddPrintInfoToSavedProcess(const QString &name, bool print);
/// Removes the process and both of its list files.
bool DeleteSavedProcess(const QString &name);

/// The smallest positive id that no section holds.
long GetNewProcessId();
long CountSavedProcesses();
/// The first process (in file order) whose Id is id; "" when none.
QString GetSavedProcessNameById(long id);
/// The Id of the named process; 0 for an empty or unknown name.
long GetSavedProcessId(const QString &name);
/// Every process name in file order. A file that cannot be read, or that holds one name
/// twice, is reported.
QStringList LoadSavedProcessNames();

/// The text of the properties box.
QString SavedProcessPropertiesText(const QString &name, const SavedProcess &process);
/// Reads the process and shows its properties; nothing for an empty name.
void ShowSavedProcessProperties(const QString &name);

/// Opens the save dialog for the comparison a result window shows; true when the process
/// was saved, with processName set to the name of the last OK press. Installed at start-up
/// by the processes library; a result window enables its Save button only when it is set.
extern std::function<bool(const SavedProcess &comparison, QString &processName)> gSaveComparisonHook;
