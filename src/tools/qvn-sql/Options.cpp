#include "Options.h"

#include "Scripting.h"

namespace qvnsql {

bool isLocalServerName(const QString &server)
{
    return server.startsWith(QLatin1String("(localdb)\\"), Qt::CaseInsensitive);
}

bool parseProfile(const QString &text, localserver::VersionProfile *profile)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("2000"))
        *profile = localserver::VersionProfile::Sql2000;
    else if (t == QLatin1String("2005"))
        *profile = localserver::VersionProfile::Sql2005;
    else if (t == QLatin1String("current"))
        *profile = localserver::VersionProfile::Current;
    else
        return false;
    return true;
}

QString profileText(localserver::VersionProfile profile)
{
    switch (profile) {
    case localserver::VersionProfile::Sql2000: return QStringLiteral("2000");
    case localserver::VersionProfile::Sql2005: return QStringLiteral("2005");
    case localserver::VersionProfile::Current: break;
    }
    return QStringLiteral("current");
}

namespace {

// Options that take a value, as sqlcmd spells them; the value may follow at once ("-Sname")
// or as the next argument.
bool takesValue(QChar letter)
{
    return QStringLiteral("SdQiUP").contains(letter);
}

} // namespace

bool parseOptions(const QStringList &args, const QString &passwordFromEnvironment,
                  Options *o, QString *error)
{
    bool passwordGiven = false;
    QStringList seen;
    auto once = [&](const QString &name) {
        if (seen.contains(name)) {
            *error = QStringLiteral("%1 is given more than once.").arg(name);
            return false;
        }
        seen.append(name);
        return true;
    };

    for (int i = 0; i < args.size(); ++i) {
        const QString arg = args.at(i);
        if (arg == QLatin1String("--help") || arg == QLatin1String("-?")) {
            o->help = true;
            return true;
        }
        if (arg == QLatin1String("--profile") || arg.startsWith(QLatin1String("--profile="))) {
            if (!once(QStringLiteral("--profile")))
                return false;
            QString value;
            if (arg.contains(QLatin1Char('='))) {
                value = arg.mid(arg.indexOf(QLatin1Char('=')) + 1);
            } else if (i + 1 < args.size()) {
                value = args.at(++i);
            } else {
                *error = QStringLiteral("--profile needs a value: 2000, 2005 or current.");
                return false;
            }
            if (!parseProfile(value, &o->profile)) {
                *error = QStringLiteral("Unknown profile '%1': use 2000, 2005 or current.").arg(value);
                return false;
            }
            o->profileGiven = true;
            continue;
        }
        if (arg == QLatin1String("--wait-after-check") || arg.startsWith(QLatin1String("--wait-after-check="))) {
            if (!once(QStringLiteral("--wait-after-check")))
                return false;
            if (arg.contains(QLatin1Char('='))) {
                o->waitAfterCheck = arg.mid(arg.indexOf(QLatin1Char('=')) + 1);
            } else if (i + 1 < args.size()) {
                o->waitAfterCheck = args.at(++i);
            }
            if (o->waitAfterCheck.isEmpty()) {
                *error = QStringLiteral("--wait-after-check needs a file.");
                return false;
            }
            continue;
        }
        if (arg.startsWith(QLatin1String("-v"))) {
            // -v NAME=value [NAME=value ...], as sqlcmd takes it: every argument up to the
            // next option is one more variable.
            QStringList given;
            if (arg.size() > 2)
                given.append(arg.mid(2));
            while (i + 1 < args.size() && !args.at(i + 1).startsWith(QLatin1Char('-'))) {
                // "NAME =value", as sqlcmd's documentation writes it, is one variable.
                const QString &a = args.at(++i);
                if (!given.isEmpty() && (!given.last().contains(QLatin1Char('=')) || a.startsWith(QLatin1Char('='))))
                    given.last() += a;
                else
                    given.append(a);
            }
            if (given.isEmpty()) {
                *error = QStringLiteral("-v needs NAME=value.");
                return false;
            }
            for (const QString &g : given) {
                const qsizetype eq = g.indexOf(QLatin1Char('='));
                const QString name = eq < 0 ? g : g.left(eq).trimmed();
                QString value;
                if (eq < 0 || !isVariableName(name) || !parseVariableValue(QStringView(g).mid(eq + 1), &value)) {
                    *error = QStringLiteral("-v takes NAME=value (a name without blanks, quotes or parentheses; "
                                            "a value of one word or \"in quotes\"), not '%1'.").arg(g);
                    return false;
                }
                if (isReadOnlyVariable(name.toUpper())) {
                    *error = QStringLiteral("The scripting variable %1 is set by qvn-sql and cannot be given with -v.").arg(name);
                    return false;
                }
                o->variables.append({name, value});
            }
            continue;
        }
        if (arg.size() < 2 || arg.at(0) != QLatin1Char('-') || arg.startsWith(QLatin1String("--"))) {
            *error = QStringLiteral("Unexpected argument '%1'.").arg(arg);
            return false;
        }

        const QChar letter = arg.at(1);
        const QString name = arg.left(2);
        if (takesValue(letter)) {
            QString value;
            if (arg.size() > 2) {
                value = arg.mid(2);
            } else if (i + 1 < args.size()) {
                value = args.at(++i);
            } else {
                *error = QStringLiteral("%1 needs a value.").arg(name);
                return false;
            }
            if (!once(name))
                return false;
            switch (letter.unicode()) {
            case 'S': o->server = value; break;
            case 'd': o->database = value; break;
            case 'Q': o->query = value; o->hasQuery = true; break;
            case 'i': o->inputFile = value; o->hasInputFile = true; break;
            case 'U': o->login = value; break;
            case 'P': o->password = value; passwordGiven = true; break;
            }
            continue;
        }
        if (arg.size() != 2 || (letter != QLatin1Char('E') && letter != QLatin1Char('b') && letter != QLatin1Char('x'))) {
            *error = QStringLiteral("Unknown option '%1'. Use --help for the options.").arg(name);
            return false;
        }
        if (!once(name))
            return false;
        if (letter == QLatin1Char('E'))
            o->trusted = true;
        else if (letter == QLatin1Char('x'))
            o->noSubstitution = true;
        else
            o->abortOnError = true;
    }

    if (o->server.isEmpty()) {
        *error = QStringLiteral("No server: give -S server.");
        return false;
    }
    if (o->hasQuery == o->hasInputFile) {
        *error = o->hasQuery ? QStringLiteral("-Q and -i cannot be used together.")
                             : QStringLiteral("Nothing to run: give -Q \"query\" or -i file.sql.");
        return false;
    }
    if (o->trusted && (!o->login.isEmpty() || passwordGiven)) {
        *error = QStringLiteral("The -E and the -U/-P options are mutually exclusive.");
        return false;
    }
    if (o->profileGiven && !isLocalServerName(o->server)) {
        *error = QStringLiteral("--profile applies only to local instances (\"(localdb)\\NAME\").");
        return false;
    }
    if (passwordGiven && o->login.isEmpty()) {
        *error = QStringLiteral("-P needs a login name (-U).");
        return false;
    }
    if (!passwordGiven && !o->login.isEmpty())
        o->password = passwordFromEnvironment;
    return true;
}

