#include "ui/kit/PressRule.h"
#include "ui/kit/PressHeld.h"
#include "ui/kit/KeysRest.h"
#include "ui/kit/RestRecord.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleHints>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <utility>
#include <vector>

namespace varno::kit {

namespace {

// Off unless asked for (QT_LOGGING_RULES="varno.press.debug=true"): one line per refused press,
// for "my click did nothing" and for a journey to know its second press was handled.
Q_LOGGING_CATEGORY(lcPress, "varno.press", QtInfoMsg)

struct Press {
    bool known = false;
    bool counted = false; // refused, and counted as such
    ulong time = 0;
    QPoint at;
};

// The last two presses, seen at the windows (every press the window system gives the app) and
// at guarded controls (a press sent straight to a widget, as a test does).
class PressHistory : public QObject
{
public:
    static PressHistory &get()
    {
        static QPointer<PressHistory> one;
        if (!one) {
            one = new PressHistory(qApp);
            qApp->installEventFilter(one);
        }
        return *one;
    }

    void forget() { m_prev = m_cur = Press{}; }

    // Whether a press may act; a double click's own event never does.
    bool acts(const QMouseEvent *e)
    {
        const QPoint at = e->globalPosition().toPoint();
        // Sent straight to the control, not by the window system: noted here instead.
        if (!(m_cur.known && m_cur.time == e->timestamp() && m_cur.at == at))
            note(e->timestamp(), at);
        if (e->type() != QEvent::MouseButtonDblClick && !(m_prev.known && sameGesture(m_prev, m_cur)))
            return true;
        // Counted once, however many of the press's receivers ask.
        if (!m_cur.counted) {
            m_cur.counted = true;
            ++refused;
            qCDebug(lcPress).nospace() << "refused press " << refused << " at " << at.x() << "," << at.y();
        }
        return false;
    }

    int refused = 0;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::MouseButtonPress && qobject_cast<QWindow *>(o)) {
            const auto *me = static_cast<QMouseEvent *>(e);
            note(me->timestamp(), me->globalPosition().toPoint());
            if (me->button() == Qt::LeftButton)
                held = QApplication::widgetAt(me->globalPosition().toPoint());
        } else if (e->type() == QEvent::MouseButtonRelease && qobject_cast<QWindow *>(o)
                   && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
            held.clear();
            // After the release has reached its control: its click comes first.
            for (auto &[context, then] : std::exchange(waiting, {}))
                if (context)
                    QTimer::singleShot(0, context.data(), std::move(then));
        }
        return false;
    }

public:
    QPointer<QWidget> held; // where the held left press began
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> waiting;

private:
    using QObject::QObject;

    void note(ulong time, QPoint at)
    {
        m_prev = m_cur;
        m_cur = Press{true, false, time, at};
    }

    static bool sameGesture(const Press &first, const Press &second)
    {
        const QStyleHints *hints = QGuiApplication::styleHints();
        const ulong gap = second.time - first.time;
        return second.time >= first.time && gap < ulong(hints->mouseDoubleClickInterval())
               && (second.at - first.at).manhattanLength() <= hints->mouseDoubleClickDistance();
    }

    Press m_prev, m_cur;
};

class PressFilter : public QObject
{
public:
    PressFilter(QWidget *control, Presses mode) : QObject(control), m_control(control), m_mode(mode)
    {
        PressHistory::get();
        control->installEventFilter(this);
    }
    void setMode(Presses mode) { m_mode = mode; }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o != m_control || m_mode == Presses::Every)
            return false;
        switch (e->type()) {
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent *>(e)->button() != Qt::LeftButton)
                return false;
            m_refused = !PressHistory::get().acts(static_cast<QMouseEvent *>(e));
            return m_refused;
        case QEvent::MouseButtonDblClick:
            // The second press of a double click: never an action of its own.
            if (static_cast<QMouseEvent *>(e)->button() != Qt::LeftButton)
                return false;
            PressHistory::get().acts(static_cast<QMouseEvent *>(e));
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

bool pressActs(const QMouseEvent *press)
{
    return PressHistory::get().acts(press);
}

void watchPresses()
{
    PressHistory::get();
}

bool pressHeldIn(const QWidget *area)
{
    const QWidget *on = PressHistory::get().held;
    return area && on && (on == area || area->isAncestorOf(on))
           && (QGuiApplication::mouseButtons() & Qt::LeftButton);
}

void afterRelease(QObject *context, std::function<void()> then)
{
    PressHistory &h = PressHistory::get();
    if (!h.held || !(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        h.held.clear();
        then();
        return;
    }
    h.waiting.emplace_back(context, std::move(then));
}

void keepKeysOnWindow(QWidget *window)
{
    // Qt gives an activated window without a focus widget to the first part that takes Tab.
    if (window && window->isWindow() && !window->focusWidget())
        window->setFocus(Qt::ActiveWindowFocusReason);
}

void takesNoKeys(QWidget *area)
{
    area->setFocusPolicy(Qt::NoFocus);
}

int refusedPresses()
{
    return PressHistory::get().refused;
}

void forgetPointer()
{
    PressHistory::get().forget();
    forgetRest();
}

} // namespace varno::kit
