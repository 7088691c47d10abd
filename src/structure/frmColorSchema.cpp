#include "structure/frmColorSchema.h"

#include "core/FormSupport.h"
#include "structure/LineDiff.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString cssColor(long bgr)
{
    return QStringLiteral("background-color: rgb(%1, %2, %3); border: 1px solid gray;")
        .arg(bgr & 0xFF)
        .arg((bgr >> 8) & 0xFF)
        .arg((bgr >> 16) & 0xFF);
}

} // namespace

frmColorSchema::frmColorSchema(QWidget *parent)
    : ModalDialog(parent)
{
    setObjectName(QStringLiteral("frmColorSchema"));
    setWindowTitle(QStringLiteral("Color Schema"));
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto *lblGen0 = new QLabel(this);
    lblGen0->setObjectName(QStringLiteral("lblGen0"));
    lblGen0->setText(QStringLiteral("Following colors are used to mark differences in structure of compared objects."));
    lblGen0->setWordWrap(true);

    // Rows from top to bottom: caption label index, swatch index, status.
    struct Row {
        int gen;
        int col;
        long status;
        const char *caption;
    };
    static const Row rows[] = {
        {5, 0, kLineInserted, "Inserted (exists only in target)"},
        {1, 1, kLineDeleted, "Deleted (exists only in source)"},
        {2, 2, kLineChanged, "Changed"},
        {3, 3, kLineUnchanged, "Not Changed"},
        {4, 4, kLineNotMarked, "NA"},
    };
    auto *grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    int r = 0;
    for (const Row &row : rows) {
        auto *swatch = new QLabel(this);
        swatch->setObjectName(QStringLiteral("lblCol%1").arg(row.col));
        swatch->setFixedSize(48, 18);
        swatch->setAutoFillBackground(true);
        QPalette pal = swatch->palette();
        const long c = ColorForStatus(row.status);
        pal.setColor(QPalette::Window, QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)));
        swatch->setPalette(pal);
        swatch->setStyleSheet(cssColor(c));
        auto *caption = new QLabel(QString::fromLatin1(row.caption), this);
        caption->setObjectName(QStringLiteral("lblGen%1").arg(row.gen));
        grid->addWidget(swatch, r, 0);
        grid->addWidget(caption, r, 1);
        if (row.status == kLineNotMarked) {
            swatch->hide();
            caption->hide();
        }
        ++r;
    }

    auto *picBottom = new QWidget(this);
    picBottom->setObjectName(QStringLiteral("picBottom"));
    auto *cmdCancel = new QPushButton(QStringLiteral("&Close"), picBottom);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setToolTip(QStringLiteral("Close this window (ESC)"));
    auto *bottom = new QHBoxLayout(picBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addStretch();
    bottom->addWidget(cmdCancel);

    auto *main = new QVBoxLayout(this);
    main->addWidget(lblGen0);
    main->addSpacing(6);
    main->addLayout(grid);
    main->addSpacing(6);
    main->addWidget(picBottom);

    connect(cmdCancel, &QPushButton::clicked, this, &frmColorSchema::cmdCancel_Click);

    MaintainFonts_Gen(this);
    setMinimumWidth(360);
    adjustSize();
    CenterForm(this);
}

void frmColorSchema::ShowUp(QWidget *parent)
{
    frmColorSchema form(parent);
    form.exec();
    QCoreApplication::processEvents();
}
