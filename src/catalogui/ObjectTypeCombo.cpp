#include "catalogui/ObjectTypeCombo.h"

#include "catalog/ObjectTypes.h"
#include "core/ErrorReport.h"
#include "core/Settings.h"

#include <QComboBox>

void FillObjectTypeCombo(QComboBox *cmb)
{
    cmb->setProperty("Tag", QStringLiteral("OFF"));
    {
        // Listeners of currentIndexChanged test the tag; blocking as well keeps a
        // listener that does not from reloading a pane halfway through the refill.
        const QSignalBlocker block(cmb);
        cmb->clear();
        for (const ObjectTypeRow &row : kObjectTypeRows)
            if (IsTypeShown(row.chooser, gblnAnalyzeConstraints, gblnComparePermissions))
                cmb->addItem(QString::fromLatin1(row.caption), QVariant(int(row.type)));
    }
    cmb->setCurrentIndex(0);
    cmb->setProperty("Tag", QString());
}

bool SelectObjectType(QComboBox *cmb, ObjectType lngType, bool &pblnBusy, bool pblnClearBusy)
{
    return RunGuarded(QStringLiteral("modObjectTypes"), QStringLiteral("SelectObjectType"), [&] {
        if (cmb->currentIndex() >= 0 && cmb->currentData().toLongLong() == lngType)
            return;
        const int index = cmb->findData(QVariant(int(lngType)));
        if (index < 0)
            return;
        const bool saved = pblnBusy;
        if (pblnClearBusy)
            pblnBusy = false;
        cmb->setCurrentIndex(index);   // the combo's handler reloads the pane
        if (pblnClearBusy)
            pblnBusy = saved;
    });
}
