#pragma once

#include "core/QvnError.h"

#include <QString>
#include <exception>
#include <utility>

/// The program's version as error reports quote it, and the build number they carry.
QString ProgramVersion();   ///< "2.0"
constexpr long kBuildNumber = 188;

/// Reports an unexpected error in the error-report window (through the message
/// service, so tests and unattended runs never block). Returns when it is closed.
void ShowErrorReport(long ErrNumber, const QString &ErrDescription, const QString &ProgVersion,
                     long BuildNumber, const QString &ModuleName, const QString &ProcName,
                     const QString &ExtraDescription);

/// The smaller message style of utility procedures: "Error: " number ". " description,
/// titled with the procedure's name.
void ShowErrorMessage(const QString &ProcName, long ErrNumber, const QString &ErrDescription);

/// "Error in Sub NAME, error nr N (description)." (or "Error in Function ...").
QString ErrorInProcText(bool isFunction, const QString &ProcName, long ErrNumber,
                        const QString &ErrDescription);

/// The one error-handling idiom of procedures of substance: run the body; an error that
/// escapes it is reported once through ShowErrorReport and the procedure then leaves
/// through its normal exit. Returns false when an error was reported.
template <class Body>
bool RunGuarded(const QString &moduleName, const QString &procName, Body &&body,
                const QString &extra = QString())
{
    try {
        std::forward<Body>(body)();
        return true;
    } catch (const QvnError &e) {
        ShowErrorReport(e.number(), e.description(), ProgramVersion(), kBuildNumber, moduleName,
                        procName, extra);
    } catch (const std::exception &e) {
        ShowErrorReport(-1, QString::fromUtf8(e.what()), ProgramVersion(), kBuildNumber,
                        moduleName, procName, extra);
    } catch (...) {
        ShowErrorReport(-1, QStringLiteral("Unknown error"), ProgramVersion(), kBuildNumber,
                        moduleName, procName, extra);
    }
    return false;
}
