#include "ui/kit/OutsideClick.h"

#include "ui/kit/OverlayLayer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPointer>
#include <QVariant>
#include <QTimer>

namespace varno::kit {

namespace {

constexpr const char *kPressMargins = "varnoPressMargins";

// Hands the presses and wheel turns on an item's margin or beside its drawn shape (or, `whole`,
// every press and wheel turn on the item itself), and the moves and release that follow them, to
// the widget under the item; the hand passing there hovers that widget.
class MarginPresses : public QObject
{
public:
    explicit MarginPresses(QWidget *item, bool whole = false) : QObject(item), m_item(item), m_whole(whole)
    {
        item->installEventFilter(this);
    }
    std::function<bool(QPoint)> shape; // where the item takes presses; unset: its press rectangle

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o != m_item)
            return false;
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto *me = static_cast<QMouseEvent *>(e);
            m_target = nullptr;
            if (!m_whole && takes(me->position().toPoint()))
                return false;
            if (m_whole && !onItself(me->position().toPoint()))
                return false;
            QWidget *under = beneath(me->globalPosition().toPoint());
            if (!under)
                return false;
            m_target = under;
            forward(me);
            return true;
        }
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease: {
            auto *me = static_cast<QMouseEvent *>(e);
            if (!m_target)
                return hover(me);
            forward(me);
            if (e->type() == QEvent::MouseButtonRelease && me->buttons() == Qt::NoButton)
                m_target = nullptr;
            return true;
        }
        case QEvent::Wheel: {
            // A layer scrolls nothing of its own, nor a button's shadow: the list under it scrolls.
            auto *we = static_cast<QWheelEvent *>(e);
            if (m_whole ? !onItself(we->position().toPoint()) : takes(we->position().toPoint()))
                return false;
            QWidget *under = beneath(we->globalPosition().toPoint());
            if (!under)
                return false;
            const QPointF global = we->globalPosition();
            QWheelEvent copy(under->mapFromGlobal(global), global, we->pixelDelta(), we->angleDelta(), we->buttons(),
                             we->modifiers(), we->phase(), we->inverted(), we->source(), we->pointingDevice());
            copy.setTimestamp(we->timestamp());
            QApplication::sendEvent(under, &copy);
            return true;
        }
        default:
            return false;
        }
    }

public:
    // Whether a press at `global` that reaches the item itself goes on to what lies under it;
    // then that widget, else null.
    QWidget *passesTo(QPoint global) const
    {
        const QPoint local = m_item->mapFromGlobal(global);
        if (m_whole ? !onItself(local) : takes(local))
            return nullptr;
        return beneath(global);
    }

private:
    bool takes(QPoint local) const { return shape ? shape(local) : pressRect(m_item).contains(local); }

    // A move of the hand beside the shape over another widget (a row under a button's shadow).
    bool hover(QMouseEvent *me)
    {
        if (m_whole || me->type() != QEvent::MouseMove || me->buttons() != Qt::NoButton
            || takes(me->position().toPoint()))
            return false;
        QWidget *under = beneath(me->globalPosition().toPoint());
        if (!under || under->isAncestorOf(m_item))
            return false;
        m_target = under;
        forward(me);
        m_target = nullptr;
        return true;
    }

    // Whether an event at `local` was aimed at the item, not passed up from a child of it that
    // left it unaccepted (a popover's plain area, a list at its end): only those go beneath.
    bool onItself(QPoint local) const { return m_item->childAt(local) == nullptr; }

    // The widget of the item's window at `global` were the item not there (nor the overlay layer
    // holding it, where nothing else of the layer lies there).
    QWidget *beneath(QPoint global) const
    {
        QWidget *top = m_item->window();
        if (top == m_item)
            return nullptr;
        QList<QWidget *> passed{m_item};
        QWidget *hit = nullptr;
        for (int i = 0; i < 4; ++i) {
            for (QWidget *w : passed)
                w->setAttribute(Qt::WA_TransparentForMouseEvents, true);
            hit = top->childAt(top->mapFromGlobal(global));
            for (QWidget *w : passed)
                w->setAttribute(Qt::WA_TransparentForMouseEvents, false);
            if (hit && qobject_cast<OverlayLayer *>(hit) && !passed.contains(hit))
                passed << hit;
            else
                break;
        }
        if (!hit)
            hit = top;
        return qobject_cast<OverlayLayer *>(hit) ? nullptr : hit;
    }

    void forward(QMouseEvent *me)
    {
        QWidget *to = m_target;
        const QPointF global = me->globalPosition();
        QMouseEvent copy(me->type(), to->mapFromGlobal(global), to->window()->mapFromGlobal(global), global,
                         me->button(), me->buttons(), me->modifiers(), me->pointingDevice());
        copy.setTimestamp(me->timestamp());
        QApplication::sendEvent(to, &copy);
    }

    QWidget *m_item;
    bool m_whole;
    QPointer<QWidget> m_target;
};

} // namespace

