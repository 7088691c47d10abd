// qvn-sql: runs T-SQL on a server in the manner of sqlcmd. It is also how instances of the
// built-in local server come into being; the program itself never creates one.

#include "Options.h"
#include "Output.h"
#include "Target.h"
#include "platform/tsql/Lexer.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>
#include <cstdio>
#include <unistd.h>

using namespace qvnsql;

namespace {

enum ExitStatus { Success = 0, Failed = 1, UsageError = 2 };

bool readScript(const QString &path, QString *text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        printNote(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        printNote(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
        return false;
    }
    // A byte order mark names the encoding; without one the script is UTF-8.
    const auto encoding = QStringConverter::encodingForData(bytes)
                              .value_or(QStringConverter::Utf8);
    QStringDecoder decode(encoding);   // drops the byte order mark
    *text = decode(bytes);
    if (decode.hasError()) {
        printNote(QStringLiteral("%1 is not valid UTF-8 text; nothing was run.").arg(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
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

    QString script = options.query;
    const QString scriptName = options.hasInputFile ? options.inputFile : QStringLiteral("-Q");
    if (options.hasInputFile && !readScript(options.inputFile, &script))
        return UsageError;

    // The whole script is checked before anything runs.
    QVector<tsql::ScriptBatch> batches;
    tsql::LexError splitError;
    if (!tsql::splitBatches(script, &batches, &splitError)) {
        printNote(QStringLiteral("%1, line %2: %3 Nothing was run.").arg(scriptName).arg(splitError.line).arg(splitError.message));
        return UsageError;
    }

    std::unique_ptr<Target> target = connectTarget(options);
    if (!target)
        return Failed;

    bool failed = false;
    for (const tsql::ScriptBatch &batch : batches) {
        for (int i = 0; i < batch.repeat; ++i) {
            if (!target->runBatch(batch.text)) {
                failed = true;
                if (options.abortOnError) {
                    std::fflush(stdout);
                    return Failed;
                }
            }
        }
    }
    std::fflush(stdout);
    return failed ? Failed : Success;
}
