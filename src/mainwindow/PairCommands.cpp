// The one-pair structure comparison of the main window, the printing of a pane's script
// and Compare and Print All Tables, which drives the first through the print-all window.

#include "mainwindow/PairCommands.h"

#include "catalog/CatalogReader.h"
#include "catalog/IgnoredColumns.h"
#include "catalog/ObjectSchema.h"
#include "catalog/ObjectTypes.h"
#include "catalog/TableStructure.h"
#include "catalogui/ObjectListFill.h"
#include "core/BusyPointer.h"
#include "core/CancelFlags.h"
#include "core/EncObjTypes.h"
#include "core/ErrorReport.h"
#include "core/ListSupport.h"
#include "core/MessageService.h"
#include "core/RunFlags.h"
#include "core/Settings.h"
#include "core/TextControlSupport.h"
#include "core/Utilities.h"
#include "mainwindow/BusyFlag.h"
#include "mainwindow/PairCompare.h"
#include "mainwindow/frmMain.h"
#include "platform/widgets/CheckList.h"
#include "platform/widgets/TextView.h"
#include "structure/LineDiff.h"
#include "structure/frmCompareAndPrint.h"
#include "structure/frmReport.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPrinter>

namespace {

const QString kModule = QStringLiteral("frmMain");
const QString kCrLf = QStringLiteral("\r\n");

/// The PDF files a print-all run wrote for want of a printer; said once at its end.
QStringList g_printAllPdfFiles;

/// Sets a flag for a scope and puts back the value it found, so that a comparison run
/// inside a print-all walk leaves the window busy between the pairs.
class RestoringFlag
{
public:
    RestoringFlag(bool &flag, bool value) : m_flag(flag), m_found(flag) { m_flag = value; }
    ~RestoringFlag() { m_flag = m_found; }
    RestoringFlag(const RestoringFlag &) = delete;
    RestoringFlag &operator=(const RestoringFlag &) = delete;

private:
    bool &m_flag;
    bool m_found;
};

/// Clears both print-all flags on every way out.
struct PrintAllFlagsCleared {
    ~PrintAllFlagsCleared()
    {
        gblnCancelCompareAll = false;
        gblnCompareAndPrint = false;
    }
};

/// Colours the lines of two highlighted sections where they stand in their views; the
/// rest of the views is left as it is.
void markSections(TextView *sourceView, TextView *targetView, const QString &source, const QString &target,
                  int sourceStart, int targetStart, ObjectType type)
{
    QVector<CompLine> sourceLines = SectionLines(source, sourceStart);
    QVector<CompLine> targetLines = SectionLines(target, targetStart);
    const long sourceCount = long(sourceLines.size()) - 1;
    const long targetCount = long(targetLines.size()) - 1;
    // A section that does not lie inside its view cannot be placed: nothing is coloured.
    const auto fits = [](const QVector<CompLine> &lines, int start, TextView *view) {
        return lines.size() < 2 || (start >= 0 && lines.last().EndPos <= view->toPlainText().size());
    };
    if (!fits(sourceLines, sourceStart, sourceView) || !fits(targetLines, targetStart, targetView))
        return;
    QStringList s, t;
    for (long i = 1; i <= sourceCount; ++i)
        s << sourceLines.at(i).Text;
    for (long i = 1; i <= targetCount; ++i)
        t << targetLines.at(i).Text;
    const LineStatuses statuses = ComputeLineStatuses(s, t, type, LineDiffOptions::fromSettings());
    for (long i = 1; i <= sourceCount; ++i)
        sourceLines[i].Status = statuses.source.at(i - 1);
    for (long i = 1; i <= targetCount; ++i)
        targetLines[i].Status = statuses.target.at(i - 1);
    ColorLines_ByStatus(sourceView, sourceLines, sourceCount);
    ColorLines_ByStatus(targetView, targetLines, targetCount);
}

int selectionStartOf(const TextView *view)
{
    const QTextCursor cursor = view->textCursor();
    return cursor.hasSelection() ? cursor.selectionStart() : -1;
}

/// What the print-all window needs of the main window. A list shows a table's schema only
/// when its name repeats there; the pairing needs it on both sides, so a row without one
/// is asked its schema by id (once per run).
class PrintAllHost : public CompareAndPrintHost
{
public:
    explicit PrintAllHost(frmMain &form) : m_form(form) {}

