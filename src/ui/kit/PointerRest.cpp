#include "ui/kit/PointerRest.h"

#include <QApplication>
#include <QCursor>
#include <QHash>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>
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

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::Enter:
            if (qobject_cast<QWindow *>(o)) {
                seen = true;
                last = static_cast<QSinglePointEvent *>(e)->globalPosition().toPoint();
            }
            break;
        default:
            break;
        }
        switch (e->type()) {
        case QEvent::MouseMove:
            if (qobject_cast<QWindow *>(o)) {
                const QPoint at = static_cast<QMouseEvent *>(e)->globalPosition().toPoint();
                if (!m_known || at != m_at)
                    note(at);
            }
            return false;
        case QEvent::Wheel:
            // The hand turned the wheel there: what the turn scrolls under it is what it sees.
            if (qobject_cast<QWindow *>(o)) {
                const QPoint at = static_cast<QWheelEvent *>(e)->globalPosition().toPoint();
                QTimer::singleShot(0, this, [this, at] { note(at); });
            }
            return false;
        case QEvent::Enter:
            // A list that came up under a resting pointer: what it shows there is what the
            // person sees under the pointer.
            if (auto *w = qobject_cast<QWidget *>(o); w && tags().contains(w) && m_viewport != w && m_known)
                note(m_at);
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (qobject_cast<QWindow *>(o)) {
                const auto *me = static_cast<QMouseEvent *>(e);
                const QPoint at = me->globalPosition().toPoint();
                if (e->type() == QEvent::MouseButtonDblClick)
                    return m_held.testFlag(me->button());
                if (!m_known || at != m_at) {
                    note(at);
                    return false;
                }
                if (!moved(at))
                    return false;
                m_held.setFlag(me->button());
                ++refused;
                qCDebug(lcRest).nospace() << "a press at " << at.x() << "," << at.y()
                                          << " on what slid under the resting pointer acts on nothing";
                return true;
            }
            return false;
        case QEvent::MouseButtonRelease:
            if (qobject_cast<QWindow *>(o)) {
                const auto *me = static_cast<QMouseEvent *>(e);
                if (m_held.testFlag(me->button())) {
                    m_held.setFlag(me->button(), false);
                    return true;
                }
            }
            return false;
        default:
            return false;
        }
    }

private:
    using QObject::QObject;

    // The hand put the pointer at `at`: what lies there is what it aims at.
    void note(QPoint at)
    {
        m_known = true;
        m_at = at;
        m_viewport = nullptr;
        m_widget = nullptr;
        m_key.clear();
        QWidget *w = QApplication::widgetAt(at);
        RestTag *tag = nullptr;
        QWidget *port = viewportOf(w, &tag);
        if (!port)
            return;
        m_viewport = port;
        m_widget = w;
        m_widgetRect = QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
        m_name = tag->watched.by == RestBy::Widgets ? restName(w, port) : QString();
        if (tag->watched.by == RestBy::Rows && tag->watched.under)
            m_key = tag->watched.under(port->mapFromGlobal(at));
    }

    // Whether what lies under the resting pointer at `at` is not what lay there when the hand
    // put it there.
    bool moved(QPoint at) const
    {
        if (!m_viewport)
            return false;
        QWidget *w = QApplication::widgetAt(at);
        RestTag *tag = nullptr;
        QWidget *port = viewportOf(w, &tag);
        if (port != m_viewport)
            return false; // another area (a popover) came over it: its own press
        if (tag->watched.by == RestBy::Rows)
            return tag->watched.under && tag->watched.under(port->mapFromGlobal(at)) != m_key;
        // The aimed control (or one rebuilt under its name) stands elsewhere now: it slid away.
        QWidget *aimed = m_widget ? m_widget.data() : findRestName(port, m_name);
        if (!aimed || !aimed->isVisible() || w == aimed || aimed->isAncestorOf(w))
            return false;
        const QRect now(aimed->mapToGlobal(QPoint(0, 0)), aimed->size());
        return now != m_widgetRect && !now.contains(at);
    }

    bool m_known = false;
    QPoint m_at;
    QPointer<QWidget> m_viewport;
    QPointer<QWidget> m_widget;
    QRect m_widgetRect;
    QString m_key;
    QString m_name; // the aimed widget's, should it be rebuilt
    Qt::MouseButtons m_held;
};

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

} // namespace varno::kit