QString helpText()
{
    return QStringLiteral(
        "Usage: qvn-sql -S server [-d database] (-Q \"query\" | -i file.sql) [options]\n"
        "\n"
        "Runs T-SQL on a server and prints what it returns.\n"
        "\n"
        "  -S server      \"(localdb)\\NAME\" for an instance of the built-in local server\n"
        "                 (created when it is missing), any other name for a SQL Server\n"
        "  -d database    database to use; without it the login's default (master)\n"
        "  -Q \"query\"     the T-SQL to run; lines holding only GO separate batches\n"
        "  -i file.sql    a script file (UTF-8 or with a byte order mark) whose batches\n"
        "                 are separated by lines holding only GO (or GO count); it is\n"
        "                 checked whole (with the files it includes) before any of\n"
        "                 it runs, and a batch that is no longer what was checked (a\n"
        "                 file changed) stops the run; a file that is not text (a NUL\n"
        "                 character, a line past 64 Mi characters) is refused\n"
        "  -E             trusted connection (Windows authentication); the default\n"
        "  -U login       SQL Server authentication with this login\n"
        "  -P password    its password; better set SQLCMDPASSWORD in the environment,\n"
        "                 which is read when -U is given without -P, because a command\n"
        "                 line can be seen by other users of the machine\n"
        "  -b             stop at the first batch that fails\n"
        "  -v NAME=value  set scripting variables (more NAME=value may follow); a\n"
        "                 :setvar of the same name in the script takes precedence\n"
        "  -x             leave $(NAME) in the text as written\n"
        "  --profile P    2000, 2005 or current (the default): the version a new\n"
        "                 local instance presents; an existing instance keeps its own\n"
        "  --help, -?     this text\n"
        "\n"
        "sqlcmd scripting: $(NAME) anywhere in a batch's text (comments and literals\n"
        "included) is replaced with the variable's value before the batch is sent; a\n"
        "name that is not set stops the script (\"'NAME' scripting variable not\n"
        "defined.\"). SQLCMDSERVER, SQLCMDDBNAME, SQLCMDUSER and SQLCMDWORKSTATION are\n"
        "set from -S, -d, -U and the machine's name. Lines that start with these\n"
        "commands are taken as they are read:\n"
        "  :setvar NAME [\"value\"]    set a variable (without a value: drop it)\n"
        "  :on error exit|ignore     whether a batch that fails ends the run\n"
        "  :r file                   the file's lines in this one's place (a relative\n"
        "                            name is taken from the current folder)\n"
        "sqlcmd's other commands (:connect, :out, :error, :perftrace, :exit, :quit,\n"
        "!!, :reset, :ed, :list, :listvar, :help, :serverlist, :xml) are refused by\n"
        "name. A variable not set, a command refused, a file to include missing or\n"
        "including itself is found when the script is checked: nothing runs then.\n"
        "\n"
        "Logins and passwords do not apply to local instances and are ignored there.\n"
        "On a SQL Server each batch prints its first result set only, without PRINT\n"
        "text or row counts, and an error shows its number (\"Msg N\") and text.\n"
        "\n"
        "Output: each result set as a header line of column names, then one line per\n"
        "row, fields separated by tabs; NULL prints as NULL, binary as 0x followed by hex\n"
        "digits; a backslash, tab, carriage return or line feed inside a value prints as\n"
        "\\\\, \\t, \\r or \\n. PRINT text and row counts go to standard output; errors go\n"
        "to standard error as \"Msg N, Level L, State S, Line N\" followed by the message.\n"
        "\n"
        "Exit status: 0 when every batch succeeded, 1 when a batch failed, the script\n"
        "changed while it ran, or the server or database could not be reached, 2 for a\n"
        "usage error, or a script that could not be read or was refused when checked\n"
        "(then nothing was run).\n");
}

} // namespace qvnsql
