#pragma once

#include <QString>

/// Names a control as the window's code knows it; a member of a control array also
/// carries its number in the "Index" property.
template <class W>
W *named(W *w, const char *name, int index = -1)
{
    w->setObjectName(QString::fromLatin1(name));
    if (index >= 0)
        w->setProperty("Index", index);
    return w;
}
