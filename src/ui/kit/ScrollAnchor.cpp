#include "ui/kit/ScrollAnchor.h"

#include "ui/kit/PointerRest.h"

#include <QApplication>
#include <QChildEvent>
#include <QCursor>
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariant>

#include <utility>

namespace varno::kit {

namespace {

class PressAnchor : public QObject
{
public:
    explicit PressAnchor(QScrollArea *area) : QObject(area), m_area(area), m_viewport(area->viewport())
    {
        adopt();
        watchRest(area->viewport(), RestBy::Widgets);
        area->installEventFilter(this);
        area->viewport()->installEventFilter(this);
        QScrollBar *sb = area->verticalScrollBar();
        // Synchronous: the range changes inside the layout pass that moved the control.
        connect(sb, &QScrollBar::rangeChanged, this, [this] { follow(); });
        m_value = sb->value();
        connect(sb, &QScrollBar::valueChanged, this, [this](int) { scrolled(); });
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o == m_area) {
            if (e->type() == QEvent::Hide)
                letGo(true);
            return false;
        }
        if (o == m_viewport) { // (the area may be half destroyed by now)
            // The content is set after its parent changes: taken up once that is done.
            if (e->type() == QEvent::ChildAdded)
                QMetaObject::invokeMethod(this, [this] { adopt(); }, Qt::QueuedConnection);
            // The pointer left: nothing under it to keep.
            if (e->type() == QEvent::Leave && m_resting)
                letGo(false);
            return false;
        }
        switch (e->type()) {
        case QEvent::ChildAdded:
            restOn(o, e);
            if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(e)->child()))
                watch(child);
            break;
        case QEvent::ChildRemoved:
        case QEvent::Hide:
        case QEvent::Show:
            restOn(o, e);
            if (m_resting && !m_control)
                followSoon();
            break;
        case QEvent::MouseButtonPress: {
            // A press the target leaves goes on to its parents: the first receiver is the control.
            const auto *me = static_cast<QMouseEvent *>(e);
            if (me->button() == Qt::LeftButton && !(m_control && me->timestamp() == m_pressTime)) {
                m_pressTime = me->timestamp();
                m_control = static_cast<QWidget *>(o);
                m_held = true;
                m_resting = false;
                m_pressed = true;
                m_pressAt = me->globalPosition().toPoint();
                m_restAt = m_pressAt;
                m_y = yOf(m_control);
            }
            break;
        }
        case QEvent::MouseMove: {
            // A drag is the person's own motion: whatever it reorders, the view stays where the
            // hand takes it.
            const auto *me = static_cast<QMouseEvent *>(e);
            if (pressed() && (me->buttons() & Qt::LeftButton)
                && (me->globalPosition().toPoint() - m_pressAt).manhattanLength() >= QApplication::startDragDistance())
                letGo(false);
            break;
        }
        case QEvent::MouseButtonRelease:
            m_pressed = false;
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            letGo(false);
            break;
        case QEvent::Enter:
            // The hand moved onto another control: the next change keeps that one.
            if (m_resting && lastPointer() != m_restAt)
                letGo(false);
            break;
        case QEvent::LayoutRequest:
            if (o == m_page)
                keepRoom();
            if (m_resting && !m_control)
                followSoon();
            break;
        case QEvent::Resize:
            restOn(o, e);
            if (m_control && (o == m_control || static_cast<QWidget *>(o)->isAncestorOf(m_control)))
                followSoon();
            break;
        case QEvent::Move:
            restOn(o, e);
            if (m_control && (o == m_control || static_cast<QWidget *>(o)->isAncestorOf(m_control)))
                followSoon();
            break;
        case QEvent::Wheel:
        case QEvent::KeyPress:
            letGo(false);
            break;
        default:
            break;
        }
        return false;
    }

