#include "ui/capture/StrayKeys.h"

#include "platform/X11KeyHold.h"
#include "ui/capture/BurstGuard.h"
#include "ui/capture/PanelTrace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace varno::capture {

namespace {
// Kept at most: the last few seconds of typing.
constexpr size_t kKept = 64;
constexpr qint64 kForgetMs = 3000;

// A key an input method hands straight to the control with the keyboard in `top` (one it passed
// on, the chord's Alt with it), never through the window: from the keyboard, yet sent by no
// delivery of the toolkit's own.
bool handedOn(QObject *watched, const QKeyEvent *k, const QWidget *top)
{
    auto *on = qobject_cast<QWidget *>(watched);
    return on && on != top && on == QApplication::focusWidget() && on->window() == top && !k->spontaneous()
           && k->nativeScanCode() != 0;
}
} // namespace

QString StrayRule::line(const std::vector<StrayKey> &keys, qint64 now, bool *ended)
{
    // The keys from `from` on, up to the first Return.
    const auto upToReturn = [&](size_t from) {
        QString out;
        size_t j = from;
        for (; j < keys.size() && keys[j].text != QString(kReturn); ++j)
            out += keys[j].text;
        if (ended)
            *ended = j < keys.size() && !out.isEmpty();
        return out;
    };
    // After the chord's last trace, every key typed since it, after the run it came in.
    for (size_t i = keys.size(); i-- > 0;) {
        if (now - keys[i].ms > kTraceReachMs)
            break;
        if (!keys[i].text.isEmpty())
            continue;
        QString head;
        qint64 next = keys[i].ms;
        for (size_t j = i; j-- > 0;) {
            const StrayKey &k = keys[j];
            const qint64 gap = next - k.ms;
            if (k.text.isEmpty() || k.text == QString(kReturn) || gap > (j + 1 == i ? kCrossGapMs : kRunGapMs))
                break;
            head.prepend(k.text);
            next = k.ms;
        }
        return head + upToReturn(i + 1);
    }
    // No trace: the run the keys just before the key make (a Return it ended with aside).
    size_t end = keys.size();
    const bool returned = end > 0 && keys[end - 1].text == QString(kReturn);
    if (returned)
        --end;
    size_t from = end;
    qint64 next = now;
    for (size_t i = end; i-- > 0;) {
        const StrayKey &k = keys[i];
        if (k.text.isEmpty() || k.text == QString(kReturn) || now - k.ms > kReachMs
            || (from < end && next - k.ms > kRunGapMs))
            break;
        from = i;
        next = k.ms;
    }
    const QString out = upToReturn(from);
    if (ended)
        *ended = returned && !out.isEmpty();
    return out;
}

StrayKeys::StrayKeys(QObject *parent) : QObject(parent)
{
    m_holdEnd.setSingleShot(true);
    connect(&m_holdEnd, &QTimer::timeout, this, [this] {
        platform::traceCapture("no command after the chord: held keys given back");
        giveBack();
    });
    now = [] {
        static QElapsedTimer clock;
        if (!clock.isValid())
            clock.start();
        return clock.elapsed();
    };
    qApp->installEventFilter(this);
}

StrayKeys::~StrayKeys()
{
    qApp->removeEventFilter(this);
}

