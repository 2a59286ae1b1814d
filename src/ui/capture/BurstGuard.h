#pragma once
// Where the desktop runs a command for the capture key (GNOME's custom bindings, a portal's key on
// Wayland), the panel takes the keyboard a moment after the key, and a quick hand has gone on
// typing into the program in front: the panel then gets the rest of that line. It knows by two
// signs: a key goes up that it never saw go down, or (where the key comes through the desktop)
// keys arrive sooner after it took the keyboard than anyone could react to it. Such a burst is the
// end of a line meant for the other program: its keys still land in the field, where the person
// sees them and keeps or clears them, but until the typing pauses they file nothing (Return in the
// burst saves no card). Keys typed after the pause are the person's own. A character an input
// method composed (Hangul) counts as a key of its own. Key times are when the display server got
// the keys: a desktop busy showing the panel may hold a hand's keys back and hand them on
// together, a gap in their times that no hand made. Keys that come closer together than fingers
// can press them show such a hold, and a pause that ends in them is no pause. How soon is too
// soon, and how long is a pause, go by the hand's own pace: a slow typist's next key in the middle
// of a word comes later than a quick one's.
#include <QEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QObject>
#include <QSet>
#include <algorithm>
#include <functional>
#include <vector>

namespace varno::capture {

class BurstGuard
{
public:
    // How long the keys must pause for the burst to be over; how soon after the opening a key
    // cannot have been typed for the panel.
    static constexpr qint64 kPauseMs = 250;
    static constexpr qint64 kBlindMs = 120;
    // Two keys down closer than this were held back and handed on together, not pressed so; a
    // hand needs at least kHandMs from one key to the next, so the first of n keys handed on
    // together went down (n - 1) * kHandMs before the last of them at the latest.
    static constexpr qint64 kTogetherMs = 10;
    static constexpr qint64 kHandMs = 30;
    // In beats of the hand's own pace (the middle of its last few gaps between keys): a first key
    // sooner than this after the opening went on with a line under way; a pause is longer.
    static constexpr double kReactBeats = 1.5;
    static constexpr double kPauseBeats = 2.5;
    static constexpr qint64 kSlowestBeatMs = 400;
    // The code of a character an input method composed: no key of its own goes up for it, and
    // its time is that of a key the method took, which may be shared by several characters.
    static constexpr quint32 kComposed = 0xFFFFFFFF;
    // The first keys since the opening that can show the line was under way before it.
    static constexpr size_t kFirstKeys = 6;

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
        m_lastDown = -1;
        m_pausedAt = -1;
        m_openingRun = 0;
        m_lastPress = -1;
        m_firstAt = -1;
        m_presses = 0;
        m_firstKeys.clear();
        m_gaps.clear();
    }
    // The panel took the keyboard at `ms`.
    void opened(qint64 ms)
    {
        if (m_openedAt < 0)
            m_openedAt = ms;
    }
    bool isOpened() const { return m_openedAt >= 0; }
    bool seenAny() const { return m_seenAny; }
    bool sawDown(quint32 code) const { return m_down.contains(code) || m_ignored.contains(code); }
    // An input method composed or committed text: its keys go up without coming down here.
    void composed() { m_composed = true; }
    bool broken() const { return m_broken; }

