#include "ui/doc/CaretFollow.h"

#include "ui/parts/PopoverChrome.h"
#include "ui/text/MemoEditor.h"
#include "ui/text/MemoTextView.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace varno::doc {

namespace {
// Room kept between the caret and the floating bar, and above the caret at the top.
constexpr int kCaretMargin = 8;
} // namespace

CaretFollow::CaretFollow(QWidget *panel, QScrollArea *scroll, std::function<text::MemoTextView *()> memo,
                         std::function<QWidget *()> bar)
    : QObject(panel), m_panel(panel), m_scroll(scroll), m_memo(std::move(memo)), m_bar(std::move(bar))
{
}

void CaretFollow::soon()
{
    if (m_queued)
        return;
    m_queued = true;
    QTimer::singleShot(0, this, [this] {
        m_queued = false;
        now();
    });
}

int CaretFollow::barTop() const
{
    QWidget *bar = m_bar ? m_bar() : nullptr;
    const int bottom = m_panel->height();
    if (!bar || !bar->isVisible())
        return bottom;
    int top = bottom;
    for (const text::FloatPill *pill : bar->findChildren<text::FloatPill *>())
        if (pill->isVisibleTo(bar))
            top = qMin(top, pill->mapTo(m_panel, pill->pillRect().topLeft().toPoint()).y());
    if (const auto *pill = qobject_cast<const text::FloatPill *>(bar))
        top = qMin(top, pill->mapTo(m_panel, pill->pillRect().topLeft().toPoint()).y());
    // A card in the bar, or the bar itself (a notice whose words wrap), covers from the top of
    // what it draws.
    for (const parts::PopoverFrame *card : bar->findChildren<parts::PopoverFrame *>())
        if (card->isVisibleTo(bar))
            top = qMin(top, card->mapTo(m_panel, card->cardRect().topLeft()).y());
    if (const auto *card = qobject_cast<const parts::PopoverFrame *>(bar))
        top = qMin(top, card->mapTo(m_panel, card->cardRect().topLeft()).y());
    return top == bottom ? bar->mapTo(m_panel, QPoint(0, 0)).y() : top;
}

void CaretFollow::now()
{
    text::MemoTextView *view = m_memo ? m_memo() : nullptr;
    if (!view || !m_scroll || !m_scroll->widget() || !m_panel->isVisible() || !view->firstResponder())
        return;
    // The memo's new height goes up the column and into the scroll area first (one hop each).
    for (int i = 0; i < 4; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QRect caret = view->cursorRect();
    const int top = view->viewport()->mapTo(m_scroll->widget(), caret.topLeft()).y();
    const int bottom = top + caret.height();
    QScrollBar *sb = m_scroll->verticalScrollBar();
    // Below the caret the floating bar covers the panel from its top down.
    const int scrollTop = m_scroll->mapTo(m_panel, QPoint(0, 0)).y();
    const int room = qMin(m_scroll->viewport()->height(), barTop() - scrollTop);
    const int visibleH = qMax(caret.height(), room - kCaretMargin);
    int v = sb->value();
    if (top - kCaretMargin < v)
        v = top - kCaretMargin;
    else if (bottom > v + visibleH)
        v = bottom - visibleH;
    sb->setValue(qBound(sb->minimum(), v, sb->maximum()));
}

} // namespace varno::doc