StrayLine StrayKeys::take()
{
    // Held keys wait for the command however late it comes: the line is read as of the trace's reach.
    const qint64 t = holding() ? std::min(now(), m_chord.markAt + StrayRule::kTraceReachMs) : now();
    StrayLine out;
    out.text = StrayRule::line(m_keys, t, &out.waited);
    // What the control got since the chord's modifiers is the line's: it comes back out of there.
    if (m_bare)
        withdraw();
    out.headElsewhere = m_headElsewhere && m_chord.markAt >= 0 && t - m_chord.markAt <= StrayRule::kTraceReachMs;
    m_keys.clear();
    m_headElsewhere = false;
    if (m_holding) {
        // What was typed after the line's Return was typed for the control that has the keyboard.
        m_holding = false;
        m_holdEnd.stop();
        std::vector<HeldKey> after;
        bool ended = false;
        bool composed = false;
        for (const HeldKey &h : m_held) {
            if (ended) {
                after.push_back(h);
            } else if (h.im) {
                composed = true;
                out.composing = h.im->preeditString();
            }
            ended = ended || (h.type == QEvent::KeyPress && (h.key == Qt::Key_Return || h.key == Qt::Key_Enter));
        }
        m_held.clear();
        // A syllable open in the control as the chord came goes on in the method's next word,
        // which is capture's: the control shows it no more, and capture shows it composing.
        const bool open = m_openIn && m_openIn == m_heldFor && !m_openPreedit.isEmpty();
        if (!ended && !composed && open)
            out.composing = m_openPreedit;
        if (open) {
            QInputMethodEvent none;
            m_replaying = true;
            QCoreApplication::sendEvent(m_openIn, &none);
            m_replaying = false;
        }
        m_openPreedit.clear();
        m_openIn = nullptr;
        if (QWidget *w = window ? window() : nullptr)
            replay(w, after);
    }
    return out;
}

void StrayKeys::giveBack()
{
    endBare();
    if (!m_holding)
        return;
    m_holding = false;
    m_holdEnd.stop();
    m_keys.erase(std::remove_if(m_keys.begin(), m_keys.end(), [](const StrayKey &k) { return k.held; }), m_keys.end());
    const std::vector<HeldKey> keys = std::exchange(m_held, {});
    if (QWidget *w = window ? window() : nullptr)
        replay(w, keys);
}

void StrayKeys::replay(QWidget *w, const std::vector<HeldKey> &keys)
{
    // To the control they were typed for, though a click moved the keyboard on meanwhile.
    QWidget *control = m_heldFor && m_heldFor->window() == w && m_heldFor->isVisible() ? m_heldFor.data() : nullptr;
    QPointer<QObject> to = control ? static_cast<QObject *>(control) : static_cast<QObject *>(w->windowHandle());
    if (!to || keys.empty())
        return;
    traceField("held keys go on to the window's control", QString::number(keys.size()));
    m_replaying = true;
    for (const HeldKey &h : keys) {
        if (!to)
            break;
        if (h.im) {
            // What the input method made goes to the control itself, as the method sends it.
            QWidget *field = control ? control : w->focusWidget();
            if (!field)
                continue;
            const std::unique_ptr<QInputMethodEvent> e(h.im->clone());
            QCoreApplication::sendEvent(field, e.get());
            m_openPreedit = h.im->preeditString();
            m_openIn = m_openPreedit.isEmpty() ? nullptr : field;
            continue;
        }
        QKeyEvent e(h.type, h.key, h.modifiers, h.scanCode, h.virtualKey, h.nativeModifiers, h.text, h.autoRepeat);
        QCoreApplication::sendEvent(to, &e);
    }
    m_replaying = false;
}

void StrayKeys::catchLine(std::function<void(const QString &)> sink)
{
    m_sink = std::move(sink);
    m_caught.clear();
    m_lastCaught = now();
}

void StrayKeys::stopCatching()
{
    m_sink = nullptr;
    m_caught.clear();
}