private:
    // The area's content, taken up when it is set or replaced.
    void adopt()
    {
        QWidget *page = m_area->widget();
        if (!page || page == m_page)
            return;
        letGo(true);
        m_room = 0;
        m_page = page;
        m_baseBottom = page->layout() ? page->layout()->contentsMargins().bottom() : 0;
        watch(page);
    }

    void watch(QWidget *w)
    {
        w->installEventFilter(this);
        for (QWidget *child : w->findChildren<QWidget *>())
            child->installEventFilter(this);
    }

    // The left button is still down on the content (a drag's release never reaches it).
    bool pressed() const { return m_pressed && (QGuiApplication::mouseButtons() & Qt::LeftButton); }

    int yOf(const QWidget *w) const { return w->mapTo(m_area->viewport(), QPoint(0, 0)).y(); }

    // The content starts to change under a resting pointer (`e` on `o` is its first sign): what
    // lies under the pointer is kept where it is, as if pressed. Taken now, before the layout
    // moves it; a move already made (`e` itself) is counted back.
    void restOn(QObject *o, QEvent *e)
    {
        if (m_control || m_held || pressed() || !m_page || !m_area->isVisible() || !m_viewport->underMouse()
            || QGuiApplication::mouseButtons() != Qt::NoButton)
            return;
        const QPoint at = lastPointer();
        const QPoint p = m_page->mapFromGlobal(at);
        QPoint shift;
        QWidget *moved = nullptr;
        if (e->type() == QEvent::Move && o != m_page) {
            moved = static_cast<QWidget *>(o);
            const auto *me = static_cast<QMoveEvent *>(e);
            shift = me->pos() - me->oldPos();
        }
        QWidget *under = nullptr;
        if (moved && moved->isVisible()) {
            const QRect was(moved->mapTo(m_page, QPoint(0, 0)) - shift, moved->size());
            if (was.contains(p)) {
                under = moved->childAt(p - was.topLeft());
                if (!under)
                    under = moved;
            } else {
                shift = {};
            }
        }
        if (!under) {
            under = m_page->childAt(p);
            shift = {};
        }
        if (!under || under == m_page)
            return;
        m_control = under;
        m_name = restName(under, m_page);
        m_y = yOf(under) - shift.y();
        m_held = true;
        m_resting = true;
        m_restAt = at;
        followSoon();
    }

    // Before the pane lays its content out again: it is never made shorter than the view's
    // bottom, so what shrinks below the control leaves it (and the view) where they were.
    void keepRoom()
    {
        // The pressed control may be rebuilt by its press: the room is kept all the same.
        if (!m_held || !m_page || !m_page->layout())
            return;
        QLayout *l = m_page->layout();
        const int least = l->totalMinimumSize().height();
        const int natural = l->hasHeightForWidth() ? qMax(least, l->totalHeightForWidth(m_page->width())) : least;
        const int need = m_area->verticalScrollBar()->value() + m_area->viewport()->height();
        if (natural < need)
            setRoom(m_room + need - natural);
    }

    void followSoon()
    {
        if (m_queued)
            return;
        m_queued = true;
        QMetaObject::invokeMethod(this, [this] {
            m_queued = false;
            follow();
        }, Qt::QueuedConnection);
    }

    // The scroll takes the control back to where it was pressed.
    void follow()
    {
        // A list rebuilt under a resting pointer: the control made in its place keeps it.
        if (!m_control && m_resting)
            m_control = findRestName(m_page, m_name);
        if (!m_control || !m_control->isVisible() || !m_area->isVisible())
            return;
        const int moved = yOf(m_control) - m_y;
        if (moved == 0)
            return;
        QScrollBar *sb = m_area->verticalScrollBar();
        const int want = sb->value() + moved;
        if (want > sb->maximum()) {
            setRoom(m_room + want - sb->maximum()); // the range grows, and this runs again
            return;
        }
        m_adjusting = true;
        sb->setValue(qMax(0, want));
        m_adjusting = false;
    }

    // A scroll not made here: the person moves on (unless the range shrank under the value),
    // and room kept below the view goes back, the view itself staying.
    void scrolled()
    {
        QScrollBar *sb = m_area->verticalScrollBar();
        const int was = std::exchange(m_value, sb->value());
        if (m_adjusting)
            return;
        if (!(sb->value() == sb->maximum() && was > sb->maximum())) {
            m_control = nullptr;
            m_held = false;
            m_resting = false;
        }
        const int below = sb->maximum() - sb->value();
        if (m_room > 0 && below > 0)
            setRoom(m_room - qMin(m_room, below));
    }

    void letGo(bool hidden)
    {
        m_control = nullptr;
        m_held = false;
        m_resting = false;
        m_name.clear();
        if (hidden && m_room > 0 && m_page)
            setRoom(0);
    }

    void setRoom(int room)
    {
        QLayout *l = m_page ? m_page->layout() : nullptr;
        if (!l)
            return;
        m_room = room;
        QMargins m = l->contentsMargins();
        m.setBottom(m_baseBottom + room);
        l->setContentsMargins(m);
    }

    QScrollArea *m_area;
    QWidget *m_viewport;
    QPointer<QWidget> m_page;
    QPointer<QWidget> m_control;
    ulong m_pressTime = 0;
    int m_y = 0;
    int m_value = 0; // the scroll's value as last seen
    int m_room = 0;
    int m_baseBottom = 0;
    bool m_held = false; // a press not let go of (or a resting pointer), its control kept or not
    bool m_resting = false; // the control is the one under a resting pointer, not a pressed one
    bool m_pressed = false; // the left button is down on the content
    QPoint m_pressAt;
    QPoint m_restAt; // where the pointer was when its control was taken
    QString m_name;  // the resting control's name, should the content be rebuilt
    bool m_adjusting = false;
    bool m_queued = false;
};

} // namespace

void anchorPresses(QScrollArea *area)
{
    constexpr const char *kAnchored = "varnoPressAnchor";
    if (area->property(kAnchored).toBool())
        return;
    area->setProperty(kAnchored, true);
    new PressAnchor(area);
}

ScrollArea::ScrollArea(QWidget *parent) : QScrollArea(parent)
{
    anchorPresses(this);
}

} // namespace varno::kit
