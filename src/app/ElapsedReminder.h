#pragma once

#include "model/Records.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QTimer;
class Store;

namespace varno {

namespace platform {
class IdleSource;
}

// Remembers the long absence that an activity stamp ended. A tick or a window
// becoming key may stamp the last-activity time moments before the wake or
// unlock notification is handled; the resume rule then still sees the absence.
// While the session is known to be locked nothing stamps at all, so this only
// covers the moments around the notification and sessions without a bus.
class AbsenceMemo {
public:
    static constexpr double kLongAbsence = 14400; // seconds: the resume prompt's threshold
    static constexpr double kRecent = 600;        // how long after the stamp a wake/unlock still counts

    // Writes store.lastActiveAt = now (which arms the quiet save), noting a long gap.
    void stamp(Store &store, const QDateTime &now);
    // The start of a long absence that ended within kRecent before now; consumed.
    std::optional<QDateTime> takeRecent(const QDateTime &now);

private:
    std::optional<QDateTime> m_from;
    QDateTime m_endedAt;
};

// Counts the seconds the user is actually at the machine while the now item
// runs, and raises the check-in once per item when the count reaches the
// reminder interval. The count survives restarts through the store's
// reminderActive/reminderFor.
class ElapsedReminder final : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickMs = 30000;
    static constexpr double kIdleLimit = 180; // seconds without input: away
    static constexpr double kMaxDelta = 180;  // most a single tick adds

    // idle may be null (then the user always counts as present); a source that has not answered
    // yet counts the user as away until it says otherwise. With
    // startTimer false no timer runs and tests call step() themselves.
    ElapsedReminder(Store &store, platform::IdleSource *idle, AbsenceMemo *absence = nullptr,
                    bool startTimer = true, QObject *parent = nullptr);
    ~ElapsedReminder() override;

    static QList<int> choices() { return {15, 30, 60}; }
    static QString label(int minutes);

    // One tick (normally every 30 s from the timer).
    void step();
    // Counting starts afresh for whatever is the now item.
    void restartClock();
    // Silences check-ins for the current item until it changes.
    void muteCurrentToday();

    // Set and read by the wiring.
    std::function<void(const NowItem &, int)> onRemind;
    // True while the session is locked: the user counts as away whatever the
    // idle time says (input on the lock screen is not work).
    std::function<bool()> locked;
    int keepStreak = 0;
    std::optional<QString> mutedTitle;
    bool backoffOffered = false;

    // For tests and diagnostics.
    double activeSeconds() const { return m_activeSeconds; }
    std::optional<QDateTime> startedAt() const { return m_startedAt; }
    bool fired() const { return m_fired; }

private:
    void resumeClock(const NowItem &item);
    // Whether the idle source puts the user at the machine now.
    bool present();
    void persist();

    Store &m_store;
    platform::IdleSource *m_idle;
    AbsenceMemo *m_absence;
    QTimer *m_timer = nullptr;
    double m_activeSeconds = 0;
    QDateTime m_lastTick;
    std::optional<QDateTime> m_startedAt;
    bool m_fired = false;
    double m_idleLimit = kIdleLimit;
    bool m_seenPresent = false; // the source's last answer; none yet: away
};

} // namespace varno
