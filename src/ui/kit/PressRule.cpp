#include "ui/kit/PressRule.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>

namespace varno::kit {

namespace {

struct Press {
    bool known = false;
    ulong time = 0;
    QPoint at;
};

// Where the pointer last moved and what was under it then, and the last two presses, seen at
// the windows (every press and move the app gets) and at guarded controls (a press sent straight
// to a widget, as a test does).
class PointerHistory : public QObject
{
public:
    static PointerHistory &get()
    {
        static QPointer<PointerHistory> one;
        if (!one) {
            one = new PointerHistory(qApp);
            qApp->installEventFilter(one);
        }
        return *one;
    }

    void forget()
    {
        m_known = false;
        m_under = nullptr;
        m_prev = m_cur = Press{};
    }

    // Whether a press (not a double click) on `control` at `at` may act.
    bool allows(QWidget *control, const QMouseEvent *e)
    {
        const QPoint at = e->globalPosition().toPoint();
        const bool seenAtWindow = m_cur.known && m_cur.time == e->timestamp() && m_cur.at == at;
        if (!seenAtWindow) {
            // Sent straight to the control (as a test does), not by the window system: there is
            // no pointer to have stood still, only the timing of a double click.
            note(e->timestamp(), at);
            m_known = true;
            m_pos = at;
            m_under = control;
            return !(m_prev.known && secondOfDouble(m_prev, m_cur));
        }
        if (m_prev.known && secondOfDouble(m_prev, m_cur))
            return false;
        QWidget *under = m_under.data();
        return under && (under == control || control->isAncestorOf(under));
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() != QEvent::MouseMove && e->type() != QEvent::MouseButtonPress)
            return false;
        auto *window = qobject_cast<QWindow *>(o);
        if (!window)
            return false;
        const auto *me = static_cast<QMouseEvent *>(e);
        const QPoint at = me->globalPosition().toPoint();
        if (e->type() == QEvent::MouseButtonPress)
            note(me->timestamp(), at);
        if (!m_known || at != m_pos) {
            m_known = true;
            m_pos = at;
            m_under = widgetAt(window, me->position().toPoint());
        }
        return false;
    }

private:
    using QObject::QObject;

    void note(ulong time, QPoint at)
    {
        m_prev = m_cur;
        m_cur = Press{true, time, at};
    }

    static bool secondOfDouble(const Press &first, const Press &second)
    {
        const QStyleHints *hints = QGuiApplication::styleHints();
        const ulong gap = second.time - first.time;
        return second.time >= first.time && gap < ulong(hints->mouseDoubleClickInterval())
               && (second.at - first.at).manhattanLength() <= hints->mouseDoubleClickDistance();
    }

    static QWidget *widgetAt(QWindow *window, QPoint local)
    {
        const auto tops = QApplication::topLevelWidgets();
        for (QWidget *top : tops) {
            if (top->windowHandle() != window)
                continue;
            QWidget *child = top->childAt(local);
            return child ? child : top;
        }
        return nullptr;
    }

    bool m_known = false;
    QPoint m_pos;
    QPointer<QWidget> m_under;
    Press m_prev, m_cur;
};

class PressFilter : public QObject
{
public:
    PressFilter(QWidget *control, Presses mode) : QObject(control), m_control(control), m_mode(mode)
    {
        PointerHistory::get();
        control->installEventFilter(this);
    }
    void setMode(Presses mode) { m_mode = mode; }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o != m_control || m_mode == Presses::Every)
            return false;
        switch (e->type()) {
        case QEvent::MouseButtonPress: {
            const auto *me = static_cast<QMouseEvent *>(e);
            if (me->button() != Qt::LeftButton)
                return false;
            m_refused = !PointerHistory::get().allows(m_control, me);
            return m_refused;
        }
        case QEvent::MouseButtonDblClick:
            // The second press of a double click: never an action of its own.
            if (static_cast<QMouseEvent *>(e)->button() != Qt::LeftButton)
                return false;
            m_refused = true;
            return true;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton && m_refused) {
                m_refused = false;
                return true;
            }
            return false;
        default:
            return false;
        }
    }

private:
    QWidget *m_control;
    Presses m_mode;
    bool m_refused = false;
};

} // namespace

void guardPresses(QWidget *control, Presses mode)
{
    for (QObject *child : control->children()) {
        if (auto *f = dynamic_cast<PressFilter *>(child)) {
            f->setMode(mode);
            return;
        }
    }
    new PressFilter(control, mode);
}

void forgetPointer()
{
    PointerHistory::get().forget();
}

} // namespace varno::kit
