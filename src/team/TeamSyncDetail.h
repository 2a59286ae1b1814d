#pragma once

// Small helpers shared by the files that make up TeamSync. Not for use elsewhere.
#include "team/CardMerge.h"
#include "team/TeamRows.h"

#include "model/AppState.h"
#include "model/Uuid.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class Store;

namespace varno::team::detail {

inline const QString kTeamFolders = QStringLiteral("team_folders");
inline const QString kTeamCards = QStringLiteral("team_cards");
inline const QString kMembers = QStringLiteral("members");
inline const QString kPresence = QStringLiteral("presence");
inline const QString kAvatars = QStringLiteral("avatars");
inline const QString kRedirectScheme = QStringLiteral("varno");
inline const QString kRedirectHost = QStringLiteral("auth-callback");

// Runs step(i, next) for i = 0 .. n-1, one after the other, then done.
inline void forEachAsync(qsizetype n, std::function<void(qsizetype, std::function<void()>)> step, std::function<void()> done)
{
    struct Loop {
        qsizetype n;
        std::function<void(qsizetype, std::function<void()>)> step;
        std::function<void()> done;
    };
    auto loop = std::make_shared<Loop>(Loop{n, std::move(step), std::move(done)});
    auto run = std::make_shared<std::function<void(qsizetype)>>();
    // `run` refers to itself only through the weak pointer, so the chain frees itself.
    std::weak_ptr<std::function<void(qsizetype)>> weakRun = run;
    *run = [loop, weakRun](qsizetype i) {
        if (i >= loop->n) {
            if (loop->done)
                loop->done();
            return;
        }
        auto self = weakRun.lock();
        loop->step(i, [loop, self, i] {
            if (self)
                (*self)(i + 1);
        });
    };
    (*run)(0);
}

inline void call(const std::function<void()> &f)
{
    if (f)
        f();
}

// A team known only from its backend row: no members, invited names or folders.
inline Team teamFromRow(const TeamRow &row)
{
    Team t;
    t.id = row.id;
    t.name = row.name;
    t.desc = row.description;
    t.inviteCode = row.invite_code;
    return t;
}

// A timer may be re-armed from inside its own timeout: never delete it there.
inline void retire(QTimer *timer)
{
    if (!timer)
        return;
    timer->stop();
    timer->deleteLater();
}

// Runs the event loop, user input held back, until `done` holds or `deadline` passes.
inline void waitUntil(const std::function<bool()> &done, const QDeadlineTimer &deadline)
{
    if (done() || deadline.hasExpired())
        return;
    QTimer wake; // makes the last wait return at the deadline
    wake.setSingleShot(true);
    wake.start(int(deadline.remainingTime()));
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
}

// The column the backend's triggers stamp at every change of a row. A write of a text carries
// the stamp of the row it was based on as its condition: it lands only over that version, and
// the condition is as short for a page of notes as for a word.
inline const QString kUpdatedAt = QStringLiteral("updated_at");
// The stamp as the backend wrote it, kept as text and sent back untouched: read as a date it
// would lose its microseconds and never match again. Empty when the row has none.
inline QString rowStamp(const QJsonObject &row)
{
    const QJsonValue v = row.value(kUpdatedAt);
    return v.isString() ? v.toString() : QString();
}
// How often a write reads the row again after a team-mate's change to another column came
// between, before it waits for the next pass.
inline constexpr int kStampTries = 4;

// How long a notice about texts handed back to the person stays: long enough to read a
// sentence of two parts.
inline constexpr double kKeptToastSeconds = 8;

// Hands back the differing card texts a first sync kept the team's over: one inbox card per
// team, every text whole, saying where the texts were and not whose they are.
void keepReplacedCards(Store &store, const QString &team, const QList<KeptCardText> &replaced);

inline QString avatarName(const QUuid &user)
{
    return Uuid::lowerText(user) + QStringLiteral(".png");
}

} // namespace varno::team::detail
