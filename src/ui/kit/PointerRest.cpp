#include "ui/kit/PointerRest.h"

#include "ui/kit/OutsideClick.h"
#include "ui/kit/RestRecord.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QHash>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

namespace varno::kit {

namespace {

Q_LOGGING_CATEGORY(lcRest, "varno.press", QtInfoMsg)

struct Watched {
    RestBy by;
    std::function<QString(const QPoint &)> under;
};

// Removes its viewport from the rule when the viewport goes.
class RestTag : public QObject
{
public:
    RestTag(QWidget *viewport, Watched w);
    ~RestTag() override;
    Watched watched;

private:
    QWidget *m_viewport;
};

QHash<const QWidget *, RestTag *> &tags()
{
    static QHash<const QWidget *, RestTag *> all;
    return all;
}

RestTag::RestTag(QWidget *viewport, Watched w) : QObject(viewport), watched(std::move(w)), m_viewport(viewport)
{
    tags().insert(viewport, this);
}

RestTag::~RestTag()
{
    if (tags().value(m_viewport) == this)
        tags().remove(m_viewport);
}

// The watched viewport a widget lies in, or null.
QWidget *viewportOf(QWidget *w, RestTag **tag)
{
    for (; w; w = w->parentWidget()) {
        if (RestTag *t = tags().value(w)) {
            *tag = t;
            return w;
        }
        if (w->isWindow())
            break;
    }
    return nullptr;
}

// The monotonic clock, in ms.
qint64 steadyMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

std::function<qint64()> &restClock()
{
    static std::function<qint64()> clock;
    return clock;
}

// How long after the hand put the pointer somewhere what shows there still comes of its arrival.
constexpr qint64 kArrivalMs = 100;
// How long after the hand's own act (a press that went through, a wheel notch, a key) what
// changes under the pointer comes of that act: a switch's new state, a count, the rows its wheel
// or keys scrolled there. The person's own doing is no change against them.
constexpr qint64 kHandMs = 400;

qint64 nowMs()
{
    return restClock() ? restClock()() : steadyMs();
}

// The item names a control and its parents carry (see kRestSubject), up to `root`: empty when none.
QString subjectsOf(const QWidget *w, const QWidget *root)
{
    QString subjects;
    for (; w && w != root; w = w->parentWidget()) {
        const QVariant v = w->property(kRestSubject);
        if (v.isValid())
            subjects += v.toString() + QLatin1Char('#');
        if (w->isWindow())
            break;
    }
    return subjects;
}

// What a press at `at` would act on, told apart from anything else that could lie there: a
// list's row by its name; another control by its name, its item's and (without an item) its
// place, so a control of the same name that slid there is another one.
QString subjectAt(QPoint at)
{
    // What the press would reach: a popover's shadow over the toggle that opened it is not there.
    QWidget *w = pressReceiverAt(at);
    if (!w)
        return {};
    QWidget *window = w->window();
    QString subject = QString::number(quintptr(window), 16) + QLatin1Char(':');
    RestTag *tag = nullptr;
    if (QWidget *port = viewportOf(w, &tag); port && tag->watched.by == RestBy::Rows && tag->watched.under) {
        // A control hosted in a row is told apart within the row (a row keeps its name as it
        // moves; what the row shows is its own).
        return subject + QString::number(quintptr(port), 16) + QLatin1String(":row:")
               + tag->watched.under(port->mapFromGlobal(at)) + QLatin1Char(':') + restName(w, port)
               + subjectsOf(w, port);
    }
    subject += restName(w, window);
    const QString items = subjectsOf(w, window);
    if (!items.isEmpty())
        return subject + items;
    const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
    return subject + QStringLiteral("@%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

class PointerRest : public QObject
{
public:
    static PointerRest &get()
    {
        static QPointer<PointerRest> one;
        if (!one) {
            one = new PointerRest(qApp);
            qApp->installEventFilter(one);
        }
        return *one;
    }

    int refused = 0;
    bool seen = false;
    QPoint last; // where the window system last put the pointer

    // Nothing known of the pointer, as at the start (the count of refused presses stays).
    void forget()
    {
        seen = false;
        m_known = false;
        m_subject.clear();
        m_changed = false;
        m_pressedSinceAim = false;
        m_held = {};
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        const bool window = qobject_cast<QWindow *>(o) != nullptr;
        switch (e->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::Enter:
            if (window) {
                seen = true;
                last = static_cast<QSinglePointEvent *>(e)->globalPosition().toPoint();
            }
            break;
        default:
            break;
        }
        switch (e->type()) {
        case QEvent::MouseMove:
        case QEvent::Enter:
        case QEvent::Wheel:
            // The hand put the pointer there: what lies there is what it aims at. (A window that
            // came up under a resting pointer enters it where it was: that is a change.)
            if (window) {
                const QPoint at = static_cast<QSinglePointEvent *>(e)->globalPosition().toPoint();
                if (!m_known || at != m_at)
                    aim(at);
                if (e->type() == QEvent::Wheel)
                    handActed();
            }
            return false;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
            // The person's own keys: what they scroll or change under the pointer is theirs.
            if (window || o->isWidgetType())
                handActed();
            return false;
        case QEvent::UpdateRequest:
            // Something of ours is drawn anew: what lies under the resting pointer may have changed.
            if (window || (o->isWidgetType() && static_cast<QWidget *>(o)->isWindow()))
                lookSoon();
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (window) {
                const auto *me = static_cast<QMouseEvent *>(e);
                const QPoint at = me->globalPosition().toPoint();
                if (e->type() == QEvent::MouseButtonDblClick)
                    return m_held.testFlag(me->button());
                if (!m_known || at != m_at) {
                    aim(at);
                    return false;
                }
                const char *why = nullptr;
                const bool look = this->look();
                m_pressedSinceAim = true;
                // (Changes seen just now are the hand's only while its act is that recent.)
                if (look)
                    why = "what lies under the resting pointer changed as it was pressed";
                else if (m_changed && nowMs() - m_changedAt < kRestSettleMs)
                    why = "what lies under the resting pointer changed a moment ago";
                if (!why) {
                    handActed(at);
                    return false;
                }
                m_held.setFlag(me->button());
                ++refused;
                qCDebug(lcRest).nospace() << "a press at " << at.x() << "," << at.y() << " acts on nothing: " << why;
                return true;
            }
            return false;
        case QEvent::MouseButtonRelease:
            if (window) {
                const auto *me = static_cast<QMouseEvent *>(e);
                if (m_held.testFlag(me->button())) {
                    m_held.setFlag(me->button(), false);
                    return true;
                }
                // A click acts on its release: what it changes on that control comes of the hand.
                handActed(static_cast<QMouseEvent *>(e)->globalPosition().toPoint());
            }
            return false;
        default:
            return false;
        }
    }

private:
    using QObject::QObject;

    // The hand put the pointer at `at`: what lies there is what it aims at, shown long enough.
    void aim(QPoint at)
    {
        m_known = true;
        m_at = at;
        m_subject = subjectAt(at);
        m_changed = false;
        m_aimedAt = nowMs();
        m_pressedSinceAim = false;
    }

    // The person turned the wheel or typed: what that scrolls or changes under the pointer is theirs.
    void handActed()
    {
        m_handAt = nowMs();
        m_handActed = true;
        m_handControl.clear();
    }
    // The person pressed a control: what that changes on the same control (a switch's state, a
    // count) is theirs; another control or row that slides under the pointer after it is not.
    void handActed(QPoint at)
    {
        m_handAt = nowMs();
        m_handActed = true;
        m_handControl = controlAt(at);
    }
    // The control a press at `at` reaches, a list's row told apart by its key; without its state.
    static QString controlAt(QPoint at)
    {
        QWidget *w = pressReceiverAt(at);
        if (!w)
            return QStringLiteral("-");
        QString control = QString::number(quintptr(w), 16);
        RestTag *tag = nullptr;
        if (QWidget *port = viewportOf(w, &tag); port && tag->watched.by == RestBy::Rows && tag->watched.under)
            control += QLatin1String(":row:") + tag->watched.under(port->mapFromGlobal(at));
        return control;
    }

    // Reads what lies under the resting pointer again; true (and the time noted) when it changed.
    bool look()
    {
        if (!m_known)
            return false;
        QString now = subjectAt(m_at);
        if (now == m_subject)
            return false;
        m_subject = std::move(now);
        // What the hand's arrival shows there (a row's hover controls) is part of what it moved onto.
        if (!m_pressedSinceAim && nowMs() - m_aimedAt < kArrivalMs)
            return false;
        // What the hand's own act shows there is the hand's (a switch's state, a count, a scroll).
        if (m_handActed && nowMs() - m_handAt < kHandMs && (m_handControl.isEmpty() || m_handControl == controlAt(m_at)))
            return false;
        m_changed = true;
        m_changedAt = nowMs();
        return true;
    }

    // Once what was asked for is drawn (and laid out).
    void lookSoon()
    {
        if (m_looking || !m_known)
            return;
        m_looking = true;
        QTimer::singleShot(0, this, [this] {
            m_looking = false;
            look();
        });
    }

    bool m_known = false;
    QPoint m_at;        // where the hand last put the pointer
    QString m_subject;  // what lay under it when last read
    bool m_changed = false;
    qint64 m_changedAt = 0;
    qint64 m_aimedAt = 0;
    bool m_pressedSinceAim = false;
    bool m_handActed = false;
    qint64 m_handAt = 0;
    QString m_handControl; // the control the hand's press acted on; empty for its wheel and keys
    bool m_looking = false;
    Qt::MouseButtons m_held;
};

// Every press of the application is under the rule from its start, in a list or not.
void startRule()
{
    PointerRest::get();
}
Q_COREAPP_STARTUP_FUNCTION(startRule)

} // namespace

void watchRest(QWidget *viewport, RestBy by, std::function<QString(const QPoint &)> under)
{
    PointerRest::get();
    if (RestTag *old = tags().value(viewport))
        delete old;
    new RestTag(viewport, Watched{by, std::move(under)});
}

QString restName(const QWidget *w, const QWidget *root)
{
    QString name;
    for (; w && w != root; w = w->parentWidget()) {
        name += QLatin1String(w->metaObject()->className()) + QLatin1Char('|') + w->objectName() + QLatin1Char('|')
                + w->accessibleName() + QLatin1Char('|') + w->accessibleDescription() + QLatin1Char('/');
        if (w->isWindow())
            break;
    }
    return name;
}

QWidget *findRestName(QWidget *root, const QString &name)
{
    if (!root || name.isEmpty())
        return nullptr;
    // A name two widgets share names neither.
    QWidget *found = nullptr;
    const QList<QWidget *> all = root->findChildren<QWidget *>();
    for (QWidget *w : all) {
        if (!w->isVisible() || restName(w, root) != name)
            continue;
        if (found)
            return nullptr;
        found = w;
    }
    return found;
}

QPoint lastPointer()
{
    const PointerRest &r = PointerRest::get();
    return r.seen ? r.last : QCursor::pos();
}

int restRefusedPresses()
{
    return PointerRest::get().refused;
}

void setRestClock(std::function<qint64()> clock)
{
    restClock() = std::move(clock);
    // Times noted on the old clock mean nothing on the new one.
    PointerRest::get().forget();
}

void forgetRest()
{
    PointerRest::get().forget();
}

} // namespace varno::kit
