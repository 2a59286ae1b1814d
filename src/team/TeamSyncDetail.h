#pragma once

// Small helpers shared by the files that make up TeamSync. Not for use elsewhere.
#include "team/TeamRows.h"

#include "model/AppState.h"
#include "model/Uuid.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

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

// A conditional update carries the old values in its address. Old values too long for an address
// (servers and proxies turn away heads of some kilobytes) cannot be sent that way: the update then
// goes without the condition, as before there was one.
inline constexpr qsizetype kFilterBytes = 6000;
inline bool fitsFilter(const QStringList &oldValues)
{
    qsizetype bytes = 0;
    for (const QString &v : oldValues)
        bytes += QUrl::toPercentEncoding(v).size();
    return bytes <= kFilterBytes;
}

inline QString avatarName(const QUuid &user)
{
    return Uuid::lowerText(user) + QStringLiteral(".png");
}

} // namespace varno::team::detail
