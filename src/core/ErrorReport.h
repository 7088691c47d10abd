#pragma once

#include "core/ErrorReportText.h"
#include "core/QvnError.h"

#include <QString>
#include <exception>
#include <type_traits>
#include <utility>

/// Reports an unexpected error in the error-report window (through the message
/// service, so tests and unattended runs never block). Returns when it is closed.
/// Without a GUI application, or off its thread, the report goes the unattended way
/// (standard error) and no window is made.
void ShowErrorReport(long ErrNumber, const QString &ErrDescription, const QString &ProgVersion,
                     long BuildNumber, const QString &ModuleName, const QString &ProcName,
                     const QString &ExtraDescription);

/// The smaller message style of utility procedures: "Error: " number ". " description,
/// titled with the procedure's name.
void ShowErrorMessage(const QString &ProcName, long ErrNumber, const QString &ErrDescription);

/// "Error in Sub NAME, error nr N (description)." (or "Error in Function ...").
QString ErrorInProcText(bool isFunction, const QString &ProcName, long ErrNumber,
                        const QString &ErrDescription);

/// Where a guarded body has got to: the step its error report names ("Line: 40").
class StepTracker
{
public:
    StepTracker &operator=(int step)
    {
        m_step = step;
        return *this;
    }
    int current() const { return m_step; }

private:
    int m_step = 0;
};

/// What a guarded body ended with: nothing, or an error's number and text and the step
/// it was at. Readers hand this back; the caller that knows whether reports are wanted
/// reports it.
struct GuardedError {
    bool failed = false;
    long number = 0;
    QString description;
    int step = 0;
    explicit operator bool() const { return failed; }
};

/// An error of `number` with `description`, as a reader hands it back.
GuardedError ErrorOf(long number, const QString &description);

/// What a reader answers: its value, or the error it met. A reader never reports; the
/// caller decides whether a person is told.
template <class T>
struct ReadResult {
    T value{};
    GuardedError error;
    bool ok() const { return !error; }
};

/// Runs `body` (taking a StepTracker& or nothing) and catches what escapes it: a QvnError
/// keeps its number, any other exception is -1 with its text.
template <class Body>
GuardedError CatchGuarded(Body &&body)
{
    StepTracker step;
    GuardedError result;
    try {
        if constexpr (std::is_invocable_v<Body, StepTracker &>)
            std::forward<Body>(body)(step);
        else
            std::forward<Body>(body)();
        return result;
    } catch (const QvnError &e) {
        result.number = e.number();
        result.description = e.description();
    } catch (const std::exception &e) {
        result.number = -1;
        result.description = QString::fromUtf8(e.what());
    } catch (...) {
        result.number = -1;
        result.description = QStringLiteral("Unknown error");
    }
    result.failed = true;
    result.step = step.current();
    return result;
}

/// Reports a caught error through ShowErrorReport.
void ReportGuarded(const GuardedError &error, const QString &moduleName, const QString &procName,
                   const QString &extra = QString());
/// The same unless error messages are switched off (gblnNoErrorMessages).
void ReportUnlessSilent(const GuardedError &error, const QString &moduleName,
                        const QString &procName, const QString &extra = QString());

/// The one error-handling idiom of procedures of substance: run the body (which may take
/// a StepTracker&); an error that escapes it is reported once through ShowErrorReport and
/// the procedure then leaves through its normal exit. Returns false when an error was
/// reported.
template <class Body>
bool RunGuarded(const QString &moduleName, const QString &procName, Body &&body,
                const QString &extra = QString())
{
    const GuardedError error = CatchGuarded(std::forward<Body>(body));
    if (error)
        ReportGuarded(error, moduleName, procName, extra);
    return !error;
}
