#include "ui/kit/FieldKeyHold.h"

#include "ui/kit/Trace.h"

#include <QAction>
#include <QElapsedTimer>
#include <QApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

namespace varno::kit {

namespace {
// Accepts an input method and shows nothing: what is composed while the keys wait lands here.
class StandIn final : public QWidget
{
public:
    explicit StandIn(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("fieldKeyStandIn"));
        // The field that takes the keyboard from it lets the syllable open here go on there.
        setProperty(kHandsOnComposition, true);
        setAttribute(Qt::WA_InputMethodEnabled);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::ClickFocus);
        setGeometry(0, 0, 1, 1);
    }
    QVariant inputMethodQuery(Qt::InputMethodQuery q) const override
    {
        if (q == Qt::ImEnabled)
            return true;
        return QWidget::inputMethodQuery(q);
    }

protected:
    void inputMethodEvent(QInputMethodEvent *e) override { e->accept(); }
};

// Whether the control with the keyboard takes an input method: the keys read for it are then
// the method's whoever has the keyboard when they are handled.
bool focusTakesInputMethod()
{
    QObject *focus = QGuiApplication::focusObject();
    if (!focus)
        return false;
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(focus, &query);
    return query.value(Qt::ImEnabled).toBool();
}
} // namespace

FieldKeyHold &FieldKeyHold::shared()
{
    // Made with the application and gone with it: its filters go before the toolkit does.
    static QPointer<FieldKeyHold> one;
    if (!one)
        one = new FieldKeyHold(QCoreApplication::instance());
    return *one;
}

void holdKeysFor(QWidget *field)
{
    if (!field || !QCoreApplication::instance())
        return;
    FieldKeyHold &h = FieldKeyHold::shared();
    QWidget *window = field->window();
    QPointer<QWidget> it(field);
    auto isIt = [it](QWidget *w) { return it && w && (w == it || it->isAncestorOf(w)); };
    if (h.m_holding) {
        // The surface asked with its window first, or its opener's key was read before this:
        // the keys held so far are this field's.
        if (window == h.m_window && !h.m_isField) {
            h.m_isField = isIt;
            h.m_early = false;
            h.replayWhenReady();
        }
        return;
    }
    // A field that already has the keyboard, or one asked for in a window the person is not in
    // (no key of theirs is coming), holds nothing.
    if (!field->isVisible() || QApplication::activeWindow() != window || isIt(QApplication::focusWidget()))
        return;
    h.begin(window, isIt);
}

void fieldComing(QWidget *window)
{
    if (window && QCoreApplication::instance())
        FieldKeyHold::shared().begin(window, {});
}

void watchFieldOpener(QAction *opener, std::function<QWidget *()> window)
{
    if (QCoreApplication::instance())
        FieldKeyHold::shared().watchOpener(opener, std::move(window));
}

FieldKeyHold::FieldKeyHold(QObject *parent) : QObject(parent)
{
    m_longest.setSingleShot(true);
    connect(&m_longest, &QTimer::timeout, this, [this] {
        // Heard well past its time: the app was busy meanwhile and the field had no turn to come.
        // It gets one more second of its own.
        if (!m_heardLate && m_since.elapsed() > kLongestMs + kLateMs) {
            m_heardLate = true;
            m_longest.start(kLongestMs);
            return;
        }
        replay();
    });
}

FieldKeyHold::~FieldKeyHold()
{
    disconnect(m_focus);
    QCoreApplication *app = QCoreApplication::instance();
    if (m_filtering && app)
        app->removeEventFilter(this);
    if (m_native && app)
        app->removeNativeEventFilter(this);
}

void FieldKeyHold::settle()
{
    if (m_filtering && !m_holding && !m_openerAt) {
        m_filtering = false;
        qApp->removeEventFilter(this);
    }
}

bool FieldKeyHold::fieldHasKeyboard() const
{
    QWidget *focus = QApplication::focusWidget();
    return m_window && m_isField && focus && focus->window() == m_window && m_isField(focus);
}

void FieldKeyHold::begin(QWidget *window, std::function<bool(QWidget *)> isField, const void *owner)
{
    const bool carry = std::exchange(m_carry, false);
    if (m_holding) {
        // Asked for on the key the hold took the keyboard at, or a surface that named no field
        // yet: what came since is this field's.
        if (window == m_window && (m_early || !m_isField)) {
            if (m_early)
                trace("field hold: the field asked for on the key it was taken at");
            m_early = false;
            m_owner = owner;
            if (isField)
                m_isField = std::move(isField);
            replayWhenReady();
        }
        return;
    }
    if (!window || !window->windowHandle())
        return;
    m_window = window;
    m_handle = window->windowHandle();
    m_isField = std::move(isField);
    m_owner = owner;
    if (fieldHasKeyboard())
        return;
    m_carry = carry;
    hold(window);
    m_carry = false;
}

