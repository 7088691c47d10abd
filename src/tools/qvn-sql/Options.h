#pragma once

#include "platform/localserver/LocalServer.h"

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

namespace qvnsql {

/// What the command line asks for. Option letters follow sqlcmd.
struct Options {
    QString server;                 ///< -S
    QString database;               ///< -d; empty opens the login's default (master)
    QString query;                  ///< -Q
    QString inputFile;              ///< -i
    bool hasQuery = false;
    bool hasInputFile = false;
    bool trusted = false;           ///< -E
    QString login;                  ///< -U
    QString password;               ///< -P, else SQLCMDPASSWORD; never printed
    bool abortOnError = false;      ///< -b
    /// -v NAME=value ..., in their order (a name given again takes the later value)
    QVector<QPair<QString, QString>> variables;
    bool noSubstitution = false;    ///< -x: "$(NAME)" is left as written
    localserver::VersionProfile profile = localserver::VersionProfile::Current;
    bool profileGiven = false;      ///< --profile
    /// --wait-after-check FILE, left out of the help: once the script is checked, and before
    /// any of it runs, read FILE to its end (a pipe or FIFO: until its writer closes
    /// it). Tests change the script there to show what a script changed while it runs does.
    QString waitAfterCheck;
    bool help = false;
};

/// Reads `args` (without the program name). On a usage error returns false with `error` set;
/// the message never holds the password.
bool parseOptions(const QStringList &args, const QString &passwordFromEnvironment,
                  Options *options, QString *error);

/// True for "(localdb)\NAME", an instance of the built-in local server.
bool isLocalServerName(const QString &server);

/// "2000", "2005" or "current" (letter case ignored).
bool parseProfile(const QString &text, localserver::VersionProfile *profile);
QString profileText(localserver::VersionProfile profile);

QString helpText();

} // namespace qvnsql
