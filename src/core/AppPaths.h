#pragma once

#include <QString>

// The program's version and the folders and file paths that start-up sets. Folders
// end in "/".

extern QString gstrAppPath;              ///< the program folder (the executable's folder)
extern QString gstrDebugFilePath;        ///< gstrAppPath + "debug.txt" (only beside the program)
extern QString gstrDataFolder;           ///< the documents folder, else the program folder
extern QString gstrTempFolder;           ///< temporary files: the same folder as gstrDataFolder
extern QString gstrTablesCompsIni;       ///< per-table data comparison settings
extern QString gstrCompsIni;             ///< saved comparison processes
extern QString gstrIgnoredColsDataIni;
extern QString gstrIgnoredColsStructIni;
extern QString gstrIgnoredColsDataAnalysisIni;
extern bool gblnDebugMode;               ///< debug.txt exists in the program folder

constexpr int kProgramMajorVersion = 2;
constexpr int kProgramMinorVersion = 0;

/// The program's major and minor version as the settings store records them ("2.0").
QString CurrentVersionText();

/// Where a file or folder that ships with the program lies (TipOfDay.txt, the help
/// folder "help"): the first that exists of <program folder>/name (the build folder, or
/// the program run where it was unpacked) and <program folder>/../share/quorvane/name
/// (where `cmake --install` puts it); the first when neither exists, so that a message
/// names the program folder. The program folder is gstrAppPath (the executable's folder
/// before start-up has set it). debug.txt is not looked up this way: it counts only
/// beside the program.
QString ResourceFilePath(const QString &name);

/// ResourceFilePath for a given program folder (with or without a final "/").
QString ResourceFilePathIn(const QString &programFolder, const QString &name);

/// Trace hook; writes nothing.
void WriteLog(const QString &Message);
