#pragma once
// The rows' scroll area of a card that lists rows (the folder order, a folder menu): as tall as
// its rows by preference, down to `least` where the window has no room. Its bars stay hidden;
// the wheel still scrolls it.
#include "ui/kit/ScrollAnchor.h"

#include <algorithm>
#include <functional>

namespace varno::parts {

class RowScroll : public kit::ScrollArea
{
public:
    RowScroll(const QString &name, std::function<int()> least, QWidget *parent)
        : kit::ScrollArea(parent), m_least(std::move(least))
    {
        setObjectName(name);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        setBackgroundRole(QPalette::NoRole);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    }
    QSize sizeHint() const override
    {
        const QWidget *w = widget();
        return w ? w->sizeHint().expandedTo(QSize(0, 0)) : QSize();
    }
    QSize minimumSizeHint() const override { return QSize(0, std::min(sizeHint().height(), m_least())); }

private:
    std::function<int()> m_least;
};

} // namespace varno::parts
