// The lists of names of the object chooser, Find Object and the data comparison options,
// on the demo databases as their windows open them: no header, and the name column laid
// out over the list's width so that the longest name reads whole.

#include "ToolFixture.h"
#include "TestSupport.h"

#include "catalog/ObjectTypes.h"
#include "core/Main.h"
#include "core/Settings.h"
#include "platform/widgets/CheckList.h"
#include "structure/frmListObjects.h"
#include "tabledata/frmCompareDataOptions.h"
#include "toolwindows/frmSearchForObject_Gen.h"

#include <QLineEdit>
#include <QTabWidget>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

const QString kInstance = QStringLiteral("names");
const QString kDemo1 = QStringLiteral("QvnDemo_v1");
const QString kDemo2 = QStringLiteral("QvnDemo_v2");

/// Why a list of names does not read whole ("" when it does): a header shown, `mustList`
/// missing, a name column narrower than its longest name in the list's font or than its
/// items ask for, or the columns not filling the list's width.
QString layoutFault(CheckList *list, const QString &mustList)
{
    const QString name = list->objectName() + QStringLiteral(": ");
    if (!list->isHeaderHidden())
        return name + QStringLiteral("header shown");
    QStringList names;
    int widest = 0;
    const QFontMetrics metrics(list->font());
    for (int i = 0; i < list->itemCount(); ++i) {
        names << list->cellText(i, 0);
        widest = qMax(widest, metrics.horizontalAdvance(names.last()));
    }
    if (!names.contains(mustList))
        return name + mustList + QStringLiteral(" not in ") + names.join(QLatin1Char(','));
    const int nameWidth = list->columnWidth(0);
    const int itemsNeed = static_cast<const QAbstractItemView *>(list)->sizeHintForColumn(0);
    if (nameWidth < widest || nameWidth < itemsNeed)
        return name + QStringLiteral("name column %1 wide, names need %2 (items %3)")
                          .arg(nameWidth).arg(widest).arg(itemsNeed);
    int total = 0;
    for (int c = 0; c < list->columnCount(); ++c)
        total += list->columnWidth(c);
    if (total != list->viewport()->width())
        return name + QStringLiteral("columns %1 wide in %2").arg(total).arg(list->viewport()->width());
    return QString();
}

/// Opens a window through its own entry and hands it over once it is up, laid out.
using Opener = std::function<void(const std::function<void(QDialog *)> &)>;

template <class W>
void whenUp(const std::function<void(QDialog *)> &check)
{
    toolfix::whenModal<W>([check](W *w) {
        QTest::qWait(50);   // the delayed layout of the lists
        check(w);
        w->reject();
    });
}

} // namespace

class TestNameLists : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qvntest::resetTestHome();
        SetFilePaths();
        QString error;
        QVERIFY2(toolfix::buildInstance(kInstance, {QStringLiteral("samples/QvnDemo_v1.sql"),
                                                    QStringLiteral("samples/QvnDemo_v2.sql")},
                                        &error),
                 qPrintable(error));
        gudtServ[Source] = toolfix::localServer(kInstance);
        gudtServ[Target] = toolfix::localServer(kInstance);
        gblnIgnoreSysObjects = true;
    }

    void namesReadWhole_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("lists");   // object names, in order
        QTest::addColumn<QStringList>("names");   // a name each list must show
        QTest::newRow("object chooser") << "frmListObjects" << QStringList{"pvlSqlObj0", "pvlSqlObj1"}
                                        << QStringList{"sales.Discount", "sales.Discount"};
        QTest::newRow("Find Object") << "frmSearchForObject_Gen" << QStringList{"pvlSqlObj"}
                                     << QStringList{"sales.Discount"};
        QTest::newRow("data comparison options") << "frmCompareDataOptions"
                                                 << QStringList{"pvlSqlObj0", "pvlSqlObj1"}
                                                 << QStringList{"PublisherId", "PublisherId"};
    }
    void namesReadWhole()
    {
        QFETCH(QString, window);
        QFETCH(QStringList, lists);
        QFETCH(QStringList, names);
        qvntest::ScriptedAnswerer answers;
        QStringList faults;
        bool checked = false;
        const auto check = [&](QDialog *d) {
            checked = true;
            if (auto *tabs = d->findChild<QTabWidget *>()) {   // the column lists are on the last tab
                tabs->setCurrentIndex(tabs->count() - 1);
                QTest::qWait(50);
            }
            for (qsizetype i = 0; i < lists.size(); ++i) {
                auto *list = d->findChild<CheckList *>(lists.at(i));
                if (!list) {
                    faults << lists.at(i) + QStringLiteral(" missing");
                    continue;
                }
                const QString fault = layoutFault(list, names.at(i));
                if (!fault.isEmpty())
                    faults << fault;
            }
        };
        if (window == QLatin1String("frmListObjects")) {
            whenUp<frmListObjects>(check);
            frmListObjects::ShowUp(kDemo1, kDemo2, otTable);
        } else if (window == QLatin1String("frmSearchForObject_Gen")) {
            whenUp<frmSearchForObject_Gen>([&](QDialog *d) {
                auto *f = static_cast<frmSearchForObject_Gen *>(d);
                f->txtFind->setText(QStringLiteral("Disc"));
                f->cmdFind_Click();
                check(d);
            });
            QString name;
            long id = 0, type = 0;
            frmSearchForObject_Gen::ShowUp(otTable, Source, kDemo1, name, id, type);
        } else {
            whenUp<frmCompareDataOptions>(check);
            frmCompareDataOptions dlg;
            DataCompareOptionsChoice choice;
            dlg.ShowUp(gudtServ[Source].strName, gudtServ[Target].strName, kDemo1, kDemo2, QStringLiteral("Book"),
                       QStringLiteral("Book"), 0, 0, &choice);
        }
        QVERIFY(checked);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestNameLists)
#include "tst_namelists.moc"
