#include "ui/capture/InAppKeyHold.h"

#include "platform/X11KeyHold.h"
#include "ui/capture/CaptureField.h"
#include "ui/parts/OpensCapture.h"

#include <QAction>
#include <QApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

namespace varno::capture {

namespace {
// Accepts an input method and shows nothing: what is composed while the keys wait lands here.
class StandIn final : public QWidget
{
public:
    explicit StandIn(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("captureKeyStandIn"));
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

InAppKeyHold::InAppKeyHold(QObject *parent) : QObject(parent)
{
    m_longest.setSingleShot(true);
    connect(&m_longest, &QTimer::timeout, this, [this] { replay(); });
}

InAppKeyHold::~InAppKeyHold()
{
    disconnect(m_focus);
    QCoreApplication *app = QCoreApplication::instance();
    if (m_filtering && app)
        app->removeEventFilter(this);
    if (m_native && app)
        app->removeNativeEventFilter(this);
}

void InAppKeyHold::settle()
{
    if (m_filtering && !m_holding && !m_openerAt) {
        m_filtering = false;
        qApp->removeEventFilter(this);
    }
}

bool InAppKeyHold::fieldHasKeyboard() const
{
    QWidget *focus = QApplication::focusWidget();
    return m_window && qobject_cast<CaptureField *>(focus) && focus->window() == m_window;
}

void InAppKeyHold::begin(QWidget *window)
{
    if (m_holding) {
        // Capture opened on the key the hold took the keyboard at: what came since is the field's.
        if (m_early && window == m_window) {
            m_early = false;
            platform::traceCapture("in-window hold: capture opened on the key it was taken at");
        }
        return;
    }
    if (!window || !window->windowHandle())
        return;
    m_window = window;
    m_handle = window->windowHandle();
    if (fieldHasKeyboard())
        return;
    hold(window);
}

void InAppKeyHold::hold(QWidget *window)
{
    m_window = window;
    m_handle = window->windowHandle();
    m_holding = true;
    platform::traceCapture("in-window hold begin");
    // Asked first of the application's filters (the last installed is): the keys never reach
    // the window's shortcuts or its focused control while held.
    if (!std::exchange(m_filtering, true))
        qApp->installEventFilter(this);
    m_focus = connect(qApp, &QApplication::focusChanged, this, [this] {
        if (!fieldHasKeyboard())
            return;
        // After the focus change has run its course; keys coming meanwhile join the queue.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (fieldHasKeyboard())
                    replay();
            },
            Qt::QueuedConnection);
    });
    m_longest.start(kLongestMs);
    takeInputMethod();
}

void InAppKeyHold::takeInputMethod()
{
    // Without an input method the keys come plain and wait all the same.
    if (!m_standIn)
        m_standIn = new StandIn(m_window);
    m_hadFocus = QApplication::focusWidget();
    m_standIn->show();
    m_standIn->setFocus(Qt::OtherFocusReason);
}

void InAppKeyHold::end()
{
    replay();
}

void InAppKeyHold::watchOpener(QAction *opener, std::function<QWidget *()> window)
{
    m_opener = opener;
    m_openerWindow = std::move(window);
    m_openerChords.reset();
    if (opener)
        connect(opener, &QAction::changed, this, [this] { m_openerChords.reset(); });
    if (!m_native && platform::x11::connection()) {
        m_native = true;
        qApp->installNativeEventFilter(this);
    }
}

QWidget *InAppKeyHold::keyboardBefore(QWidget *window) const
{
    if (m_holding && window == m_window)
        return m_hadFocus;
    return window ? window->focusWidget() : nullptr;
}

QWidget *InAppKeyHold::openerWindow() const
{
    QWidget *window = m_openerWindow ? m_openerWindow() : nullptr;
    if (!window || !window->windowHandle() || QGuiApplication::focusWindow() != window->windowHandle())
        return nullptr;
    return window;
}

bool InAppKeyHold::clickOpens(const platform::x11::ButtonEvent &click) const
{
    QWidget *window = openerWindow();
    if (!window || click.press || click.button != 1)
        return false;
    // Where the button goes up, in the window's own widgets (the server's pixels to the toolkit's).
    QWidget *native = QWidget::find(click.window);
    if (!native || native->window() != window)
        return false;
    const QPoint at = (QPointF(click.x, click.y) / native->devicePixelRatioF()).toPoint();
    for (QWidget *w = native->childAt(at); w && w != window; w = w->parentWidget()) {
        if (w->property(parts::kOpensCapture).toBool())
            return w->isEnabled() && !focusTakesInputMethod(); // else the keys typed on are the method's anyway
    }
    return false;
}

bool InAppKeyHold::chosenInMenu(uint8_t kind, const void *event) const
{
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu || !m_opener || !m_opener->isEnabled() || !menu->actions().contains(m_opener))
        return false;
    QWidget *window = m_openerWindow ? m_openerWindow() : nullptr;
    if (!window || QApplication::activeWindow() != window)
        return false;
    if (kind == XCB_KEY_PRESS) {
        if (menu->activeAction() != m_opener)
            return false;
        const auto *key = static_cast<const xcb_key_press_event_t *>(event);
        for (const Qt::Key k : {Qt::Key_Return, Qt::Key_Enter})
            if (platform::x11::keyChordOf(QKeyCombination(k)).matches(key->detail, key->state))
                return true;
        return false;
    }
    const std::optional<platform::x11::ButtonEvent> click = platform::x11::buttonEventOf(event);
    if (!click || click->press || click->button != 1 || QWidget::find(click->window) != menu)
        return false;
    const QPoint at = (QPointF(click->x, click->y) / menu->devicePixelRatioF()).toPoint();
    return menu->actionAt(at) == m_opener;
}