    // A key going down at `ms`. Returns false when it belongs to a broken burst (it types, but
    // files nothing); sets `breaks` when it is the key that shows the burst. `together`: the keys
    // of a composed character came at one time with the ones before them.
    bool press(quint32 code, bool modifier, bool repeat, qint64 ms, bool *breaks = nullptr, bool together = false)
    {
        if (modifier)
            return true;
        const bool key = !repeat && code != kComposed;
        together = together || (key && m_lastDown >= 0 && ms - m_lastDown < kTogetherMs);
        const qint64 pause = pauseMs(); // by the pace before this key
        if (!repeat) {
            // A gap counts towards the pace unless it was a hold (keys together) or a pause (as
            // long since the last key went down or up).
            // Before any pace is known a slow hand's first gap is as long as a quick one's pause:
            // it counts up to the slowest steady pace.
            const qint64 gap = ms - m_lastPress;
            const bool paused = m_gaps.empty() ? gap > kSlowestBeatMs : ms - std::max(m_lastPress, m_last) >= pause;
            if (m_lastPress >= 0 && gap >= kTogetherMs && !paused) {
                m_gaps.push_back(gap);
                if (m_gaps.size() > 4)
                    m_gaps.erase(m_gaps.begin());
            }
            m_lastPress = ms;
            if (!m_seenAny)
                m_firstAt = ms;
            // A composed character's time is a key's the input method took, shared or late: no
            // measure of how the keys came.
            if (code != kComposed && m_firstKeys.size() < kFirstKeys)
                m_firstKeys.push_back(ms);
            ++m_presses;
        }
        if (!m_seenAny && !m_broken && m_blind && m_openedAt >= 0 && ms - m_openedAt < kBlindMs) {
            m_broken = true;
            if (breaks)
                *breaks = true;
        } else if (!m_broken && together && m_openingRun > 0 && m_blind
                   && ms - m_openingRun * kHandMs - m_openedAt < kBlindMs) {
            // The first keys since the opening were held back: the first went down sooner than
            // their times say, sooner than anyone could react to the panel.
            m_broken = true;
            if (breaks)
                *breaks = true;
        } else if (!m_broken && together && m_pausedAt >= 0 && ms - m_pausedAt < kPauseMs) {
            // The pause that ended the burst was the desktop holding its keys back.
            m_broken = true;
            m_pausedAt = -1;
            if (breaks)
                *breaks = true;
        } else if (!m_broken && m_blind && !repeat && m_firstAt >= 0 && m_openedAt >= 0
                   && m_presses <= int(kFirstKeys) && !m_gaps.empty() && firstDownMs() - m_openedAt < reactMs()) {
            // The first key came within a beat and a half of the hand's pace after the opening:
            // the next key of a word under way, not the first of a line begun for the panel. Where
            // the desktop held the first keys back and handed them on together, the first went
            // down a beat of the hand's pace a key before the last of them.
            m_broken = true;
            m_firstAt = -1;
            if (breaks)
                *breaks = true;
        } else if (m_broken && !repeat && ms - m_last >= pause) {
            m_broken = false;
            m_pausedAt = ms;
        }
        if (key) {
            // The run of keys handed on together with the first one since the opening.
            m_openingRun = !m_seenAny ? 1 : (m_openingRun > 0 && together ? m_openingRun + 1 : 0);
            m_lastDown = ms;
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
    // now.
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

    // The hand's pace: the middle of its last gaps between keys; 0 before two keys.
    qint64 paceMs() const
    {
        if (m_gaps.empty())
            return 0;
        std::vector<qint64> g = m_gaps;
        std::nth_element(g.begin(), g.begin() + g.size() / 2, g.end());
        return g[g.size() / 2];
    }
    qint64 reactMs() const { return std::max(kBlindMs, qint64(kReactBeats * double(paceMs()))); }
    // When the first key since the opening went down: the desktop may have held the first keys
    // back and handed them on together (a hand needs kHandMs a key at least) or faster than the
    // hand typed them (a gap under two thirds of its beat): the first went down at least what
    // each of those gaps lacks of that before it arrived.
    qint64 firstDownMs() const
    {
        if (m_firstKeys.empty())
            return m_firstAt;
        const qint64 beat = std::max(kHandMs, paceMs());
        qint64 back = 0;
        for (size_t j = 0; j + 1 < m_firstKeys.size(); ++j) {
            const qint64 gap = m_firstKeys[j + 1] - m_firstKeys[j];
            if (gap < kTogetherMs)
                back += kHandMs - gap;
            else if (3 * gap < 2 * beat)
                back += beat - gap;
            else
                break;
        }
        qint64 first = m_firstKeys.front() - back;
        // Two of them handed on together show the desktop was holding the hand's keys back, and a
        // desktop catching up (KWin's first showing in a session) hands them on still late, at
        // gaps that look like a hand's: each went down at least a beat after the one before it,
        // so the first went down that many beats before any of them arrived.
        bool held = false;
        for (size_t j = 0; j + 1 < m_firstKeys.size(); ++j)
            held = held || m_firstKeys[j + 1] - m_firstKeys[j] < kTogetherMs;
        if (held) {
            for (size_t j = 1; j < m_firstKeys.size(); ++j)
                first = std::min(first, m_firstKeys[j] - qint64(j) * beat);
        }
        return first;
    }
    qint64 pauseMs() const { return std::max(kPauseMs, qint64(kPauseBeats * double(paceMs()))); }

private:
    QSet<quint32> m_down, m_ignored;
    bool m_broken = false;
    bool m_blind = false;
    bool m_seenAny = false;
    bool m_composed = false;
    qint64 m_openedAt = -1;
    qint64 m_last = 0;
    qint64 m_lastDown = -1; // the last key's down, repeats aside
    qint64 m_pausedAt = -1; // the first key after the pause that ended a burst
    int m_openingRun = 0; // keys in the run that began with the first key since the opening
    qint64 m_lastPress = -1;  // the last down, composed characters included
    qint64 m_firstAt = -1;    // the first down since the opening, when it came before anything else
    int m_presses = 0;
    std::vector<qint64> m_firstKeys; // the first downs since the opening
    std::vector<qint64> m_gaps; // the last few gaps between downs, holds and pauses aside
};

// The guard on the panel's field: counts its keys and composed characters, refuses the Return of
// a burst, and calls `onBroken` when one breaks.
class BurstFilter final : public QObject
{
public:
    using QObject::QObject;
    BurstGuard guard;
    std::function<void()> onBroken;
    std::function<void()> onActive; // the panel window became the active one
    std::function<void()> onRefused; // a Return filed nothing: it came in a burst
    qint64 lastKeyAt = -1; // by `now`: the field's last key or composed text
    // The typing into the field goes on: its last key came sooner than a pause of the hand's.
    bool typingOn() const { return lastKeyAt >= 0 && now && now() - lastKeyAt < guard.pauseMs(); }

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
    // The keys a burst may type but not act with.
    static bool files(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

    // The clock of the guard's times (monotonic milliseconds); tests set their own. With
    // `serverClock` the times are the display server's instead: each key's own time, the time the
    // window manager made the panel active (`activated`), and the time of the last key pressed
    // (`lastKeyTime`) for a composed character, whose keys the input method took. A UI thread
    // slow to read its events then moves no key nearer to the opening.
    std::function<qint64()> now;
    bool serverClock = false;
    std::function<qint64()> lastKeyTime;
    // The server time of the first key the server brought to the panel: an input method answers
    // late, and by the first syllable's arrival the last key pressed may be several keys on.
    std::function<qint64()> firstKeyTime;
    std::function<bool(quint32)> wentDownHere; // the server brought that key's down to the panel
    // The last two keys the server brought to the panel came at one time (an input method takes
    // the keys themselves).
    std::function<bool()> keysTogether;
    QObject *field = nullptr; // the keys are counted here

    // The window manager made the panel the active window at the server time `ms`.
    void activated(qint64 ms) { guard.opened(ms); }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::WindowActivate) {
            if (onActive)
                onActive();
            if (!serverClock)
                guard.opened(now());
            return false;
        }
        if (e->type() == QEvent::InputMethod && watched == field) {
            auto *im = static_cast<QInputMethodEvent *>(e);
            // Where the display server says which downs came here, each up is judged by that:
            // an up of a key gone down in another program still ends its line, though a syllable
            // composed here came before it.
            if (!wentDownHere)
                guard.composed();
            if (im->commitString().isEmpty() && im->preeditString().isEmpty())
                return false;
            lastKeyAt = now();
            qint64 ms = now();
            if (serverClock && !guard.seenAny() && firstKeyTime && firstKeyTime())
                ms = firstKeyTime();
            else if (serverClock && lastKeyTime && lastKeyTime())
                ms = lastKeyTime();
            openedBy(ms);
            bool breaks = false;
            guard.press(BurstGuard::kComposed, false, false, ms, &breaks, keysTogether && keysTogether());
            if (breaks && onBroken)
                onBroken();
            return false; // what was composed always shows
        }
        // Keys the field leaves pass on to its parents: each is counted once, at the field.
        if ((e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) || watched != field)
            return QObject::eventFilter(watched, e);
        auto *k = static_cast<QKeyEvent *>(e);
        const quint32 code = k->nativeScanCode() ? k->nativeScanCode() : quint32(k->key());
        const bool modifier = isModifier(k->key());
        const qint64 ms = serverClock && k->timestamp() ? qint64(k->timestamp()) : now();
        if (e->type() == QEvent::KeyPress) {
            if (!modifier) {
                openedBy(ms);
                lastKeyAt = now();
            }
            bool breaks = false;
            const bool pass = guard.press(code, modifier, k->isAutoRepeat(), ms, &breaks);
            if (breaks && onBroken)
                onBroken();
            const bool refused = !pass && files(k->key());
            if (refused && onRefused)
                onRefused();
            return refused; // the line stays in the field; closing is always possible
        }
        // An input method takes a key's down and lets its up through, and may do so before the
        // text it made arrives: a down the display server brought here is no sign of a burst.
        if (!guard.sawDown(code) && wentDownHere && wentDownHere(code))
            return false;
        const bool held = k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (guard.release(code, modifier, k->isAutoRepeat(), held, ms) && onBroken)
            onBroken();
        return false;
    }

private:
    // A key read before the window manager's word that the panel is active came with the opening.
    void openedBy(qint64 ms)
    {
        if (serverClock && !guard.isOpened())
            guard.opened(ms);
    }
};

} // namespace varno::capture