bool StrayKeys::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress && m_holding && !m_replaying) {
        // A click goes on in the window: the held keys go first where they were typed.
        QWidget *w = window ? window() : nullptr;
        const auto *on = qobject_cast<QWidget *>(watched);
        if (w && (watched == w->windowHandle() || (on && on->window() == w)))
            giveBack();
        return false;
    }
    if ((type == QEvent::WindowDeactivate || type == QEvent::FocusOut) && !m_replaying) {
        // The keyboard went elsewhere (Alt+Tab): a run of modifiers under way is no chord.
        QWidget *w = window ? window() : nullptr;
        if (w && (watched == w || watched == w->windowHandle()) && !w->isActiveWindow())
            m_chord.lost();
        if (QWidget *p = panel ? panel() : nullptr; p && (watched == p || watched == p->windowHandle()) && !p->isActiveWindow())
            m_panelChord.lost();
        return false;
    }
    if (type == QEvent::InputMethod && !m_replaying) {
        // An input method's word goes to the control with the keyboard, never through the window.
        QWidget *w = window ? window() : nullptr;
        auto *on = qobject_cast<QWidget *>(watched);
        if (!w || !on || on->window() != w)
            return false;
        auto *e = static_cast<QInputMethodEvent *>(event);
        if (m_bare && !m_holding && on == m_bareFor && (!e->preeditString().isEmpty() || !e->commitString().isEmpty())) {
            // A syllable composing cannot be taken back out of the control whole: from the input
            // method's first word on, what follows waits for the command, as after the chord's key.
            m_holding = true;
            m_held.clear();
            m_heldFor = m_bareFor;
        }
        if (m_holding && holdComposed(e))
            return true;
        composedInPlace(on, e);
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    auto *k = static_cast<QKeyEvent *>(event);
    const bool press = type == QEvent::KeyPress;
    // A window hands its keys on to the control with the keyboard: the same event, seen once.
    const bool forwarded = k == m_windowKey.event && k->timestamp() == m_windowKey.at && k->key() == m_windowKey.key;
    if (qobject_cast<QWindow *>(watched))
        m_windowKey = {k, k->timestamp(), k->key()};
    if (QWidget *p = panel ? panel() : nullptr; !p) {
        m_panelChord.downAt = -1; // a chord begun in a panel since closed is none of the next one's
    } else if (watched == p->windowHandle() || (!forwarded && handedOn(watched, k, p))) {
        Mark mark = Mark::none;
        feedChord(m_panelChord, k, press, &mark);
        if (mark != Mark::none && onPanelChord)
            onPanelChord(m_panelChord.crossed);
        return false;
    }
    QWidget *w = window ? window() : nullptr;
    if (!w)
        return false;
    if (watched == w->windowHandle() || (!forwarded && handedOn(watched, k, w))) {
        // Every key of the window passes here first.
        if (m_replaying)
            return false;
        if (m_holding && hold(k, press))
            return true;
        if (m_bare && !m_holding && bareKey(k, press))
            return true;
        chordKey(k, press);
        // The chord's own key, passed on by the desktop: the chord's, never a control's.
        if (m_chord.downAt >= 0 && m_chord.keySeen && k->key() == m_chord.chord.key && keyFromDesktop && keyFromDesktop())
            return true;
    } else if (watched == w && press) {
        stray(k); // come up to the window itself: no control of it took the key
    }
    return false;
}

void StrayKeys::chordKey(const QKeyEvent *k, bool press)
{
    if (press) {
        platform::traceCapture("main window: key down", k->key());
        if (!BurstFilter::isModifier(k->key()) && m_chord.downAt < 0)
            ++m_typedSeq;
    }
    Mark mark = Mark::none;
    feedChord(m_chord, k, press, &mark);
    if (mark == Mark::none)
        return;
    m_keys.push_back({m_chord.markAt, QString()});
    // Typing went on into a control up to the chord: that control keeps the line's start.
    m_headElsewhere = m_chord.crossed && m_straySeq != m_typedSeq;
    if (onChord)
        onChord();
    if (holdAfterChord && holdAfterChord() && mark == Mark::bare && !m_holding) {
        // Its key unseen, the chord looks like its modifiers pressed for anything else: the keys
        // go on to the control, and the command takes them back.
        platform::traceCapture("chord's modifiers seen: the keys after them go on, the command takes them back");
        endBare();
        QWidget *f = QApplication::focusWidget();
        m_bareFor = f && f->window() == window() ? f : nullptr;
        m_bare = true;
        m_bareInserted = 0;
        m_heldFor = m_bareFor;
        m_holdEnd.start(holdMs);
    } else if (holdAfterChord && holdAfterChord() && mark == Mark::sure) {
        platform::traceCapture("chord seen: the keys after it are held for capture");
        endBare();
        if (!m_holding) {
            m_held.clear();
            QWidget *f = QApplication::focusWidget();
            m_heldFor = f && f->window() == window() ? f : nullptr;
        }
        m_holding = true;
        m_holdEnd.start(holdMs);
    }
}