void FieldKeyHold::hold(QWidget *window)
{
    m_window = window;
    m_handle = window->windowHandle();
    m_holding = true;
    trace("field hold begin");
    // Asked first of the application's filters (the last installed is): the keys never reach
    // the window's shortcuts or its focused control while held.
    if (!std::exchange(m_filtering, true))
        qApp->installEventFilter(this);
    m_focus = connect(qApp, &QApplication::focusChanged, this, [this] { replayWhenReady(); });
    m_since.start();
    m_heardLate = false;
    m_longest.start(kLongestMs);
    takeInputMethod();
}

void FieldKeyHold::replayWhenReady()
{
    if (!fieldHasKeyboard())
        return;
    // After the focus change has run its course; keys coming meanwhile join the queue.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_holding && fieldHasKeyboard())
                replay();
        },
        Qt::QueuedConnection);
}

void FieldKeyHold::takeInputMethod()
{
    // Without an input method the keys come plain and wait all the same.
    if (m_standIn && m_standIn->window() != m_window)
        delete m_standIn;
    if (!m_standIn)
        m_standIn = new StandIn(m_window);
    m_hadFocus = QApplication::focusWidget();
    m_standIn->show();
    m_standIn->setFocus(m_carry ? Qt::PopupFocusReason : Qt::OtherFocusReason);
}

void FieldKeyHold::end(const void *owner)
{
    if (m_holding && owner == m_owner)
        replay();
}

void FieldKeyHold::watchOpener(QAction *opener, std::function<QWidget *()> window)
{
    std::erase_if(m_openers, [opener](const Opener &o) { return !o.action || o.action == opener; });
    if (opener) {
        m_openers.push_back({opener, std::move(window)});
        connect(opener, &QAction::changed, this, &FieldKeyHold::forgetOpenerChords, Qt::UniqueConnection);
    }
    m_openerChords.reset();
    if (!m_native && platform::x11::connection()) {
        m_native = true;
        qApp->installNativeEventFilter(this);
    }
}

QWidget *FieldKeyHold::keyboardBefore(QWidget *window) const
{
    if (m_holding && window == m_window)
        return m_hadFocus;
    return window ? window->focusWidget() : nullptr;
}

QWidget *FieldKeyHold::activeWindowOf(const Opener &opener) const
{
    QWidget *window = opener.window ? opener.window() : nullptr;
    if (!window || !window->windowHandle() || QGuiApplication::focusWindow() != window->windowHandle())
        return nullptr;
    return window;
}

QWidget *FieldKeyHold::clickOpens(const platform::x11::ButtonEvent &click) const
{
    if (click.press || click.button != 1)
        return nullptr;
    // Where the button goes up, in the window's own widgets (the server's pixels to the toolkit's).
    QWidget *native = QWidget::find(click.window);
    if (!native)
        return nullptr;
    QWidget *window = nullptr;
    for (const Opener &o : m_openers)
        if (QWidget *w = activeWindowOf(o); w && native->window() == w)
            window = w;
    if (!window)
        return nullptr;
    const QPoint at = (QPointF(click.x, click.y) / native->devicePixelRatioF()).toPoint();
    for (QWidget *w = native->childAt(at); w && w != window; w = w->parentWidget()) {
        if (w->property(kOpensField).toBool())
            // Else the keys typed on are the method's anyway.
            return w->isEnabled() && !focusTakesInputMethod() ? window : nullptr;
    }
    return nullptr;
}

