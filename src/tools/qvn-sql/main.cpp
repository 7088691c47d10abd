// qvn-sql: runs T-SQL on a server in the manner of sqlcmd. It is also how instances of the
// built-in local server come into being; the program itself never creates one.

#include "Options.h"
#include "Output.h"
#include "ScriptReader.h"
#include "Target.h"
#include "platform/tsql/Lexer.h"

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>
#include <cstdio>
#include <memory>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace qvnsql;

namespace {

enum ExitStatus { Success = 0, Failed = 1, UsageError = 2 };

/// Reads `path` to its end (a pipe or FIFO: until its writer closes it), after saying so.
bool waitForEndOf(const QString &path, const QString &scriptName)
{
    printNote(QStringLiteral("%1 is checked; waiting for the end of %2 before running it.").arg(scriptName, path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        printNote(QStringLiteral("Cannot read %1: %2; nothing was run.").arg(path, file.errorString()));
        return false;
    }
    char block[4096];
    while (file.read(block, sizeof block) > 0) {
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
#ifdef __GLIBC__
    // A script's batches are read, run and freed one after another, much alike in size: the
    // memory one freed serves the next. Given back to the system after each (as the
    // allocator does past its thresholds, which it moves as it goes), it would be taken
    // again page by page for the next batch, and a fresh page costs far more than its use.
    // Fixed thresholds keep up to this much: below the program's peak, which does not grow.
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 16 << 20);
#endif
    // Output to a file or a pipe is written in large blocks; a terminal sees each line.
    if (!isatty(fileno(stdout)))
        std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    QCoreApplication app(argc, argv);
    // Same names as the program, so that both find the same local instances.
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
    QCoreApplication::setOrganizationName(QStringLiteral("QVN"));

    Options options;
    QString error;
    if (!parseOptions(app.arguments().mid(1), qEnvironmentVariable("SQLCMDPASSWORD"), &options,
                      &error)) {
        printNote(error);
        printNote(QStringLiteral("Use --help for the options."));
        return UsageError;
    }
    if (options.help) {
        std::fputs(helpText().toUtf8().constData(), stdout);
        return Success;
    }

    const QString scriptName = options.hasInputFile ? options.inputFile : QStringLiteral("-Q");
    // sqlcmd's variables that name the connection, then -v.
    ScriptingSetup scripting;
    scripting.variables.insert(QStringLiteral("SQLCMDSERVER"), options.server);
    scripting.variables.insert(QStringLiteral("SQLCMDDBNAME"), options.database);
    scripting.variables.insert(QStringLiteral("SQLCMDUSER"), options.login);
    scripting.variables.insert(QStringLiteral("SQLCMDWORKSTATION"), QSysInfo::machineHostName());
    for (const auto &v : options.variables)
        scripting.variables.insert(v.first.toUpper(), v.second);
    scripting.substitute = !options.noSubstitution;
    scripting.exitOnError = options.abortOnError;
    // The whole script is checked before anything runs.
    BatchSource batches;
    if (!batches.open(options.query, options.hasInputFile ? options.inputFile : QString(), scriptName, scripting))
        return UsageError;
    if (!options.waitAfterCheck.isEmpty() && !waitForEndOf(options.waitAfterCheck, scriptName))
        return UsageError;

    std::unique_ptr<Target> target = connectTarget(options);
    if (!target)
        return Failed;

    bool failed = false;
    {
        // The next batch is read (with its tokens, for the local server) while one runs.
        const bool lex = target->readsAhead();
        BatchesAhead ahead(batches, lex);
        Batch batch;
        localserver::LexedBatch lexed, previous;
        while (ahead.next(&batch, &lexed)) {
            for (int i = 0; i < batch.repeat; ++i) {
                // A batch run again ("GO n") is the session's already.
                if (!(lex && i == 0 ? target->runLexed(lexed) : target->runBatch(batch.text))) {
                    failed = true;
                    // -b, or ":on error exit" in effect at the batch's GO line.
                    if (batch.exitOnError) {
                        std::fflush(stdout);
                        return Failed;
                    }
                }
            }
            // The session keeps a batch's tokens until the next one runs: those of the one
            // before this go back to the reading thread now.
            if (lex)
                ahead.discard(std::move(previous));
            previous = std::move(lexed);
        }
    }
    batches.tellStop();
    std::fflush(stdout);
    return failed || batches.stopped() ? Failed : Success;
}