    void selectSourceRow(int row) override { m_form.pvlSqlObj[Source]->setListIndex(row); }
    ObjectRef sourceRow(int row, QString &display) const override
    {
        display = m_form.pvlSqlObj[Source]->cellText(row, 0);
        return withSchema(Source, ObjectRefOfRow(m_form.pvlSqlObj[Source], row));
    }
    QVector<ObjectRef> targetRows() const override
    {
        if (m_targets.isEmpty()) {
            const CheckList *list = m_form.pvlSqlObj[Target];
            for (int i = 0; i < list->itemCount(); ++i)
                m_targets << withSchema(Target, ObjectRefOfRow(list, i));
        }
        return m_targets;
    }
    void selectTargetRow(int row) override { m_form.pvlSqlObj[Target]->setListIndex(row); }
    void compareSelected() override { m_form.CompareSelProcs(false, QString(), QString()); }

private:
    ObjectRef withSchema(Side side, ObjectRef ref) const
    {
        if (ref.schema.isEmpty() && ref.id > 0) {
            QString schema;
            if (Db_GetObjSchemaById(SideReader(side).server(), otTable, m_form.SelectedDbName(side), ref.id, schema))
                ref.schema = schema;
        }
        return ref;
    }

    frmMain &m_form;
    mutable QVector<ObjectRef> m_targets;
};

void cmdCompare_Click(frmMain &form)
{
    BusyFlag busy(form.mblnBusy);
    form.CompareSelProcs(false, QString(), QString());
}

/// Says once where the prints of a print-all run went when no printer is set up: how many
/// files in which folder, and the files themselves in the message's details, which scroll
/// however many pairs were printed.
void tellPdfFiles(const QStringList &files)
{
    if (files.isEmpty())
        return;
    QStringList folders;
    for (const QString &file : files) {
        const QString folder = QDir::toNativeSeparators(QFileInfo(file).absolutePath());
        if (!folders.contains(folder))
            folders << folder;
    }
    MessageRecord r;
    r.text = QStringLiteral("No printer is set up: the prints went to ")
             + (files.size() == 1 ? QStringLiteral("1 PDF file") : QStringLiteral("%L1 PDF files").arg(files.size()))
             + (folders.size() == 1 ? QStringLiteral(" in the folder ") : QStringLiteral(" in the folders "))
             + folders.join(QStringLiteral(", ")) + QLatin1Char('.');
    r.details = files.join(kCrLf);
    r.icon = MsgIcon::Information;
    MessageService::showMessage(r);
}

} // namespace

// ---- the one-pair comparison -------------------------------------------------------------