const FieldKeyHold::Opener *FieldKeyHold::chosenInMenu(uint8_t kind, const void *event) const
{
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu)
        return nullptr;
    const Opener *chosen = nullptr;
    if (kind == XCB_KEY_PRESS) {
        const auto *key = static_cast<const xcb_key_press_event_t *>(event);
        bool enter = false;
        for (const Qt::Key k : {Qt::Key_Return, Qt::Key_Enter})
            enter = enter || platform::x11::keyChordOf(QKeyCombination(k)).matches(key->detail, key->state);
        if (!enter)
            return nullptr;
        for (const Opener &o : m_openers)
            if (o.action && menu->activeAction() == o.action)
                chosen = &o;
    } else {
        const std::optional<platform::x11::ButtonEvent> click = platform::x11::buttonEventOf(event);
        if (!click || click->press || click->button != 1 || QWidget::find(click->window) != menu)
            return nullptr;
        const QPoint at = (QPointF(click->x, click->y) / menu->devicePixelRatioF()).toPoint();
        QAction *under = menu->actionAt(at);
        for (const Opener &o : m_openers)
            if (o.action && under == o.action)
                chosen = &o;
    }
    if (!chosen || !chosen->action->isEnabled() || !menu->actions().contains(chosen->action))
        return nullptr;
    QWidget *window = chosen->window ? chosen->window() : nullptr;
    if (!window || QApplication::activeWindow() != window)
        return nullptr;
    return chosen;
}

void FieldKeyHold::keysOfAClosedMenu(void *keyEvent) const
{
    // Keys the server gave the menu while it held the keyboard, read after it closed: the toolkit
    // has let the menu's window go and would drop them. They are the window's the menu was over.
    auto *key = static_cast<xcb_key_press_event_t *>(keyEvent);
    if (!m_closedMenu || key->event != m_closedMenu)
        return;
    QWidget *window = m_closedMenuOver;
    if (!window || !window->windowHandle() || QWidget::find(key->event))
        return;
    key->event = uint32_t(window->winId());
    key->child = 0;
}

const FieldKeyHold::Opener *FieldKeyHold::opens(uint8_t keycode, uint16_t state) const
{
    if (!m_openerChords) {
        m_openerChords.emplace();
        for (size_t i = 0; i < m_openers.size(); ++i) {
            if (!m_openers[i].action)
                continue;
            for (const QKeySequence &keys : m_openers[i].action->shortcuts())
                if (keys.count() == 1)
                    m_openerChords->emplace_back(platform::x11::keyChordOf(keys[0]), i);
        }
    }
    for (const auto &[chord, i] : *m_openerChords) {
        if (i >= m_openers.size() || !chord.matches(keycode, state))
            continue;
        const Opener &o = m_openers[i];
        if (!o.action || !o.action->isEnabled() || !activeWindowOf(o))
            continue;
        return focusTakesInputMethod() ? nullptr : &o; // else the keys typed on are the method's anyway
    }
    return nullptr;
}

bool FieldKeyHold::nativeEventFilter(const QByteArray &type, void *message, qintptr *)
{
    if (type != "xcb_generic_event_t")
        return false;
    auto *ev = static_cast<xcb_generic_event_t *>(message);
    const uint8_t kind = ev->response_type & 0x7f;
    if (kind == XCB_MAPPING_NOTIFY)
        m_openerChords.reset();
    if (kind == XCB_KEY_PRESS || kind == XCB_KEY_RELEASE)
        keysOfAClosedMenu(ev);
    if (m_holding)
        return false;
    if (const Opener *chosen = chosenInMenu(kind, ev)) {
        // Chosen now, the menu gone: the field is asked for before the keys typed on are read.
        // The menu never reads the key or click that chose (it would choose a second time).
        trace("opener chosen in the menu");
        QWidget *window = chosen->window();
        QPointer<QAction> action = chosen->action; // the list may change as it runs
        m_closedMenu = uint32_t(QApplication::activePopupWidget()->winId());
        m_closedMenuOver = window;
        while (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        platform::x11::focusWindowNow(window->windowHandle());
        if (action)
            action->trigger();
        if (!m_holding && window && !fieldHasKeyboard())
            begin(window, {});
        return true;
    }
    if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) {
        const std::optional<platform::x11::ButtonEvent> click = platform::x11::buttonEventOf(ev);
        if (click) {
            if (QWidget *window = clickOpens(*click)) {
                m_openerAt = click->time;
                m_openerWindow = window;
                if (!std::exchange(m_filtering, true))
                    qApp->installEventFilter(this);
            }
        }
        return false;
    }
    auto *key = reinterpret_cast<xcb_key_press_event_t *>(ev);
    if (m_openerAt) {
        // A key read after the window's opener key or click, before the window acted on that:
        // a field is coming, and the key is asked of the input method only now, as it is read.
        // The stand-in takes the keyboard before it is. Keys typed more than the hold's longest
        // after are no line typed on at once.
        QWidget *window = m_openerWindow;
        if (uint32_t(key->time - m_openerAt) <= uint32_t(kLongestMs) && window && window->windowHandle()) {
            m_early = true;
            m_isField = nullptr;
            m_owner = nullptr;
            hold(window);
            trace("field hold taken before the window acted on its key", key->time - m_openerAt);
            return false;
        }
        m_openerAt = 0;
        settle();
    }
    if (kind == XCB_KEY_PRESS) {
        if (const Opener *o = opens(key->detail, key->state)) {
            m_openerAt = key->time;
            m_openerWindow = activeWindowOf(*o);
            // To hear when the window acts on it.
            if (!std::exchange(m_filtering, true))
                qApp->installEventFilter(this);
        }
    }
    return false;
}

