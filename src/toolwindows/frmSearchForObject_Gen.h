#pragma once

#include "core/ModalDialog.h"
#include "core/ObjectTypeTable.h"
#include "core/ServerInfo.h"
#include "core/TwoStrRecord.h"

#include <QVector>
#include <array>

class CheckList;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class TextView;

/// Find Object: lists the objects of one type whose names begin with the typed letters
/// and returns the chosen one's name, id and type.
class frmSearchForObject_Gen : public ModalDialog
{
    Q_OBJECT
public:
    frmSearchForObject_Gen(ObjectType penmObjectType, Side plngServerIndex, const QString &pstrDbName,
                           QWidget *parent = nullptr);

    /// Shows the window modally. The result is the found flag, set by every search and by
    /// OK on a chosen object: after a search and Cancel it is true with "" and -1. With
    /// the flag set the chosen object's own name (not the list's schema.name), its id and
    /// the type searched come back.
    static bool ShowUp(ObjectType penmObjectType, Side plngServerIndex, const QString &pstrDbName,
                       QString &pstrSelObjectName, long &plngSelObjectId, long &penmUserSelObjectType,
                       QWidget *owner = nullptr);

    void cmdFind_Click();
    void cmbType_Click();

    bool Found() const { return mblnFound; }
    QString ChosenName() const { return mstrName; }
    long ChosenId() const { return mlngId; }
    long SearchType() const { return mlngSearchType; }

    std::array<QLabel *, 14> lblGen{};   ///< 0 hint, 1 "Object type", 11 "Server", 13 "Database"
    QComboBox *cmbType = nullptr;
    QLabel *lblServer1 = nullptr;
    QLabel *lblDb1 = nullptr;
    QLineEdit *txtFind = nullptr;
    QPushButton *cmdFind = nullptr;
    CheckList *pvlSqlObj = nullptr;     ///< pvlSqlObj(0)
    TextView *txtTXProc = nullptr;      ///< txtTXProc(0), never filled
    QFrame *picBottom = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

protected:
    void OkAction() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString HintText() const;

    ObjectType mlngType;
    Side mlngSide;
    QString mstrDbName;
    QString mstrTypeName;
    long mlngSearchType;
    bool mblnFound = false;
    QString mstrName;
    long mlngId = -1;
    QVector<TwoStrRecord> m_entries;
};
