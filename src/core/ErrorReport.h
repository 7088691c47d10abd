#pragma once

#include <QString>
#include <exception>
#include <type_traits>
#include <utility>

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

/// A run-time error as the program raises and reports it.
class QvnError : public std::exception
{
public:
    QvnError(long number, QString description)
        : m_number(number), m_description(std::move(description)),
          m_what(m_description.toUtf8())
    {
    }
    long number() const { return m_number; }
    const QString &description() const { return m_description; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    long m_number;
    QString m_description;
    QByteArray m_what;
};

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
