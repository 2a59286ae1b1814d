// A painted list's scrolling and its hold on what is shown: the rows kept in place while the
// pointer anchors the list, the room kept below them, and letting go when the person scrolls.
#include "ui/kit/PaintedList.h"

#include "ui/kit/PointerRest.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <utility>

namespace varno::kit {


std::vector<PaintedList::Keep> PaintedList::keepers() const
{
    std::vector<Keep> keep;
    const auto [first, last] = visibleRange();
    if (m_fit || first > last)
        return keep;
    int from = first;
    if (anchored()) {
        const int under = rowAt(std::clamp(pointer().y(), 0, std::max(0, viewport()->height() - 1)));
        from = under >= 0 ? under : last;
    }
    for (int i = from; i >= first; --i)
        keep.push_back({keyAt(size_t(i)), m_tops[size_t(i)] - scrollY(), i});
    return keep;
}

void PaintedList::keepInPlace(const std::vector<Keep> &keep, int oldCount)
{
    const int kept = std::exchange(m_slack, 0);
    relayoutScroll();
    // Mostly a kept row is where it was, or as many rows up as went: tried before every key of
    // a list of ten thousand cards is indexed.
    auto at = [this](const QString &key, int guess) {
        return guess >= 0 && guess < count() && keyAt(size_t(guess)) == key ? guess : -1;
    };
    const int went = oldCount - count();
    int found = -1, offset = 0;
    for (int pass = 0; pass < 2 && found < 0; ++pass) {
        for (const Keep &k : keep) {
            const int i = pass == 0 ? std::max(at(k.key, k.index), at(k.key, k.index - went)) : indexOf(k.key);
            if (i >= 0) {
                found = i;
                offset = k.top;
                break;
            }
        }
    }
    if (found < 0)
        return;
    const int want = m_tops[size_t(found)] - offset;
    // Room below grows only for an anchored pointer; room kept already stays while the view
    // still stands in it, so the same rows given again never move what is shown.
    const int need = std::max(0, want + viewport()->height() - contentHeight());
    m_slack = anchored() ? need : std::min(need, kept);
    relayoutScroll();
    verticalScrollBar()->setValue(want);
}

bool PaintedList::anchored() const
{
    return !m_fit && (m_anchored || (m_mouseInside && isVisible()));
}

QPoint PaintedList::pointer() const
{
    // Over a hosted widget the viewport hears no moves: the pointer itself says where it is.
    if (!m_anchored && viewport()->underMouse())
        return viewport()->mapFromGlobal(lastPointer());
    return m_mouse;
}

// Letting go never moves what is shown: the room the view stands in stays until the person
// scrolls it away (see trimSlack).
void PaintedList::letGo()
{
    m_anchored = false;
    trimSlack();
}

// The person scrolled: the room below shrinks to what the view still stands in.
void PaintedList::trimSlack()
{
    if (m_slack == 0)
        return;
    m_slack = std::clamp(scrollY() + viewport()->height() - contentHeight(), 0, m_slack);
    relayoutScroll();
}

int PaintedList::scrollY() const
{
    return verticalScrollBar()->value();
}

void PaintedList::ensureVisible(int index)
{
    const QRect r = rowRect(index);
    if (r.isNull())
        return;
    const int h = viewport()->height();
    if (r.top() < 0)
        verticalScrollBar()->setValue(scrollY() + r.top());
    else if (r.bottom() >= h)
        verticalScrollBar()->setValue(scrollY() + std::min(r.top(), r.bottom() + 1 - h));
}

void PaintedList::relayoutScroll()
{
    QScrollBar *bar = verticalScrollBar();
    const int h = viewport()->height();
    bar->setPageStep(h);
    bar->setRange(0, m_fit ? 0 : std::max(0, contentHeight() + m_slack - h));
}

void PaintedList::resizeEvent(QResizeEvent *e)
{
    QAbstractScrollArea::resizeEvent(e);
    m_anchored = false;
    m_slack = 0;
    if (measureWidgets())
        computeTops();
    relayoutScroll();
    placeWidgets();
    placeEditor();
    rehitTest();
    m_keysValid = false;
}

void PaintedList::scrollContentsBy(int, int)
{
    viewport()->update();
    placeWidgets();
    placeEditor();
    rehitTest(); // the row under a still pointer changed
    m_keysValid = false;
    accessibleRowsChanged(this);
}

// A press on a widget the list hosts (a row's widget, the editor) anchors the list as a press
// on a painted row does.
bool PaintedList::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton
        && o->isWidgetType()) {
        const auto *me = static_cast<QMouseEvent *>(e);
        m_mouse = static_cast<QWidget *>(o)->mapTo(viewport(), me->position().toPoint());
        m_mouseInside = true;
        m_anchored = !m_fit;
    }
    return QAbstractScrollArea::eventFilter(o, e);
}

void PaintedList::wheelEvent(QWheelEvent *e)
{
    if (m_fit) {
        e->ignore(); // the outer area scrolls
        return;
    }
    m_anchored = false;
    QAbstractScrollArea::wheelEvent(e);
    trimSlack();
    // The hand turning the wheel is at the pointer: the row now under it is hovered.
    pointerMoved(e->position().toPoint(), e->globalPosition().toPoint());
    rehitTest(true);
}

} // namespace varno::kit