void setPressMargins(QWidget *item, QMargins margins)
{
    if (!item)
        return;
    const bool had = item->property(kPressMargins).isValid();
    item->setProperty(kPressMargins, QVariant::fromValue(margins));
    if (!had)
        new MarginPresses(item);
}

void setPressShape(QWidget *item, std::function<bool(QPoint)> drawn)
{
    if (item)
        (new MarginPresses(item))->shape = std::move(drawn);
}

void passPressesBeneath(QWidget *w)
{
    if (w)
        new MarginPresses(w, true);
}

QWidget *pressReceiverAt(QPoint global)
{
    QWidget *hit = QApplication::widgetAt(global);
    // A few hops at most: a popover's margin over a layer over the pane.
    for (int hop = 0; hit && hop < 4; ++hop) {
        QWidget *under = nullptr;
        for (QObject *child : hit->children())
            if (auto *m = dynamic_cast<MarginPresses *>(child); m && (under = m->passesTo(global)))
                break;
        if (!under)
            return hit;
        hit = under;
    }
    return hit;
}

QRect pressRect(const QWidget *item)
{
    return item->rect().marginsRemoved(pressMargins(item));
}

QMargins pressMargins(const QWidget *item)
{
    const QVariant m = item->property(kPressMargins);
    return m.isValid() ? m.value<QMargins>() : QMargins();
}

DismissOnOutsideClick::DismissOnOutsideClick(QWidget *content, std::function<void()> onDismiss)
    : QObject(content), m_content(content), m_onDismiss(std::move(onDismiss))
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    now = [] { return clock.elapsed(); };
    content->installEventFilter(this);
    if (content->isVisible())
        install();
}

DismissOnOutsideClick::~DismissOnOutsideClick()
{
    remove();
}

void DismissOnOutsideClick::install()
{
    remove(); // exactly one filter, however often the content shows
    m_shownAt = now();
    qApp->installEventFilter(this);
    m_monitoring = true;
}

void DismissOnOutsideClick::remove()
{
    if (!m_monitoring)
        return;
    qApp->removeEventFilter(this);
    m_monitoring = false;
}

bool DismissOnOutsideClick::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_content) {
        if (e->type() == QEvent::Show)
            install();
        else if (e->type() == QEvent::Hide)
            remove();
        return false;
    }
    if (m_monitoring && e->type() == QEvent::MouseButtonRelease && o->isWidgetType()) {
        auto *me = static_cast<QMouseEvent *>(e);
        if (me->button() != Qt::LeftButton && me->button() != Qt::RightButton)
            return false;
        // A release reaches several receivers (the widget, then its parents), and after a drag
        // it goes to the widget where the press began, wherever the pointer is: judge it once,
        // at the first receiver, by where the pointer is.
        const QPoint g = me->globalPosition().toPoint();
        if (me->timestamp() == m_lastStamp && g == m_lastPos)
            return false;
        m_lastStamp = me->timestamp();
        m_lastPos = g;
        if (m_content && m_content->isVisible() && pressRect(m_content).contains(m_content->mapFromGlobal(g)))
            return false;
        for (const auto &ig : m_ignored)
            if (ig && ig->isVisible() && ig->rect().contains(ig->mapFromGlobal(g)))
                return false;
        if (now() - m_shownAt <= graceMs)
            return false; // the click that opened it, or one right after
        QPointer<DismissOnOutsideClick> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->m_onDismiss)
                self->m_onDismiss();
        });
    }
    return false; // the click goes on to its target
}

} // namespace varno::kit
