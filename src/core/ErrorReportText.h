#pragma once

#include <QString>

/// The program's version as error reports quote it, and the build number they carry.
QString ProgramVersion();   ///< "2.0"
constexpr long kBuildNumber = 188;

/// The values of one error report, as ShowErrorReport receives them.
struct ErrorReportValues {
    long ErrNumber = 0;
    QString ErrDescription;
    QString ProgVersion;
    long BuildNumber = 0;
    QString ModuleName;
    QString ProcName;
    QString ExtraDescription;
};

/// The report's text as its description box shows it: "VERSION BUILD Error N (MODULE:PROC)",
/// a blank line, the description, and the extra text after another blank line.
QString ErrorReportText(const ErrorReportValues &values);
/// The report window's caption, "An error occurred in " and the program's title.
QString ErrorReportTitle();
