#pragma once

#include "platform/IdleTime.h"

#include <QElapsedTimer>
#include <QTimer>

#include <memory>
#include <optional>

// Idle time from the Wayland compositor itself, for a session whose bus cannot tell (KWin answers
// the screen saver's question with NotSupported, and its Xwayland has no screen-saver extension).
namespace varno::platform {

// Seconds since input, from a compositor that only says "idle for the timeout" and "back": the
// idle notification protocols give no count, and a notification's timeout runs from its making,
// not from the last input. So nothing is known until the first input after the start (or until
// the compositor is seen to hold idle off); then after "idle" the count is the timeout plus the
// time since, and before it the last input lies less than the timeout back and counts as now.
class IdleFromNotices {
public:
    explicit IdleFromNotices(qint64 timeoutMs) : m_timeoutMs(timeoutMs) {}
    void idled(qint64 atMs);
    // Input after "idle"; the first also ends the unknown start.
    void resumed(qint64 atMs);
    // Input seen since the start by other means (a watch of its own for the first input), or the
    // compositor holds idle off (a playing video): the person counts as present from here.
    void inputSeen();
    // None before any input was seen since the start.
    std::optional<double> seconds(qint64 nowMs) const;
    bool idle() const { return m_idledAt.has_value(); }
    bool seen() const { return m_seen; }

private:
    qint64 m_timeoutMs;
    std::optional<qint64> m_idledAt;
    bool m_seen = false;
};

// A connection of its own to WAYLAND_DISPLAY (the window goes through Xwayland), read from the
// event loop and never waited on: the registry's globals arrive, a sync after them tells whether
// the compositor offers idle notifications (ext_idle_notifier_v1, else KWin's org_kde_kwin_idle)
// and a seat. A compositor that goes away leaves the source absent. Until the first input after
// the start the source has no answer: a second notification with a timeout of a millisecond goes
// idle at once and comes back on that input, then is let go.
class WaylandIdle final : public ProbedIdle {
    Q_OBJECT
public:
    // Short beside the app's idle limit (three minutes), so the count is exact from there on;
    // a pause in typing costs the compositor two small events.
    static constexpr qint64 kNoticeAfterMs = 2000;
    // The first-input watch that has not gone idle by then never will: the compositor holds idle
    // off (a program inhibits it), and the person counts as present as the main notification
    // will say too.
    static constexpr int kHeldOffAfterMs = 3000;

    explicit WaylandIdle(QObject *parent = nullptr);
    ~WaylandIdle() override;

    std::optional<double> secondsSinceInput() override;
    IdleKind kind() const override { return IdleKind::wayland; }

private:
    struct Wl;
    friend struct Wl;
    void read();
    void globalsDone();
    void lost(const char *why);
    void drop();
    void firstInput();

    std::unique_ptr<Wl> m_wl;
    std::unique_ptr<Wl> m_dropped; // let go inside a listener, freed on the next turn
    IdleFromNotices m_model{kNoticeAfterMs};
    QElapsedTimer m_clock;
    QTimer m_heldOff; // the first-input watch's time to go idle
};

} // namespace varno::platform
