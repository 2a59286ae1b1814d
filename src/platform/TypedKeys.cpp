#include "platform/TypedKeys.h"

#include "platform/X11.h"

#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <qpa/qplatforminputcontext.h>
#include <qpa/qplatformintegration.h>
#include <qpa/qwindowsysteminterface.h>
#include <QtGui/private/qguiapplication_p.h>

#include <deque>
#include <cstdlib>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace varno::platform {

namespace {

constexpr uint32_t kBackSpace = 0xff08, kShiftL = 0xffe1;
// The longest the input method is waited for; a Hangul line's keys take it a few ms.
constexpr int kAnswerMs = 3000;

int qtKeyOf(uint32_t sym)
{
    if (sym >= 'a' && sym <= 'z')
        return Qt::Key_A + int(sym - 'a');
    if ((sym >= 0x20 && sym <= 0x7e) || (sym >= 0xa0 && sym <= 0xff))
        return int(sym);
    switch (sym) {
    case kBackSpace:
        return Qt::Key_Backspace;
    case 0xff09:
        return Qt::Key_Tab;
    case kShiftL:
    case 0xffe2:
        return Qt::Key_Shift;
    case 0xff31:
        return Qt::Key_Hangul;
    case 0xff34:
        return Qt::Key_Hangul_Hanja;
    default:
        return Qt::Key_unknown;
    }
}

Qt::KeyboardModifiers modifiersOf(uint16_t state)
{
    Qt::KeyboardModifiers m;
    if (state & XCB_MOD_MASK_SHIFT)
        m |= Qt::ShiftModifier;
    if (state & XCB_MOD_MASK_CONTROL)
        m |= Qt::ControlModifier;
    if (state & XCB_MOD_MASK_1)
        m |= Qt::AltModifier;
    if (state & XCB_MOD_MASK_4)
        m |= Qt::MetaModifier;
    return m;
}

QString textOf(char32_t ch)
{
    return ch ? QString::fromUcs4(&ch, 1) : QString();
}

uint8_t keycodeOf(uint32_t sym)
{
    xcb_connection_t *c = x11::connection();
    if (!c)
        return 0;
    xcb_key_symbols_t *syms = xcb_key_symbols_alloc(c);
    xcb_keycode_t *codes = syms ? xcb_key_symbols_get_keycode(syms, sym) : nullptr;
    const uint8_t code = codes ? codes[0] : 0;
    std::free(codes);
    if (syms)
        xcb_key_symbols_free(syms);
    return code;
}

// Where the input method's text goes while the keys are made into it: the toolkit's focus
// object for that while, never shown.
class Target final : public QObject {
public:
    QString text, preedit;
    int commits = 0;

    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::InputMethodQuery) {
            auto *q = static_cast<QInputMethodQueryEvent *>(e);
            q->setValue(Qt::ImEnabled, true);
            q->setValue(Qt::ImHints, int(Qt::ImhNone));
            q->setValue(Qt::ImSurroundingText, QString());
            q->setValue(Qt::ImCursorPosition, 0);
            q->setValue(Qt::ImAnchorPosition, 0);
            q->accept();
            return true;
        }
        if (e->type() == QEvent::InputMethod) {
            auto *im = static_cast<QInputMethodEvent *>(e);
            if (!im->commitString().isEmpty()) {
                text += im->commitString();
                ++commits;
            }
            preedit = im->preeditString();
            return true;
        }
        return QObject::event(e);
    }
};

class Composer;

// The window the keys the input method passes on come back to, as the toolkit hands them over.
class Sink final : public QWindow {
public:
    explicit Sink(Composer *c) : m_composer(c) {}
    QObject *focusObject() const override;
    bool live = true; // a key handed back after its keys were done with is no one's

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;

private:
    Composer *m_composer;
};

class Composer final : public QObject {
public:
    struct Job {
        std::vector<TypedKey> keys;
        std::function<void(const QString &)> done;
    };

    static Composer &shared()
    {
        static QPointer<Composer> c;
        if (!c)
            c = new Composer(qApp);
        return *c;
    }

    void add(Job job)
    {
        m_jobs.push_back(std::move(job));
        if (!m_busy)
            next();
    }

    Target target;

    void passedOn(const QKeyEvent *e)
    {
        if (e->type() == QEvent::KeyRelease) {
            if (e->nativeVirtualKey() == kShiftL && m_busy)
                markerBack();
            return;
        }
        if (e->key() == Qt::Key_Backspace) {
            if (!target.text.isEmpty())
                target.text.chop(1);
            return;
        }
        if (!(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            target.text += e->text();
    }

private:
    explicit Composer(QObject *parent) : QObject(parent)
    {
        m_late.setSingleShot(true);
        connect(&m_late, &QTimer::timeout, this, [this] { finish(); });
        // The toolkit's focus may move meanwhile (its late word that the panel lost the keyboard,
        // a click): it moves there once the keys are done, the input method's text meanwhile
        // still coming here.
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *w) {
            if (!m_sink || !m_ic || w == m_sink)
                return;
            m_before = w;
            QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(m_sink);
        });
    }

