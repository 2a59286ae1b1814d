#pragma once
// The words a widget tree shows, from every kind of text the screens make: labels, the painted
// one-line texts (as cut to their width) and the wrapping ones.
#include "ui/parts/TextLabels.h"

#include <QLabel>
#include <QStringList>
#include <QWidget>

namespace testui {

// Each text under `root` as it shows now; only those visible to `root` unless `all`.
inline QStringList shownTexts(QWidget *root, bool all = false)
{
    QStringList out;
    if (!root)
        return out;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (!all && !w->isVisibleTo(root))
            continue;
        if (auto *l = qobject_cast<QLabel *>(w))
            out << l->text();
        else if (auto *o = qobject_cast<varno::parts::OneLine *>(w))
            out << (o->isVisible() ? o->shownText() : o->text());
        else if (auto *t = qobject_cast<varno::parts::WrapText *>(w))
            out << (t->isVisible() ? t->shownText() : t->text());
    }
    return out;
}

} // namespace testui
