#pragma once
// Where the desktop runs a command for the capture key (GNOME's custom bindings), the app hears
// the key a moment after the chord (130–450 ms measured), and keys typed on at once into varno's
// own window meanwhile reach the window first. Nothing there takes a bare letter: they would show
// nowhere, and the capture the key opens would file the line without its start. The window keeps
// its last such keys (the ones no control of it took), with the trace of the chord where the
// window sees one (ChordMark.h: its very modifiers, with nothing between but its key). The capture
// the key opens in the window takes the keys typed after that trace; without one, the run of them
// typed just before the key came. And for a moment after the key closed a capture, keys the window
// gets and leaves are the line typed on at once: they go to that capture's draft.
// After a trace, the keys typed into a control of the window are capture's too. Where the window
// saw the chord's key, the window holds them back from the control until the key's command comes
// (they begin its line), and gives them to that control if none comes. What an input method makes
// of them (its composing and its finished text, sent to the control and never through the window)
// is held with them, in the order it came. A syllable the method finished before the trace (an
// engine finishes it as the chord's modifier goes down) stays in the control; one still open there
// at the trace goes on with the method's next word, and so goes whole to capture: the control's
// showing of it is withdrawn as capture takes the line. Where the desktop kept the key (GNOME 43
// and KWin 5.27 do), the trace is only the chord's modifiers, which a person also presses for
// other things: the keys go on to the control at once, and the command takes them back.
#include "ui/capture/ChordMark.h"

#include <QEvent>
#include <QInputMethodEvent>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
class QKeyEvent;

namespace varno::capture {

struct StrayKey {
    qint64 ms = 0;  // when the window got it
    QString text;   // what it types; empty: the chord's trace
    bool held = false; // held back from the control that had the keyboard
    bool inField = false; // given to that control at once (after the chord's modifiers alone)
};

// The line, from `keys` (oldest first), that belongs to a capture the key opened at `now`: keys
// older than kReachMs are not its (kTraceReachMs after a trace of the chord, which marks the
// line's start: a loaded desktop's command comes later); after the last trace of the chord, the
// keys typed since it, after the run the chord came in the middle of (typing on up to it: one
// line); without one, the last run of keys with no gap over kRunGapMs. A Return ends the line:
// what comes after it is no key of the line's.
struct StrayRule {
    static constexpr qint64 kReachMs = 1500;
    static constexpr qint64 kTraceReachMs = 3000;
    static constexpr QChar kReturn = u'\n';
    static constexpr qint64 kRunGapMs = 1000;
    // A key this close before the chord's modifier went down: the typing went on across it.
    static constexpr qint64 kCrossGapMs = 600;
    // After a closing by the key: the typing on at once is caught for this long, and then for as
    // long as it goes on with no longer gap.
    static constexpr qint64 kCatchMs = 1000;
    // `ended`: a Return ended the line (it waits, unfiled, for the person's own Return).
    static QString line(const std::vector<StrayKey> &keys, qint64 now, bool *ended = nullptr);
};

// What the capture the key opens gets of the keys the window kept.
struct StrayLine {
    QString text;
    // The line began before the chord in a control of the window's, which kept that start: the
    // rest alone is no line to file at the first Return.
    bool headElsewhere = false;
    // The syllable an input method is still composing for the line: shown as composing in the
    // field that takes the line, where the method's next word finishes it.
    QString composing;
    // A Return ended it before the key was heard: it waits in the field and says so.
    bool waited = false;
};

class StrayKeys final : public QObject
{
public:
    explicit StrayKeys(QObject *parent = nullptr);
    ~StrayKeys() override;

    // The window whose stray keys are kept; asked on every key (it may come and go).
    std::function<QWidget *()> window;
    // Monotonic milliseconds; tests set their own.
    std::function<qint64()> now;
    // The capture chord as a person reads it ("Shift+Alt+Space"); asked at each of its traces.
    std::function<QString()> chordText;
    // The desktop brings the key: its chord's key, when it passes that on, is no control's.
    std::function<bool()> keyFromDesktop;
    // The window saw the trace of a chord the desktop took.
    std::function<void()> onChord;
    // Whether keys typed after a trace are held back from the window's controls (capture is not
    // open in the window already).
    std::function<bool()> holdAfterChord;
    // How long they are held with no command coming: then they go to the control they were for.
    // A loaded desktop's command came up to 2.6 s after the chord; a second more.
    int holdMs = 4000;
    // The floating panel, while it is up, and its own trace of the chord (`crossed`: typing went
    // on across it there).
    std::function<QWidget *()> panel;
    std::function<void(bool crossed)> onPanelChord;

    // The line for a capture the key opens now; forgets every key kept. Keys held after a Return
    // that ended the line go on to the control they were for.
    StrayLine take();
    // Keys typed after a trace wait for the command: held back, or (the chord's key unseen)
    // given to the control at once and taken back from it when the command comes.
    bool holding() const { return m_holding || m_bare; }
    // The held keys go to the control they were for, in the order typed.
    void giveBack();
    // From now, for kCatchMs and while the typing goes on, each key the window leaves goes to
    // `sink`, its text added to what it got so far; a Return or the next showing ends it.
    void catchLine(std::function<void(const QString &line)> sink);
    void stopCatching();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct HeldKey {
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool autoRepeat;
        quint32 scanCode, virtualKey, nativeModifiers;
        std::shared_ptr<const QInputMethodEvent> im; // set: what an input method sent, not a key
    };
    void chordKey(const QKeyEvent *k, bool press);
    bool hold(const QKeyEvent *k, bool press);
    bool holdComposed(const QInputMethodEvent *e);
    void composedInPlace(QWidget *to, const QInputMethodEvent *e);
    void replay(QWidget *w, const std::vector<HeldKey> &keys);
    void stray(const QKeyEvent *k);
    bool bareKey(const QKeyEvent *k, bool press);
    void endBare();
    void withdraw();
    void feedChord(ChordTrace &trace, const QKeyEvent *k, bool press, Mark *mark);
    std::vector<StrayKey> m_keys;
    struct {
        const QKeyEvent *event = nullptr; // compared, never followed
        quint64 at = 0;
        int key = 0;
    } m_windowKey; // the window's last key
    ChordTrace m_chord;      // in the window
    ChordTrace m_panelChord; // in the floating panel
    quint64 m_typedSeq = 0;  // the window's keys that type, counted
    quint64 m_straySeq = 0;  // ... the count at the last one no control took
    bool m_headElsewhere = false; // the last trace came mid-run, that run's keys taken by a control
    bool m_holding = false;
    // After the chord's modifiers alone (its key the desktop's): a lone modifier, a layout switch
    // and the chord look alike, so nothing is held; the keys go to the control at once, and the
    // command, when it comes, takes back the ones it got (`m_bareInserted` characters) for its
    // line. A Return is held: a control's Return acts (the picker's chooses).
    bool m_bare = false;
    QPointer<QWidget> m_bareFor;
    int m_bareInserted = 0;
    const QKeyEvent *m_bareEvent = nullptr; // the last key it counted, compared, never followed
    bool m_replaying = false;
    std::vector<HeldKey> m_held;
    QPointer<QWidget> m_heldFor; // the control that had the keyboard as the hold began
    // The syllable an input method shows composing in a control of the window, and that control.
    QString m_openPreedit;
    QPointer<QWidget> m_openIn;
    QTimer m_holdEnd;
    std::function<void(const QString &)> m_sink;
    QString m_caught;
    qint64 m_lastCaught = -1;
};

} // namespace varno::capture
