#include "app/ElapsedReminder.h"

#include "model/Clock.h"
#include "platform/IdleTime.h"
#include "store/Store.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace varno {

void AbsenceMemo::stamp(Store &store, const QDateTime &now)
{
    const QDateTime last = store.lastActiveAt();
    if (last.isValid() && last.msecsTo(now) >= qint64(kLongAbsence * 1000)) {
        m_from = last;
        m_endedAt = now;
    }
    store.setLastActiveAt(now); // arms the store's quiet save
}

std::optional<QDateTime> AbsenceMemo::takeRecent(const QDateTime &now)
{
    if (!m_from)
        return std::nullopt;
    std::optional<QDateTime> out;
    const qint64 since = m_endedAt.msecsTo(now);
    if (since >= 0 && since <= qint64(kRecent * 1000))
        out = m_from;
    m_from.reset();
    return out;
}

ElapsedReminder::ElapsedReminder(Store &store, platform::IdleSource *idle, AbsenceMemo *absence,
                                 bool startTimer, QObject *parent)
    : QObject(parent), m_store(store), m_idle(idle), m_absence(absence), m_lastTick(Clock::now())
{
    int tickMs = kTickMs;
#ifdef VARNO_REMINDER_TEST_HOOK
    // Test builds only: the Wayland journeys watch the count stop and go on within a minute.
    if (const int ms = qEnvironmentVariableIntValue("VARNO_TEST_REMINDER_TICK_MS"); ms > 0)
        tickMs = ms;
    if (const int s = qEnvironmentVariableIntValue("VARNO_TEST_IDLE_LIMIT"); s > 0)
        m_idleLimit = s;
#endif
    if (!startTimer)
        return;
    m_timer = new QTimer(this);
    m_timer->setInterval(tickMs);
    // The one periodic timer of the application; coarse so the system may batch wake-ups.
    m_timer->setTimerType(Qt::CoarseTimer);
    QPointer<ElapsedReminder> self(this);
    connect(m_timer, &QTimer::timeout, this, [self] {
        if (self)
            self->step();
    });
    m_timer->start();
}

ElapsedReminder::~ElapsedReminder() = default;

QString ElapsedReminder::label(int minutes)
{
    if (minutes >= 0 && minutes < 60)
        return QString::number(minutes) + QStringLiteral("분");
    if (minutes % 60 == 0)
        return QString::number(minutes / 60) + QStringLiteral("시간");
    return QString::number(minutes / 60) + QStringLiteral("시간 ") + QString::number(minutes % 60) +
           QStringLiteral("분");
}

void ElapsedReminder::step()
{
    const AppState &s = m_store.s();
    if (!s.now) {
        if (!m_startedAt && !m_store.reminderFor())
            return;
        m_startedAt.reset();
        m_activeSeconds = 0;
        m_fired = false;
        persist();
        return;
    }
    const NowItem item = *s.now;
    if (m_startedAt != item.at) {
        if (!m_startedAt) {
            resumeClock(item);
        } else {
            restartClock();
            keepStreak = 0;
            mutedTitle.reset();
            backoffOffered = false;
        }
        return;
    }

    const QDateTime now = Clock::now();
    // A clock set back would give a negative span; time never counts backwards.
    const double delta = std::clamp(m_lastTick.msecsTo(now) / 1000.0, 0.0, kMaxDelta);
    m_lastTick = now;
    // Locked counts as away (input on the lock screen is not work).
    const bool away = locked && locked();
    if (!away && present()) {
        m_activeSeconds += delta;
        if (m_absence) {
            m_absence->stamp(m_store, now);
        } else {
            m_store.setLastActiveAt(now);
        }
        persist();
    }

    const AppState &cur = m_store.s();
    if (!cur.watcherEnabled || cur.resting.value_or(false) || m_fired)
        return;
    if (mutedTitle && *mutedTitle == item.title)
        return;
    const double threshold = cur.remindAfterMinutes ? double(*cur.remindAfterMinutes) * 60 : 3600;
    if (m_activeSeconds >= threshold) {
        m_fired = true;
        if (onRemind)
            onRemind(item, int(m_activeSeconds / 60));
    }
}

bool ElapsedReminder::present()
{
    if (!m_idle)
        return true;
    if (const std::optional<double> idle = m_idle->secondsSinceInput()) {
        m_seenPresent = *idle < m_idleLimit;
        return m_seenPresent;
    }
    // A desktop that can never tell counts all the time. A source without an answer yet (still
    // asked at start, or a compositor that has seen no input since the app started) keeps its
    // last one, and before any the person counts as away: a start long after they left must
    // count nothing.
    if (m_idle->kind() == platform::IdleKind::none)
        return true;
    return m_seenPresent;
}

void ElapsedReminder::restartClock()
{
    m_activeSeconds = 0;
    m_lastTick = Clock::now();
    const AppState &s = m_store.s();
    m_startedAt = s.now ? std::optional<QDateTime>(s.now->at) : std::nullopt;
    m_fired = false;
    persist();
}

void ElapsedReminder::resumeClock(const NowItem &item)
{
    m_lastTick = Clock::now();
    m_startedAt = item.at;
    m_fired = false;
    const std::optional<QDateTime> persistedFor = m_store.reminderFor();
    m_activeSeconds = (persistedFor && *persistedFor == item.at) ? m_store.reminderActive() : 0;
    keepStreak = 0;
    mutedTitle.reset();
    backoffOffered = false;
    persist();
}

void ElapsedReminder::muteCurrentToday()
{
    const AppState &s = m_store.s();
    mutedTitle = s.now ? std::optional<QString>(s.now->title) : std::nullopt;
}

void ElapsedReminder::persist()
{
    // Each assignment arms the store's quiet save (at most one pending).
    m_store.setReminderActive(m_activeSeconds);
    if (m_store.reminderFor() != m_startedAt)
        m_store.setReminderFor(m_startedAt);
}

} // namespace varno
