// Avatar upload and download.
#include "team/TeamSync.h"
#include "team/TeamSyncDetail.h"

#include "team/CardMerge.h"
#include "team/SignIn.h"
#include "team/TeamLog.h"
#include "team/TeamRows.h"

#include "model/Clock.h"
#include "model/Text.h"
#include "model/Uuid.h"
#include "store/FileOps.h"
#include "store/Store.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace varno::team {

using namespace detail;

// ---------------------------------------------------------------- avatars

void TeamSync::pushMyPhoto(Done done)
{
    // With no remote team or no signed-in user there are no member rows to stamp, so nothing is
    // sent, but `done` is still called.
    if (!hasRemoteTeams() || !myID()) {
        call(done);
        return;
    }
    // One run at a time. A call during a run only leaves a mark, and its `done` fires right away,
    // before its photo has gone out.
    if (photoPushing_) {
        photoPushAgain_ = true;
        call(done);
        return;
    }
    photoPushing_ = true;
    auto cycle = std::make_shared<std::function<void()>>();
    // The function captures itself weakly, because a strong capture would be a reference cycle
    // that is never freed.
    std::weak_ptr<std::function<void()>> weakCycle = cycle;
    QPointer<TeamSync> self = this;
    *cycle = [self, weakCycle, done] {
        if (!self)
            return;
        // This strong reference travels in `next` through the pending callbacks and keeps the
        // function alive after pushMyPhoto has returned.
        auto keep = weakCycle.lock();
        // Ends the run; a sign-out meanwhile drops a cycle still asked for.
        auto stop = [self, done] {
            if (!self)
                return;
            self->photoPushing_ = false;
            self->photoPushAgain_ = false;
            call(done);
        };
        // Asked again in each cycle, since the user may have signed out or left the last remote
        // team during the previous one.
        const std::optional<QUuid> signedIn = self->myID();
        if (!signedIn || !self->hasRemoteTeams()) {
            stop();
            return;
        }
        // Cleared before the file is read, so a change arriving from here on marks another cycle.
        // Clearing it after the upload would lose that change.
        self->photoPushAgain_ = false;
        const QUuid me = *signedIn;
        const QString name = avatarName(me);
        // After each wait: still here and still signed in as the same user.
        auto still = [self, me] { return self && self->myID() == me; };
        auto next = [self, keep, stop] {
            if (!self)
                return;
            // Calls made meanwhile fold into one: three during an upload give a single further
            // cycle, which reads the file afresh.
            if (self->photoPushAgain_) {
                (*keep)();
                return;
            }
            stop();
        };
        // Filters by user alone, so one update stamps my rows in every team; no date writes null.
        auto stamp = [self, me, next](const std::optional<QDateTime> &at) {
            const QJsonObject payload{{QStringLiteral("photo_at"),
                                       at ? QJsonValue(writeBackendDate(*at)) : QJsonValue(QJsonValue::Null)}};
            self->client().update(kMembers, payload, {Filter::eq(QStringLiteral("user_id"), Uuid::text(me))},
                                  [next](Outcome o) {
                                      if (!o.ok)
                                          logFailure(QStringLiteral("내 사진 올리기"), o.error);
                                      next();
                                  });
        };
        QByteArray bytes;
        const auto read = fileops::readWhole(self->options_.folder + QStringLiteral("/avatar.png"), &bytes);
        if (read == fileops::ReadStatus::Ok) {
            self->client().upload(kAvatars, name, bytes, QStringLiteral("image/png"), QStringLiteral("60"), true,
                                  [still, stamp, next, stop](Outcome o) {
                                      if (!still()) {
                                          stop();
                                          return;
                                      }
                                      // A failed upload leaves photo_at as it was and is repeated
                                      // only if another push was asked for meanwhile.
                                      if (!o.ok) {
                                          logFailure(QStringLiteral("내 사진 올리기"), o.error);
                                          next();
                                          return;
                                      }
                                      stamp(Clock::now());
                                  });
        } else {
            // The removal's outcome is not looked at: photo_at is cleared either way.
            self->client().removeObjects(kAvatars, {name}, [still, stamp, stop](Outcome) {
                if (!still()) {
                    stop();
                    return;
                }
                stamp(std::nullopt);
            });
        }
    };
    (*cycle)();
}

// Downloads one user's avatar into the store. A second call for the same user while the first is
// under way is dropped, not queued.
void TeamSync::fetchPhoto(const QUuid &user)
{
    if (photoFetching_.contains(user))
        return;
    photoFetching_.insert(user);
    QPointer<TeamSync> self = this;
    client().download(kAvatars, avatarName(user), [self, user](Reply<QByteArray> r) {
        if (!self)
            return;
        if (r.ok)
            self->store_.setMemberPhoto(user, r.value);
        else
            logFailure(QStringLiteral("팀원 사진 받기"), r.error);
        // Removed after success and failure alike, otherwise a failed download would block later
        // ones for this user.
        self->photoFetching_.remove(user);
    });
}

} // namespace varno::team
