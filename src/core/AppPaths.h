#pragma once

#include <QString>

// The program's version and the folders and file paths that start-up sets. Folders
// end in "/".

extern QString gstrAppPath;              ///< the program folder (the executable's folder)
extern QString gstrDebugFilePath;        ///< gstrAppPath + "debug.txt"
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

/// Trace hook; writes nothing.
void WriteLog(const QString &Message);
