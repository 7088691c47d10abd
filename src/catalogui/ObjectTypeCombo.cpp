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
        cmb->addItem(QStringLiteral("Tables"), QVariant(int(otTable)));
        cmb->addItem(QStringLiteral("Procedures"), QVariant(int(otProcedure)));
        cmb->addItem(QStringLiteral("Functions"), QVariant(int(otFunction)));
        cmb->addItem(QStringLiteral("Views"), QVariant(int(otView)));
        cmb->addItem(QStringLiteral("Triggers"), QVariant(int(otTrigger)));
        cmb->addItem(QStringLiteral("Relationships"), QVariant(int(otRelationship)));
        if (gblnAnalyzeConstraints)
            cmb->addItem(QStringLiteral("Constraints"), QVariant(int(otConstraint)));
        if (gblnComparePermissions)
            cmb->addItem(QStringLiteral("Permissions"), QVariant(int(otPermission)));
    }
    cmb->setCurrentIndex(0);
    cmb->setProperty("Tag", QString());
}

bool SelectObjectType(QComboBox *cmb, long lngType, bool &pblnBusy, bool pblnClearBusy)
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