void frmMain::CompareSelProcs(bool pblnCompSelections, const QString &pstrSelTextSource,
                              const QString &pstrSelTextTarget, int sourceStart, int targetStart)
{
    RestoringFlag busy(mblnBusy, true);
    ScopedPointer pointer;
    if (pblnCompSelections) {
        if (sourceStart < 0)
            sourceStart = selectionStartOf(txtTXProc[Source]);
        if (targetStart < 0)
            targetStart = selectionStartOf(txtTXProc[Target]);
    }
    RunGuarded(kModule, QStringLiteral("CompareSelProcs"), [&] {
        PairTexts texts;
        if (pblnCompSelections)
            texts = PairTexts{pstrSelTextSource, pstrSelTextTarget};
        else
            texts = PairTexts{txtTXProc[Source]->toPlainText().trimmed(), txtTXProc[Target]->toPlainText().trimmed()};
        if (texts.source.isEmpty() && texts.target.isEmpty()) {
            MessageService::show(QStringLiteral("Cannot compare - the list of objects is empty."),
                                 QStringLiteral("Cannot Compare"), MsgIcon::Information);
            return;
        }
        ObjectType type = ObjectTypeOf(0);
        QString plural, db1, db2, object1, object2, fullName1, fullName2;
        GetSelectedObjectNames(type, plural, db1, db2, object1, object2, fullName1, fullName2);

        // Tables with ignored columns compare as rebuilt without them. Highlighted sections
        // are compared as they are: a rebuild would put whole tables in their place.
        bool ignoredColumns = false;
        if (type == otTable && !pblnCompSelections) {
            for (Side side : {Source, Target}) {
                QString server, db, name;
                ObjectRef table;
                GetNamesOfSelServerDbAndObject(side, server, db, name, table);
                if (table.isEmpty())
                    continue;
                QStringList columns;
                if (GetIgnoredColumns(icmStructureComparison, IgnoredColumnsKey(server, db, table), columns) < 1)
                    continue;
                bool ok = true;
                bool primaryKeyOnly = false;
                long ignoredCount = 0;
                const QString rebuilt = GetTableCreateText(SideReader(side).server(), table.name, db, true, ignoredCount,
                                                           table.id, QString(), primaryKeyOnly, QString(), &ok);
                // Without the rebuilt text there is nothing sound to compare.
                if (!ok || rebuilt.trimmed().isEmpty()) {
                    MessageService::show(QStringLiteral("Cannot compare - the structure of the table ")
                                             + (side == Source ? fullName1 : fullName2)
                                             + QStringLiteral(" could not be read without its ignored columns."),
                                         QStringLiteral("Cannot Compare"), MsgIcon::Exclamation);
                    return;
                }
                (side == Source ? texts.source : texts.target) = rebuilt.trimmed();
                ignoredColumns = true;
            }
        }

        const PairTexts lineTexts = pblnCompSelections
                                        ? texts
                                        : PairTexts{txtTXProc[Source]->toPlainText(), txtTXProc[Target]->toPlainText()};
        const bool identical = PairIdentical(type, texts, lineTexts,
                                             PairCompareOptions{gblnIgnoreWhitespace, gblnIgnoreColSeq});
        if (!identical) {
            if (pblnCompSelections) {
                markSections(txtTXProc[Source], txtTXProc[Target], pstrSelTextSource, pstrSelTextTarget, sourceStart,
                             targetStart, type);
            } else {
                QVector<CompLine> sourceLines, targetLines;
                long errorFlag = 0;
                Mark_Differences(txtTXProc[Source], txtTXProc[Target], sourceLines, targetLines, errorFlag, type);
            }
            // Colouring leaves its last range selected, which would hide that range's colour
            // under the selection's: the views show their marks from the top, nothing selected.
            for (TextView *view : txtTXProc)
                view->moveCaretToStart();
        }
        const QString result = PairCompareResultText(fullName1, fullName2, plural, identical, ignoredColumns,
                                                     gblnIgnoreColSeq);
        pointer.release();
        if (gblnCompareAndPrint) {
            PrintStructure(Source, false, QStringLiteral("Source: "));
            PrintStructure(Target, false, QStringLiteral("Target: "));
        } else {
            ShowSelCompareReport(result, pblnCompSelections, type, plural, db1, db2, object1, object2, fullName1,
                                 fullName2);
        }
    });
}

void frmMain::GetSelectedObjectNames(ObjectType &type, QString &plural, QString &db1, QString &db2, QString &object1,
                                     QString &object2, QString &fullName1, QString &fullName2)
{
    type = CurrentObjectType();
    plural = GetObjectTypeName(type, false);
    QString server1, server2;
    ObjectRef ref1, ref2;
    GetNamesOfSelServerDbAndObject(Source, server1, db1, object1, ref1);
    GetNamesOfSelServerDbAndObject(Target, server2, db2, object2, ref2);
    fullName1 = GetObjectDisplayName(server1, db1, object1, false);
    fullName2 = GetObjectDisplayName(server2, db2, object2, false);
}

