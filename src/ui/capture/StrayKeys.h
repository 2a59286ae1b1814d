#pragma once
// Where the desktop runs a command for the capture key (GNOME's custom bindings), the app hears
// the key a moment after the chord (130–450 ms measured), and keys typed on at once into varno's
// own window meanwhile reach the window first. Nothing there takes a bare letter: they would show
// nowhere, and the capture the key opens would file the line without its start. The window keeps
// its last such keys (the ones no control of it took), with the trace of the chord where the
// window sees one: its Alt or Super going down, and up again with no key of the window's between
// but the chord's own space (the desktop took the key, or passed it on too). The capture the key
// opens in the window takes the keys typed after that trace; without one, the run of them typed
// just before the key came. And for a moment after the key closed a capture, keys the window
// gets and leaves are the line typed on at once: they go to that capture's draft.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class QWidget;
class QKeyEvent;

namespace varno::capture {

struct StrayKey {
    qint64 ms = 0;  // when the window got it
    QString text;   // what it types; empty: the chord's trace
};

// The line, from `keys` (oldest first), that belongs to a capture the key opened at `now`: keys
// older than kReachMs are not its (kTraceReachMs after a trace of the chord, which marks the
// line's start: a loaded desktop's command comes later); after the last trace of the chord, the
// keys typed since it; without one, the last run of keys with no gap over kRunGapMs. A Return
// ends the line: what comes after it is no key of the line's.
struct StrayRule {
    static constexpr qint64 kReachMs = 1500;
    static constexpr qint64 kTraceReachMs = 3000;
    static constexpr QChar kReturn = u'\n';
    static constexpr qint64 kRunGapMs = 1000;
    // After a closing by the key: the typing on at once is caught for this long, and then for as
    // long as it goes on with no longer gap.
    static constexpr qint64 kCatchMs = 1000;
    static QString line(const std::vector<StrayKey> &keys, qint64 now);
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
    // The window saw the trace of a chord the desktop took.
    std::function<void()> onChord;

    // The line for a capture the key opens now in the window; forgets every key kept.
    QString take();
    // From now, for kCatchMs and while the typing goes on, each key the window leaves goes to
    // `sink`, its text added to what it got so far; a Return or the next showing ends it.
    void catchLine(std::function<void(const QString &line)> sink);
    void stopCatching();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void chordKey(const QKeyEvent *k, bool press);
    void stray(const QKeyEvent *k);
    std::vector<StrayKey> m_keys;
    // The chord under way as the window sees it: its Alt or Super went down at m_chordAt.
    qint64 m_chordAt = -1;
    bool m_chordTyped = false; // a key other than the chord's space came while it was down
    std::function<void(const QString &)> m_sink;
    QString m_caught;
    qint64 m_lastCaught = -1;
};

} // namespace varno::capture
