// Saves two comparison processes on the demo server, so that a first run of the program can
// replay one at once (File > Run Saved Comparison Process, Ctrl+F5): the structure of every
// object type of QvnDemo_v1 against QvnDemo_v2, and the data of the table dbo.Edition in
// both. Nothing is written when qvn_comps.ini exists already: the user's processes stay
// exactly as they are.
// Usage: qvn-save-demo-processes SERVER SOURCE_DB TARGET_DB

#include "catalog/DataAccess.h"
#include "core/AppPaths.h"
#include "core/Main.h"
#include "core/MessageService.h"
#include "comparison/SavedProcess.h"
#include "core/SqlText.h"
#include "core/Shell.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

namespace {

/// The object id of a table, 0 when it cannot be read (the replay then finds it by name).
long tableId(const QString &server, const QString &db, const QString &schema, const QString &table)
{
    ServerInfo s;
    s.strName = server;
    s.blnLocalDb = server.startsWith(QLatin1String("(localdb)\\"), Qt::CaseInsensitive);
    ado::Recordset rs;
    const QString sql = QStringLiteral("SELECT object_id(")
                        + QuoteLiteral(QuoteName(schema) + QLatin1Char('.') + QuoteName(table)) + QStringLiteral(")");
    if (GetAdoRS(s, ado::adCmdText, sql, rs, db) == -1 || !rs.isOpen() || rs.eof() || rs.isNull(0))
        return 0;
    return long(rs.value(0).toLongLong());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
    QCoreApplication::setOrganizationName(QStringLiteral("QVN"));
    QTextStream err(stderr);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 3) {
        err << "usage: qvn-save-demo-processes SERVER SOURCE_DB TARGET_DB\n";
        return 2;
    }
    MessageService::setUnattended(true);
    SetFilePaths();
    if (FileExists(gstrCompsIni))
        return 0;

    SavedProcess structure;
    structure.CompType = 1;
    structure.CompSubType = 10;
    structure.EncObjTypes = QStringLiteral("1,1,1,1,1,1,1,1");
    structure.ServerName1 = structure.ServerName2 = args[0];
    structure.DbName1 = args[1];
    structure.DbName2 = args[2];

    SavedProcess data = structure;
    data.CompType = 0;
    data.CompSubType = 40;
    data.EncObjTypes.clear();
    data.CompMethod = 0;
    data.TableName1 = data.TableName2 = QStringLiteral("Edition");
    data.ObjId1 = tableId(args[0], args[1], QStringLiteral("dbo"), data.TableName1);
    data.ObjId2 = tableId(args[0], args[2], QStringLiteral("dbo"), data.TableName2);

    if (!SaveComparisonProcess(QStringLiteral("Demo - structure of the two bookshop databases"), structure)
        || !SaveComparisonProcess(QStringLiteral("Demo - data of the Edition table"), data)) {
        err << "qvn-save-demo-processes: the demo processes could not be saved in " << gstrCompsIni << "\n";
        return 1;
    }
    QTextStream(stdout) << "demo: saved two comparison processes in " << gstrCompsIni << "\n";
    return 0;
}