bool FieldKeyHold::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (m_openerAt
        && (((type == QEvent::ShortcutOverride || type == QEvent::KeyPress)
             && static_cast<QKeyEvent *>(event)->timestamp() == m_openerAt)
            || (type == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->timestamp() == m_openerAt))) {
        // The window acts on its opener key or click now: the field is asked for in this turn or
        // not at all.
        m_openerAt = 0;
        if (m_early) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (m_early)
                        replay();
                },
                Qt::QueuedConnection);
        } else {
            settle();
        }
    }
    if (!m_holding)
        return false;
    if (type == QEvent::InputMethod) {
        // What the input method made of the keys, the stand-in's and the field's alike: it waits
        // in the queue with them, so nothing overtakes what came before it.
        auto *w = qobject_cast<QWidget *>(watched);
        if (!w || w->window() != m_window)
            return false;
        m_keys.push_back(std::unique_ptr<QEvent>(event->clone()));
        return true;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    if (watched != m_handle) {
        // A key from the keyboard (it carries the server's key code) that the input method hands
        // straight to the control with the keyboard, never through the window (the space that
        // ended a syllable): it waits behind what came before it. Keys made up by code pass.
        auto *w = qobject_cast<QWidget *>(watched);
        if (!w || w->window() != m_window || event->spontaneous() || !static_cast<QKeyEvent *>(event)->nativeScanCode())
            return false;
    }
    m_keys.push_back(std::unique_ptr<QEvent>(event->clone()));
    return true;
}

void FieldKeyHold::replay()
{
    if (!m_holding)
        return;
    m_early = false;
    if (m_standIn && m_standIn->hasFocus()) {
        // The field never got the keyboard: what was composed is finished (the text joins the
        // queue) and the keyboard goes back to the control that had it.
        QGuiApplication::inputMethod()->commit();
        if (m_hadFocus && m_hadFocus->window() == m_window && m_hadFocus->isVisible())
            m_hadFocus->setFocus(Qt::OtherFocusReason);
        else
            m_standIn->clearFocus();
    }
    if (m_standIn)
        m_standIn->hide();
    m_holding = false;
    m_isField = nullptr;
    m_owner = nullptr;
    m_longest.stop();
    disconnect(m_focus);
    trace("field hold ends", uint32_t(m_keys.size()));
    // Handed on as the window's own keys are: to its focused control, in order. A Return among
    // them may submit and close the surface; the keys after it go where the keyboard is then.
    // What the input method made comes as finished text before each key, and a syllable still
    // open last: replayed step by step, a syllable finished late would look finished by the last
    // key pressed, and the field would take the Return after it for the key that finished it.
    std::vector<std::unique_ptr<QEvent>> keys;
    keys.swap(m_keys);
    settle();
    QString text;
    std::unique_ptr<QInputMethodEvent> open;
    const auto flushText = [&] {
        QObject *to = QGuiApplication::focusObject();
        if (!text.isEmpty() && to) {
            QInputMethodEvent done;
            done.setCommitString(text);
            QCoreApplication::sendEvent(to, &done);
        }
        text.clear();
    };
    for (const std::unique_ptr<QEvent> &key : keys) {
        if (!m_handle)
            break;
        if (key->type() == QEvent::InputMethod) {
            auto *im = static_cast<QInputMethodEvent *>(key.get());
            text += im->commitString();
            // The syllable alone: its event may carry the text it finished as well.
            open.reset(im->preeditString().isEmpty() ? nullptr : new QInputMethodEvent(im->preeditString(), im->attributes()));
            continue;
        }
        flushText();
        QCoreApplication::sendEvent(m_handle, key.get());
    }
    flushText();
    if (open) {
        if (QObject *to = QGuiApplication::focusObject())
            QCoreApplication::sendEvent(to, open.get());
    }
}

} // namespace varno::kit
