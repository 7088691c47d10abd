#pragma once

#include "core/EncObjTypes.h"
#include "core/ObjectTypeTable.h"
#include "structure/CompareAllStructure.h"

#include <QDialog>
#include <QDateTime>
#include <QElapsedTimer>
#include <array>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;
class ProgressRing;

/// What a compare dialog's Compare runs: the engine gets the dialog as its progress view
/// and the ticked boxes; it returns its result (failed unless it finished) and, when it
/// finished, the ticked types.
using CompareAllRun = std::function<ComparisonResult(CompareAllProgress *progress, const ObjTypeFlags &ticked,
                                                     QString &encObjTypes)>;

/// The part both compare dialogs share: the type boxes, the progress page with one line per
/// type, the elapsed time and the red ring, Compare and Cancel. While a run goes on, Cancel
/// and Esc ask it to stop and the close box is refused; otherwise they close the dialog.
class CompareAllDialog : public QDialog, public CompareAllProgress
{
    Q_OBJECT
public:
    explicit CompareAllDialog(QWidget *parent = nullptr);

    bool Running() const;
    bool RunResult() const { return mblnResult; }
    /// What the last run gave back; failed, with no report, until a run finished.
    const ComparisonResult &Result() const { return m_result; }

    std::array<QCheckBox *, size_t(kEncObjTypeCount)> chkObjType{};
    std::array<QLabel *, size_t(kCompareAllTypeCount)> lblComparing{};
    QWidget *fraContainer0 = nullptr;
    QWidget *fraContainer1 = nullptr;
    QLabel *lblInfo = nullptr;
    QLabel *lblTime = nullptr;
    QLabel *lblCurProcName = nullptr;
    ProgressRing *ring = nullptr;
    QTimer *tmrStatus = nullptr;
    QPushButton *cmdCompare = nullptr;
    QPushButton *cmdCancel = nullptr;

    ObjTypeFlags Ticked() const;
    void SetTicked(const ObjTypeFlags &flags);

    // CompareAllProgress
    void runStarted() override;
    void typeLine(int line, const QString &caption) override;
    void currentObject(const QString &name) override;
    void elapsed(const QString &text) override;
    void runEnded() override;

public slots:
    void cmdCompare_Click();
    void cmdCancel_Click();
    void tmrStatus_Timer();
    void reject() override;

protected:
    /// Whether a ticked box is one the run examines.
    virtual bool TypeTicked() const;
    /// Starts the run; the result becomes the dialog's.
    virtual ComparisonResult Run() = 0;
    /// Runs once, on the first activation.
    virtual void FirstActivation() {}
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

    bool mblnResult = false;
    ComparisonResult m_result;
    bool mblnActivated = false;
    QDateTime m_start;

private:
    void yieldNow();
    QElapsedTimer m_sinceYield;
};

/// The test seam of both dialogs: when set, Compare runs this instead of the engine.
extern CompareAllRun gCompareAllRunForTests;

/// "Compare All": the user ticks object types and compares every object of them; a replay
/// ticks the stored types and starts at once.
class frmCompareAll : public CompareAllDialog
{
    Q_OBJECT
public:
    explicit frmCompareAll(QWidget *parent = nullptr);

    /// Returns the run's result and, after a run, the ticked types ("" otherwise).
    static ComparisonResult ShowUp(const QString &sourceDb, const QString &targetDb, QString &encObjTypes,
                                   QWidget *parent = nullptr);
    /// Ticks the stored types and runs. Unattended, a text that ticks no compared type
    /// fails at once (the message goes to the log) and the run is marked failed.
    static ComparisonResult RunSavedProc(const QString &sourceDb, const QString &targetDb, const QString &encObjTypes,
                             long compSubType, long compSubSubType, QWidget *parent = nullptr);

    void SetDatabases(const QString &sourceDb, const QString &targetDb);
    void SetReplay(const QString &encObjTypes);
    QString EncObjTypes() const { return mstrEncObjTypes; }
    QLabel *lblTotAvailMem = nullptr;

protected:
    ComparisonResult Run() override;
    void FirstActivation() override;

private:
    QString mstrSourceDb, mstrTargetDb, mstrEncObjTypes;
    bool mblnReplay = false;
};

/// "Compare All" or "Compare Selected Objects": one object type, all its objects or the
/// chosen ones, structure (simple or detailed) or data. It starts on its first activation.
class frmCompareAllTables : public CompareAllDialog
{
    Q_OBJECT
public:
    explicit frmCompareAllTables(QWidget *parent = nullptr);

    /// Restricts the next run to the chosen objects (display names, as the chooser returns them).
    void SetVarsForSelectiveComparison(long sourceCount, long targetCount, const QStringList &sourceNames,
                                       const QStringList &targetNames);
    /// Sets the run up (ticks the type's box, sets the caption) before it is shown.
    void Prepare(const QString &sourceDb, const QString &targetDb, ObjectType objectType, bool detailed,
                 bool compStructure);
    /// Prepare, then show modally; returns the run's result (failed when it did not finish).
    ComparisonResult ShowUp(const QString &sourceDb, const QString &targetDb, ObjectType objectType, bool detailed,
                bool compStructure);

    /// The data run, installed by the data comparison (not there: a data run fails).
    using DataRun = std::function<ComparisonResult(CompareAllProgress *progress, const QString &sourceDb,
                                       const QString &targetDb, bool selective, const QStringList &sourceNames,
                                       const QStringList &targetNames)>;
    static DataRun gDataRun;

protected:
    bool TypeTicked() const override;
    ComparisonResult Run() override;
    void FirstActivation() override;

private:
    QString mstrSourceDb, mstrTargetDb;
    long menmObjectType = 0;
    bool mblnDetailed = false;
    bool mblnStructure = true;
    bool mblnSelective = false;
    QStringList m_sourceNames, m_targetNames;
};
