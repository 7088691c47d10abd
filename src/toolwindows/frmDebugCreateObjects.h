#pragma once

#include "core/ModalDialog.h"
#include "core/ObjectTypeTable.h"
#include "core/ServerInfo.h"

#include <array>

class CheckList;
class QLabel;
class QLineEdit;
class QPushButton;
class TextView;

/// Developer window "Create Objects": makes numbered copies of an object in its own
/// database by running its CREATE statement under new names.
class frmDebugCreateObjects : public ModalDialog
{
    Q_OBJECT
public:
    /// The most copies one run makes.
    static constexpr long kMaxObjects = 10000;

    frmDebugCreateObjects(const ServerInfo &server, ObjectType objectType, const QString &dbName,
                          const QString &objectName, long objectId, QWidget *parent = nullptr);

    /// Shows the window modally for an object of the server's database. The server record
    /// is taken whole, so a built-in local server stays one.
    static void ShowUp(const ServerInfo &server, ObjectType objectType, const QString &dbName,
                       const QString &objectName, long objectId, QWidget *owner = nullptr);

    /// The name of copy `number`: the name, the separator as typed, and the number in the
    /// format (trimmed; plain digits when empty).
    static QString BuildObjectCopyName(const QString &name, const QString &separator, const QString &format,
                                       long number);
    /// Checks the count text; "" when it is a count from 1 to 10,000 (plain or grouped, as
    /// the field shows it after a check), else the refusal's text.
    static QString CountRefusal(const QString &text, long *count);
    /// Checks the copy names; "" when every name can be a name on the server, else the
    /// refusal's text.
    static QString NameRefusal(const QString &firstName, const QString &lastName);

    /// The count check of the window: a refusal is shown and the focus goes to the count.
    bool ValidateObjectsCount(long *count);
    void CreateObjects();
    void btnTest_Click();

    TextView *txtTXProc0 = nullptr;
    CheckList *pvlSqlObj0 = nullptr;
    TextView *txtCreate = nullptr;
    TextView *txtSqlExec = nullptr;
    QLineEdit *fedObjectsCount = nullptr;
    QLineEdit *fedSeparator = nullptr;
    QLineEdit *fedFormat = nullptr;
    std::array<QLabel *, 6> lblGen{};
    QPushButton *btnTest = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

protected:
    void OkAction() override { CreateObjects(); }
    void FirstActivation() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool RunSetup();

    ServerInfo m_server;
    ObjectType m_type;
    QString m_dbName;
    QString m_objectName;   ///< as the pane lists it
    QString m_bareName;     ///< the object's own name, from which copies are named
    long m_objectId;
};
