#include "ui/capture/InAppKeyHold.h"

#include "platform/X11KeyHold.h"
#include "ui/capture/CaptureField.h"

#include <QApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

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
} // namespace

InAppKeyHold::InAppKeyHold(QObject *parent) : QObject(parent)
{
    m_longest.setSingleShot(true);
    connect(&m_longest, &QTimer::timeout, this, [this] { replay(); });
}

InAppKeyHold::~InAppKeyHold()
{
    disconnect(m_focus);
    if (m_filtering)
        qApp->removeEventFilter(this);
}

void InAppKeyHold::settle()
{
    if (m_filtering && !m_holding) {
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
    if (m_holding || !window || !window->windowHandle())
        return;
    m_window = window;
    m_handle = window->windowHandle();
    if (fieldHasKeyboard())
        return;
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

bool InAppKeyHold::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_holding)
        return false;
    if (event->type() == QEvent::InputMethod) {
        // What the input method made of the keys, in their order: all of it waits, the field's
        // own share too, so nothing overtakes the keys held before it.
        auto *w = qobject_cast<QWidget *>(watched);
        if (!w || w->window() != m_window)
            return false;
        auto *im = static_cast<QInputMethodEvent *>(event);
        if (w == m_standIn || !qobject_cast<CaptureField *>(w)) {
            // Composed away from the field: only the finished text counts (the focus leaving
            // the stand-in finishes an open syllable).
            if (im->commitString().isEmpty())
                return true;
            auto *text = new QInputMethodEvent;
            text->setCommitString(im->commitString());
            m_keys.push_back(std::unique_ptr<QEvent>(text));
            return true;
        }
        m_keys.push_back(std::unique_ptr<QEvent>(event->clone()));
        return true;
    }
    if (watched != m_handle)
        return false;
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    m_keys.push_back(std::unique_ptr<QEvent>(event->clone()));
    return true;
}

void InAppKeyHold::replay()
{
    if (!m_holding)
        return;
    if (m_standIn && m_standIn->hasFocus()) {
        // The field never got the keyboard: what was composed is finished and the keyboard goes
        // back to the control that had it.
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
    qApp->removeEventFilter(this);
    platform::traceCapture(fieldHasKeyboard() ? "in-window hold ready" : "in-window hold ends", uint32_t(m_keys.size()));
    // Handed on as the window's own keys are: to its focused control, in order. A Return among
    // them may save and close the capture; the keys after it go where the keyboard is then.
    // What the input method made comes as finished text before each key, and a syllable still
    // open last: replayed step by step, a syllable finished late would look finished by the last
    // key pressed, and the field would take the Return after it for the key that finished it.
    std::vector<std::unique_ptr<QEvent>> keys;
    keys.swap(m_keys);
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
            open.reset(im->preeditString().isEmpty() ? nullptr : static_cast<QInputMethodEvent *>(im->clone()));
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
    settle();
}

} // namespace varno::capture