bool StrayKeys::hold(const QKeyEvent *k, bool press)
{
    const int key = k->key();
    if (!holdAfterChord || !holdAfterChord()) {
        giveBack(); // capture opened another way meanwhile: what follows is the person's as typed
        return false;
    }
    if (BurstFilter::isModifier(key))
        return false;
    const bool line = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Backspace
                      || (!k->text().isEmpty() && k->text().at(0).isPrint());
    if (press && (!line || (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))) {
        // A shortcut or a key that moves: the person went on in the window. What was held goes
        // first, then this key.
        giveBack();
        return false;
    }
    if (press) {
        const qint64 t = now();
        if (key == Qt::Key_Backspace) {
            if (m_keys.empty() || !m_keys.back().held || m_keys.back().text == QString(StrayRule::kReturn)) {
                giveBack(); // nothing held to rub out: it is the control's
                return false;
            }
            if (m_keys.back().text.size() > 1)
                m_keys.back().text.chop(1); // the last letter of an input method's word
            else
                m_keys.pop_back();
        } else {
            const bool ret = key == Qt::Key_Return || key == Qt::Key_Enter;
            m_keys.push_back({t, ret ? QString(StrayRule::kReturn) : k->text(), true});
            traceField("held for capture", ret ? QStringLiteral("⏎") : k->text());
        }
    }
    m_held.push_back({k->type(), key, k->modifiers(), k->text(), k->isAutoRepeat(), k->nativeScanCode(),
                      k->nativeVirtualKey(), k->nativeModifiers(), nullptr});
    return true;
}

bool StrayKeys::holdComposed(const QInputMethodEvent *e)
{
    if (!holdAfterChord || !holdAfterChord()) {
        giveBack(); // capture opened another way meanwhile
        return false;
    }
    // Its finished text joins the line in order with the keys; its composing shows nowhere.
    if (const QString done = e->commitString(); !done.isEmpty()) {
        m_keys.push_back({now(), done, true});
        traceField("held for capture", done);
    }
    HeldKey h{QEvent::InputMethod, 0, Qt::NoModifier, QString(), false, 0, 0, 0, nullptr};
    h.im.reset(e->clone());
    m_held.push_back(std::move(h));
    return true;
}

void StrayKeys::composedInPlace(QWidget *to, const QInputMethodEvent *e)
{
    // Typing that a control took: a chord coming in the middle of it crosses a run of typing.
    // Finishing what was shown composing (as an engine does when a modifier goes down) is none.
    const QString pre = e->preeditString();
    const QString done = e->commitString();
    const bool finishes = pre.isEmpty() && to == m_openIn && done == m_openPreedit;
    if ((!pre.isEmpty() && pre != m_openPreedit) || (!done.isEmpty() && !finishes)) {
        if (m_chord.downAt < 0) {
            m_chord.lastTypedAt = now();
            ++m_typedSeq;
        }
    }
    m_openPreedit = pre;
    m_openIn = pre.isEmpty() ? nullptr : to;
}

void StrayKeys::feedChord(ChordTrace &trace, const QKeyEvent *k, bool press, Mark *mark)
{
    if (trace.downAt < 0 && press && ChordKeys::modifierOf(k->key()))
        trace.chord = ChordKeys::parse(chordText ? chordText() : QString());
    *mark = trace.feed(k->key(), press, k->isAutoRepeat(), now());
}