    static QPlatformInputContext *inputContext()
    {
        QPlatformIntegration *p = QGuiApplicationPrivate::platformIntegration();
        QPlatformInputContext *ic = p ? p->inputContext() : nullptr;
        return ic && ic->isValid() ? ic : nullptr;
    }

    void next()
    {
        if (m_jobs.empty())
            return;
        m_busy = true;
        m_job = std::move(m_jobs.front());
        m_jobs.pop_front();
        target.text.clear();
        target.preedit.clear();
        // Only while no window of the app's has the keyboard: the toolkit's focus is borrowed
        // for the while, which a window of the app's in front would feel (a capture in it
        // closing on the loss). Then the keymap's text. (The panel the holder took may still be
        // the toolkit's focus window: it has not heard yet that it lost the keyboard.)
        const QWindow *front = QGuiApplication::focusWindow();
        const bool inFront = front && front->isVisible() && x11::activeWindow() == uint32_t(front->winId());
        m_ic = inFront ? nullptr : inputContext();
        if (m_ic) {
            m_before = QGuiApplication::focusWindow();
            m_sink = new Sink(this);
            QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(m_sink);
            if (QGuiApplication::focusObject() != &target || !m_ic->inputMethodAccepted())
                m_ic = nullptr;
        }
        if (!m_ic) { // the keymap's text
            target.text = keymapText(m_job.keys);
            finish();
            return;
        }
        traceCapture("keys typed while taken: to the input method", uint32_t(m_job.keys.size()));
        m_resetDone = false;
        m_late.start(kAnswerMs);
        for (const TypedKey &k : m_job.keys)
            send(QEvent::KeyPress, k.keycode, k.state, k.keysym, textOf(k.ch));
        sendMarker();
    }

    void send(QEvent::Type type, uint8_t keycode, uint16_t state, uint32_t sym, const QString &text)
    {
        QKeyEvent e(type, qtKeyOf(sym), modifiersOf(state), keycode, sym, state, text);
        if (!m_ic || !m_ic->filterEvent(&e)) // not the input method's: as it would pass it on
            passedOn(&e);
    }

    // A Shift pressed and let go takes the same way as the keys (the input method passes it on
    // and the toolkit hands it back): once its release is back, all the keys before it are.
    void sendMarker()
    {
        const uint8_t shift = keycodeOf(kShiftL);
        send(QEvent::KeyPress, shift, 0, kShiftL, QString());
        send(QEvent::KeyRelease, shift, XCB_MOD_MASK_SHIFT, kShiftL, QString());
    }

    void markerBack()
    {
        if (m_resetDone || target.preedit.isEmpty()) {
            if (m_resetDone && target.commits == m_commitsAtReset && !m_preeditAtReset.isEmpty())
                target.text += m_preeditAtReset; // the input method dropped what it was composing
            finish();
            return;
        }
        // A syllable still being composed: the input method finishes it (its reset commits it).
        m_resetDone = true;
        m_preeditAtReset = target.preedit;
        m_commitsAtReset = target.commits;
        m_ic->reset();
        sendMarker();
    }

    void finish()
    {
        m_late.stop();
        if (m_ic && !m_resetDone && !target.preedit.isEmpty())
            target.text += target.preedit; // not answered in time: what it showed
        if (m_sink) {
            if (QGuiApplication::focusWindow() == m_sink)
                QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(m_before.data());
            m_sink->live = false;
            m_sink->deleteLater(); // its key handler may be what ends the keys
            m_sink = nullptr;
        }
        m_ic = nullptr;
        const QString text = target.text;
        auto done = std::move(m_job.done);
        m_job = {};
        m_busy = false;
        traceCapture("keys typed while taken: made into text", uint32_t(text.size()));
        if (done)
            done(text);
        if (!m_busy)
            next();
    }

    QPointer<Sink> m_sink;
    QTimer m_late;
    std::deque<Job> m_jobs;
    Job m_job;
    bool m_busy = false;
    QPlatformInputContext *m_ic = nullptr;
    QPointer<QWindow> m_before;
    bool m_resetDone = false;
    QString m_preeditAtReset;
    int m_commitsAtReset = 0;
};

QObject *Sink::focusObject() const
{
    return &m_composer->target;
}

void Sink::keyPressEvent(QKeyEvent *e)
{
    if (live)
        m_composer->passedOn(e);
}

void Sink::keyReleaseEvent(QKeyEvent *e)
{
    if (live)
        m_composer->passedOn(e);
}

} // namespace

QString keymapText(const std::vector<TypedKey> &keys)
{
    QString out;
    for (const TypedKey &k : keys) {
        if (k.keysym == kBackSpace) {
            if (!out.isEmpty())
                out.chop(1);
        } else {
            out += textOf(k.ch);
        }
    }
    return out;
}

void composeTyped(const std::vector<TypedKey> &keys, std::function<void(const QString &)> done)
{
    Composer::shared().add({keys, std::move(done)});
}

} // namespace varno::platform
