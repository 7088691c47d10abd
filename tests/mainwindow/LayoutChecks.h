#pragma once

// Checks on a window's layout as the user sees it: no two visible controls on top of each
// other, none cut off by the window's edge.

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace qvntest {

/// The visible widgets inside a window that show no visible widget of their own (the
/// controls the user sees), in creation order; empty ones are left out.
inline QList<QWidget *> visibleLeafWidgets(QWidget *window)
{
    QList<QWidget *> leaves;
    const auto all = window->findChildren<QWidget *>();
    for (QWidget *w : all) {
        if (w->isWindow() || !w->isVisibleTo(window) || w->size().isEmpty())
            continue;
        bool showsChild = false;
        for (QObject *o : w->children()) {
            auto *c = qobject_cast<QWidget *>(o);
            showsChild = showsChild || (c && !c->isWindow() && c->isVisibleTo(window));
        }
        if (!showsChild)
            leaves << w;
    }
    return leaves;
}

/// A widget's rectangle in the coordinates of the window.
inline QRect rectInWindow(const QWidget *w, const QWidget *window)
{
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

/// A widget named as a message shows it: its class, its name and its pane index.
inline QString describeWidget(const QWidget *w)
{
    QString name = QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
    if (w->property("Index").isValid())
        name += QStringLiteral("(%1)").arg(w->property("Index").toInt());
    for (const QWidget *p = w->parentWidget(); p && name.size() < 200; p = p->parentWidget())
        if (!p->objectName().isEmpty()) {
            name += QStringLiteral(" in ") + p->objectName();
            break;
        }
    return name;
}

/// What is wrong with the window's layout: each pair of visible controls that overlap and
/// each control that reaches beyond the window's client area. Empty when all is well.
inline QStringList layoutFaults(QWidget *window)
{
    QStringList faults;
    const QList<QWidget *> leaves = visibleLeafWidgets(window);
    const QRect client = window->rect();
    for (int i = 0; i < leaves.size(); ++i) {
        const QRect a = rectInWindow(leaves[i], window);
        if (!client.contains(a))
            faults << QStringLiteral("%1 at (%2,%3 %4x%5) reaches beyond the window (%6x%7)")
                          .arg(describeWidget(leaves[i]))
                          .arg(a.x()).arg(a.y()).arg(a.width()).arg(a.height())
                          .arg(client.width()).arg(client.height());
        for (int j = i + 1; j < leaves.size(); ++j) {
            if (leaves[i]->isAncestorOf(leaves[j]) || leaves[j]->isAncestorOf(leaves[i]))
                continue;
            const QRect b = rectInWindow(leaves[j], window);
            if (a.intersects(b))
                faults << QStringLiteral("%1 overlaps %2").arg(describeWidget(leaves[i]), describeWidget(leaves[j]));
        }
    }
    return faults;
}

/// How the visible controls stand to each other: for each pair, which one is above the
/// other, or, side by side, which one is left of the other. Two layouts of the same
/// window agree when this is the same for both, whatever the sizes.
inline QStringList arrangement(QWidget *window)
{
    QStringList relations;
    const QList<QWidget *> leaves = visibleLeafWidgets(window);
    for (QWidget *a : leaves)
        relations << describeWidget(a);
    for (int i = 0; i < leaves.size(); ++i) {
        const QRect a = rectInWindow(leaves[i], window);
        for (int j = i + 1; j < leaves.size(); ++j) {
            const QRect b = rectInWindow(leaves[j], window);
            const QString pair = describeWidget(leaves[i]) + QStringLiteral(" | ") + describeWidget(leaves[j]);
            if (a.bottom() < b.top())
                relations << pair + QStringLiteral(": above");
            else if (b.bottom() < a.top())
                relations << pair + QStringLiteral(": below");
            else if (a.right() < b.left())
                relations << pair + QStringLiteral(": left of");
            else if (b.right() < a.left())
                relations << pair + QStringLiteral(": right of");
        }
    }
    return relations;
}

/// The named controls that can take the focus by Tab, in the window's tab order.
inline QStringList tabOrder(QWidget *window)
{
    QStringList order;
    QWidget *w = window;
    do {
        w = w->nextInFocusChain();
        if (w != window && !w->objectName().isEmpty() && w->isVisibleTo(window)
            && (w->focusPolicy() & Qt::TabFocus))
            order << describeWidget(w);
    } while (w != window);
    return order;
}

} // namespace qvntest
