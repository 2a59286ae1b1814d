#pragma once
// Where the desktop runs a command for the capture key (GNOME's custom bindings, a portal's key on
// Wayland), the panel takes the keyboard a moment after the key, and a quick hand has gone on
// typing into the program in front: the panel then gets the rest of that line. It knows by two
// signs: a key goes up that it never saw go down, or (where the key comes through the desktop)
// keys arrive sooner after it took the keyboard than anyone could react to it. What came in that
// burst is a fragment of a line meant for the other program: the field goes back to what it
// showed at the opening and keys are ignored until the typing pauses, so Return in the burst
// saves nothing. Keys typed after the pause are the person's own, for the panel.
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QSet>
#include <functional>

namespace varno::capture {

class BurstGuard
{
public:
    // How long the keys must pause for the burst to be over; how soon after the opening a key
    // cannot have been typed for the panel.
    static constexpr qint64 kPauseMs = 250;
    static constexpr qint64 kBlindMs = 120;

    // At every showing; `blind`: keys right after the opening count as a burst's.
    void arm(bool blind)
    {
        m_down.clear();
        m_ignored.clear();
        m_broken = false;
        m_blind = blind;
        m_seenAny = false;
        m_composed = false;
        m_openedAt = -1;
        m_last = 0;
    }
    // The panel took the keyboard at `ms`.
    void opened(qint64 ms)
    {
        if (m_openedAt < 0)
            m_openedAt = ms;
    }
    // An input method composed or committed text: its keys go up without coming down here.
    void composed() { m_composed = true; }
    bool broken() const { return m_broken; }

    // A key going down at `ms`. Returns false when it belongs to a broken burst (ignore it); sets
    // `breaks` when it is the key that shows the burst (the field goes back).
    bool press(quint32 code, bool modifier, bool repeat, qint64 ms, bool *breaks = nullptr)
    {
        if (modifier)
            return true;
        if (!m_seenAny && !m_broken && m_blind && m_openedAt >= 0 && ms - m_openedAt < kBlindMs) {
            m_broken = true;
            if (breaks)
                *breaks = true;
        } else if (m_broken && !repeat && ms - m_last >= kPauseMs) {
            m_broken = false;
        }
        m_seenAny = true;
        if (m_broken) {
            m_last = ms;
            m_ignored.insert(code);
            return false;
        }
        m_down.insert(code);
        return true;
    }

    // A key going up at `ms`, with the modifiers still held or not: true when it breaks the burst
    // now (the field goes back to what it showed at the opening).
    bool release(quint32 code, bool modifier, bool repeat, bool modifiersHeld, qint64 ms)
    {
        if (modifier || repeat)
            return false;
        if (m_down.remove(code))
            return false;
        if (m_ignored.remove(code)) {
            m_last = ms;
            return false;
        }
        // The capture chord's own key going up while its modifiers are still held, before anything
        // else came: the key that opened the panel, not a line meant for another program.
        if ((!m_seenAny && modifiersHeld) || m_composed) {
            m_seenAny = true;
            return false;
        }
        m_seenAny = true;
        m_last = ms;
        const bool fresh = !m_broken;
        m_broken = true;
        return fresh;
    }

private:
    QSet<quint32> m_down, m_ignored;
    bool m_broken = false;
    bool m_blind = false;
    bool m_seenAny = false;
    bool m_composed = false;
    qint64 m_openedAt = -1;
    qint64 m_last = 0;
};

// The guard on the panel's field: drops the burst's keys and calls `onBroken` when one breaks.
class BurstFilter final : public QObject
{
public:
    using QObject::QObject;
    BurstGuard guard;
    std::function<void()> onBroken;
    std::function<void()> onActive; // the panel window became the active one

    static bool isModifier(int key)
    {
        switch (key) {
        case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Alt: case Qt::Key_Meta: case Qt::Key_AltGr:
        case Qt::Key_Super_L: case Qt::Key_Super_R: case Qt::Key_Hyper_L: case Qt::Key_Hyper_R:
        case Qt::Key_CapsLock: case Qt::Key_NumLock: case Qt::Key_Mode_switch: case Qt::Key_Hangul:
        case Qt::Key_Hangul_Hanja:
            return true;
        default:
            return false;
        }
    }

    // The clock the guard's times come from (monotonic milliseconds); tests set their own.
    std::function<qint64()> now;
    QObject *field = nullptr; // the keys are counted here

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::WindowActivate) {
            if (onActive)
                onActive();
            guard.opened(now());
            return false;
        }
        if (e->type() == QEvent::InputMethod) {
            guard.composed();
            return false;
        }
        // Keys the field leaves pass on to its parents: each is counted once, at the field.
        if ((e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) || watched != field)
            return QObject::eventFilter(watched, e);
        auto *k = static_cast<QKeyEvent *>(e);
        const quint32 code = k->nativeScanCode() ? k->nativeScanCode() : quint32(k->key());
        const bool modifier = isModifier(k->key());
        const qint64 ms = now();
        if (e->type() == QEvent::KeyPress) {
            bool breaks = false;
            const bool pass = guard.press(code, modifier, k->isAutoRepeat(), ms, &breaks);
            if (breaks && onBroken)
                onBroken();
            return !pass && k->key() != Qt::Key_Escape; // closing is always possible
        }
        const bool held = k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (guard.release(code, modifier, k->isAutoRepeat(), held, ms) && onBroken)
            onBroken();
        return false;
    }
};

} // namespace varno::capture
