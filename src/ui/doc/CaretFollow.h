#pragma once
// A panel's column scrolls so the memo's caret stays in sight above what floats over the
// panel's lower end (the format pill, the footer): as the person types, moves the caret, pastes,
// or a change is merged in. The personal and the team card panels both use it.
#include <QObject>
#include <QPointer>
#include <functional>

class QScrollArea;
class QWidget;

namespace varno::text {
class MemoTextView;
}

namespace varno::doc {

class CaretFollow : public QObject
{
    Q_OBJECT
public:
    // `scroll` holds the memo in its widget; `memo` gives the memo's view (none between items);
    // `bar` gives what floats over the panel's lower end (none: nothing does).
    CaretFollow(QWidget *panel, QScrollArea *scroll, std::function<text::MemoTextView *()> memo,
                std::function<QWidget *()> bar);
    // On the next turn, once the memo's new height has reached the column.
    void soon();
    void now();
    // The top of the floating pill drawn lowest in `bar`, in the panel; its shadow does not count.
    int barTop() const;

private:
    QWidget *m_panel;
    QPointer<QScrollArea> m_scroll;
    std::function<text::MemoTextView *()> m_memo;
    std::function<QWidget *()> m_bar;
    bool m_queued = false;
};

} // namespace varno::doc