void frmMain::ShowSelCompareReport(const QString &result, bool pblnCompSelections, ObjectType type, const QString &plural,
                                   const QString &db1, const QString &db2, const QString &object1,
                                   const QString &object2, const QString &fullName1, const QString &fullName2)
{
    Q_UNUSED(pblnCompSelections);
    Q_UNUSED(plural);
    Q_UNUSED(fullName1);
    Q_UNUSED(fullName2);
    if (result.isEmpty())
        return;
    // A replay's process travels whole to the report (its export and its print, which the
    // report makes as Compare All's does).
    ReportParams p = ComparisonReportParams(mRunningProcess.value_or(ComparisonSpec{}));
    p.DbName1 = db1;
    p.DbName2 = db2;
    p.TableName1 = object1;
    p.TableName2 = object2;
    p.CompType = 1;
    p.CompSubType = 35;
    p.CompSubSubType = 0;
    p.EncObjTypes = ObjTypeToEncObjTypes(type);
    p.CompMethod = -1;
    p.RunFromSavedProcess = mRunningProcess.has_value();
    frmReport::ShowUp(p, result, this);
}

// ---- printing ------------------------------------------------------------------------------

void frmMain::PrintStructure(Side side, bool Silent, const QString &Prefix)
{
    RunGuarded(kModule, QStringLiteral("PrintStructure"), [&] {
        const bool pane = side == Source || side == Target;
        if (!pane || txtTXProc[size_t(side)]->toPlainText().trimmed().isEmpty()) {
            if (!Silent)
                MessageService::show(QStringLiteral("Cannot continue - there is no structure displayed for selected table."),
                                     QStringLiteral("Cannot Continue"), MsgIcon::Information);
            return;
        }
        QString server, db, name;
        ObjectRef object;
        GetNamesOfSelServerDbAndObject(side, server, db, name, object);
        const QString header = Prefix + GetObjectDisplayName(server, db, name, false);
        TextView *view = txtTXProc[size_t(side)];
        view->setPageHeaderText(header);
        view->setPageNumberFooter(false);
        QPrinter printer(QPrinter::HighResolution);
        QString pdfFile;
        // A print-all run says once, at its end, where its files went.
        ChooseDefaultPrinter(printer, header, gblnCompareAndPrint ? &pdfFile : nullptr);
        if (!pdfFile.isEmpty())
            g_printAllPdfFiles << pdfFile;
        QString error;
        if (!view->printPages(&printer, windowTitle(), 1, view->pageCount(&printer), 1, &error))
            throw QvnError(482, error.isEmpty() ? QStringLiteral("Printer error") : error);
    });
}

void frmMain::CompareAndPrintAllTables()
{
    PrintAllFlagsCleared flagsCleared;
    RunGuarded(kModule, QStringLiteral("CompareAndPrintAllTables"), [&] {
        const QString server1 = SideReader(Source).serverName();
        const QString server2 = SideReader(Target).serverName();
        const QString db1 = SelectedDbName(Source);
        const QString db2 = SelectedDbName(Target);
        if (auto refusal = RefusePrintAll(server1, db1, server2, db2)) {
            ShowRefusal(*refusal);
            return;
        }
        if (CurrentObjectType() != otTable) {
            // The type change reloads both lists only while the window is not busy.
            RestoringFlag idle(mblnBusy, false);
            long index = -1;
            ComboSelectByItemData(cmbType, otTable, index);
        }
        const long count1 = pvlSqlObj[Source]->itemCount();
        const long count2 = pvlSqlObj[Target]->itemCount();
        if (auto refusal = RefusePrintAllCounts(count1, count2)) {
            ShowRefusal(*refusal);
            return;
        }
        gblnCancelCompareAll = false;
        gblnCompareAndPrint = true;
        g_printAllPdfFiles.clear();
        PrintAllHost host(*this);
        frmCompareAndPrint::ShowUp(host, count1, this);
        gblnCompareAndPrint = false;
        const QStringList files = g_printAllPdfFiles;
        g_printAllPdfFiles.clear();
        tellPdfFiles(files);
    });
}

// ---- attaching --------------------------------------------------------------------------------

void AttachPairCommands(frmMain &form)
{
    frmMain *f = &form;
    form.handlers().cmdCompare_Click = [f] { cmdCompare_Click(*f); };
    form.handlers().CompareAndPrintAllTables = [f] { f->CompareAndPrintAllTables(); };
    form.UpdateCommandStates();
}