bool StrayKeys::bareKey(const QKeyEvent *k, bool press)
{
    // After the chord's modifiers alone: the keys reach the control at once, counted for the
    // command to take back; anything but typing ends that, the control keeping what it got.
    const int key = k->key();
    if (!holdAfterChord || !holdAfterChord()) {
        endBare();
        return false;
    }
    if (BurstFilter::isModifier(key) || !press)
        return false;
    QWidget *f = QApplication::focusWidget();
    if (f != m_bareFor.data()) {
        endBare(); // the keyboard moved on in the window
        return false;
    }
    const bool shortcut = k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!shortcut && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        // The line's end: it waits for the command, and so does what follows it.
        m_holding = true;
        m_held.clear();
        m_heldFor = m_bareFor;
        return hold(k, press);
    }
    if (!shortcut && key == Qt::Key_Backspace && m_bareInserted > 0 && !m_keys.empty() && m_keys.back().inField) {
        if (m_keys.back().text.size() > 1)
            m_keys.back().text.chop(1);
        else
            m_keys.pop_back();
        --m_bareInserted;
        return false;
    }
    const QString text = k->text();
    if (shortcut || text.isEmpty() || !text.at(0).isPrint()) {
        endBare();
        return false;
    }
    m_keys.push_back({now(), text, false, true});
    m_bareInserted += int(text.size());
    m_bareEvent = k;
    return false;
}

void StrayKeys::endBare()
{
    if (!m_bare)
        return;
    m_bare = false;
    if (!m_holding)
        m_holdEnd.stop();
    m_keys.erase(std::remove_if(m_keys.begin(), m_keys.end(), [](const StrayKey &k) { return k.inField; }), m_keys.end());
    m_bareInserted = 0;
    m_bareEvent = nullptr;
}

void StrayKeys::withdraw()
{
    // As the person would rub them out: through the control's own editing, so what it keeps
    // (a memo's save) follows.
    QPointer<QWidget> to = m_bareFor;
    const int n = std::exchange(m_bareInserted, 0);
    m_bare = false;
    m_bareEvent = nullptr;
    if (!to || n <= 0)
        return;
    traceField("keys the control got after the chord go to capture", QString::number(n));
    m_replaying = true;
    for (int i = 0; i < n && to; ++i) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QCoreApplication::sendEvent(to, &down);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Backspace, Qt::NoModifier);
        QCoreApplication::sendEvent(to, &up);
    }
    m_replaying = false;
}

void StrayKeys::stray(const QKeyEvent *k)
{
    if (m_bare && k == m_bareEvent && !m_keys.empty() && m_keys.back().inField) {
        // No control took it: a key of the window's own, as ever.
        m_keys.back().inField = false;
        m_bareInserted -= int(m_keys.back().text.size());
        m_bareEvent = nullptr;
        m_straySeq = m_typedSeq;
        return;
    }
    if ((k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) || BurstFilter::isModifier(k->key()))
        return;
    m_straySeq = m_typedSeq;
    const qint64 t = now();
    if (m_sink && t - m_lastCaught > std::max(StrayRule::kCatchMs, StrayRule::kRunGapMs))
        stopCatching(); // the typing on after the closing is over
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        // The end of a line: a capture the key opens later takes no key after it.
        stopCatching();
        m_keys.push_back({t, QString(StrayRule::kReturn)});
        return;
    }
    const QString text = k->text();
    if (text.isEmpty() || !text.at(0).isPrint())
        return;
    traceField(m_sink ? "the window left a key typed on after the key" : "the window left a key", text);
    if (m_sink) {
        m_caught += text;
        m_lastCaught = t;
        const auto sink = m_sink;
        sink(m_caught);
        return;
    }
    m_keys.push_back({t, text});
    while (!m_keys.empty() && (m_keys.size() > kKept || t - m_keys.front().ms > kForgetMs))
        m_keys.erase(m_keys.begin());
}

} // namespace varno::capture