void InAppKeyHold::keysOfAClosedMenu(void *keyEvent) const
{
    // Keys the server gave the menu while it held the keyboard, read after it closed: the toolkit
    // has let the menu's window go and would drop them. They are the window's the menu was over.
    auto *key = static_cast<xcb_key_press_event_t *>(keyEvent);
    if (!m_closedMenu || key->event != m_closedMenu)
        return;
    QWidget *window = m_openerWindow ? m_openerWindow() : nullptr;
    if (!window || !window->windowHandle() || QWidget::find(key->event))
        return;
    key->event = uint32_t(window->winId());
    key->child = 0;
}

bool InAppKeyHold::opens(uint8_t keycode, uint16_t state) const
{
    if (!m_opener || !m_opener->isEnabled() || !openerWindow())
        return false;
    if (!m_openerChords) {
        m_openerChords.emplace();
        for (const QKeySequence &keys : m_opener->shortcuts())
            if (keys.count() == 1)
                m_openerChords->push_back(platform::x11::keyChordOf(keys[0]));
    }
    for (const platform::x11::KeyChord &chord : *m_openerChords)
        if (chord.matches(keycode, state))
            return !focusTakesInputMethod(); // else the keys typed on are the method's anyway
    return false;
}

bool InAppKeyHold::nativeEventFilter(const QByteArray &type, void *message, qintptr *)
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
    if (chosenInMenu(kind, ev)) {
        // Chosen now, the menu gone: capture takes the keyboard before the keys typed on are read.
        // The menu never reads the key or click that chose (it would choose a second time).
        platform::traceCapture("opener chosen in the menu");
        QWidget *window = m_openerWindow();
        m_closedMenu = uint32_t(QApplication::activePopupWidget()->winId());
        while (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        platform::x11::focusWindowNow(window->windowHandle());
        m_opener->trigger();
        if (!m_holding && !fieldHasKeyboard())
            hold(window);
        return true;
    }
    if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) {
        const std::optional<platform::x11::ButtonEvent> click = platform::x11::buttonEventOf(ev);
        if (click && clickOpens(*click)) {
            m_openerAt = click->time;
            if (!std::exchange(m_filtering, true))
                qApp->installEventFilter(this);
        }
        return false;
    }
    auto *key = reinterpret_cast<xcb_key_press_event_t *>(ev);
    if (m_openerAt) {
        // A key read after the window's capture key or click, before the window acted on that:
        // capture is coming, and the key is asked of the input method only now, as it is read.
        // The stand-in takes the keyboard before it is. Keys typed more than the hold's longest
        // after are no line typed on at once.
        QWidget *window = m_openerWindow ? m_openerWindow() : nullptr;
        if (uint32_t(key->time - m_openerAt) <= uint32_t(kLongestMs) && window && window->windowHandle()) {
            m_early = true;
            hold(window);
            platform::traceCapture("in-window hold taken before the window acted on its key", key->time - m_openerAt);
            return false;
        }
        m_openerAt = 0;
        settle();
    }
    if (kind == XCB_KEY_PRESS && opens(key->detail, key->state)) {
        m_openerAt = key->time;
        // To hear when the window acts on it.
        if (!std::exchange(m_filtering, true))
            qApp->installEventFilter(this);
    }
    return false;
}

bool InAppKeyHold::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (m_openerAt
        && (((type == QEvent::ShortcutOverride || type == QEvent::KeyPress)
             && static_cast<QKeyEvent *>(event)->timestamp() == m_openerAt)
            || (type == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->timestamp() == m_openerAt))) {
        // The window acts on its capture key or click now: capture opens in this turn or not at all.
        m_openerAt = 0;
        if (m_early) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (m_early)
                        end();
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

void InAppKeyHold::replay()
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
    m_longest.stop();
    disconnect(m_focus);
    platform::traceCapture(fieldHasKeyboard() ? "in-window hold ready" : "in-window hold ends", uint32_t(m_keys.size()));
    // Handed on as the window's own keys are: to its focused control, in order. A Return among
    // them may save and close the capture; the keys after it go where the keyboard is then.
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

} // namespace varno::capture
