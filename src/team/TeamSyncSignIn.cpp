// E-mail code sign-in, the sign-in callback and sign-out.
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

// ---------------------------------------------------------------- sign-in

void TeamSync::whenSignedIn(const LoginCtx &ctx, Action action, std::function<void(bool)> done)
{
    // When a session exists the action isn't run here: done(true) tells the caller to carry on
    // itself. Otherwise the action is kept in pending_ until succeedSignIn runs it, and
    // done(false) is the cue to show the login.
    QPointer<TeamSync> self = this;
    client().currentSession([self, ctx, action = std::move(action), done = std::move(done)](Reply<AuthUser> r) {
        if (!self)
            return;
        if (r.ok) {
            self->email_ = r.value.email.isEmpty() ? std::nullopt : std::optional<QString>(r.value.email);
            self->notify();
            done(true);
            return;
        }
        self->loginCtx_ = ctx;
        self->pending_ = action;
        self->resetLogin();
        done(false);
    });
}

// Goes back to the address step. With linkSentTo_ empty, both verify and the link callback return
// before they ask the backend. busy_ is left alone, so callers clear it themselves.
void TeamSync::resetLogin()
{
    linkSentTo_.reset();
    loginError_.reset();
    codeExpired_ = false;
    attempts_ = 0;
    notify();
}

void TeamSync::sendCode(const QString &address, Done done)
{
    const QString trimmed = address.trimmed();
    if (!signin::validEmail(trimmed)) {
        loginError_ = signin::kBadAddress;
        ++shakeTick_;
        notify();
        call(done);
        return;
    }
    // Asking again for the same address during the wait sends nothing and sets no error. With a
    // wait of 60 seconds, a second press after 40 ends here, while a different address goes
    // through.
    if (resendAt_ && *resendAt_ > Clock::now() && linkSentTo_ == trimmed) {
        call(done);
        return;
    }
    busy_ = true;
    loginError_.reset();
    notify();
    QPointer<TeamSync> self = this;
    client().sendCode(trimmed, [self, trimmed, done](Outcome o) {
        if (!self)
            return;
        if (o.ok) {
            const QDateTime now = Clock::now();
            // The address is set only once the send has succeeded, since verify checks codes
            // against it. A new code also gets a full set of attempts and its own start time, from
            // which expiry is judged.
            self->linkSentTo_ = trimmed;
            self->sentAt_ = now;
            self->attempts_ = 0;
            self->codeExpired_ = false;
            self->resendAt_ = now.addSecs(self->options_.codeResendSeconds);
            ++self->clearTick_;
            self->busy_ = false;
        } else {
            logFailure(QStringLiteral("코드 보내기"), o.error);
            const signin::SendFailure f = signin::sendFailure(o.error);
            self->loginError_ = f.message;
            // The server's own word on the wait: the countdown of this address follows it.
            if (f.waitSeconds && self->linkSentTo_ == trimmed)
                self->resendAt_ = Clock::now().addSecs(*f.waitSeconds);
            self->busy_ = false;
        }
        self->notify();
        call(done);
    });
}

// Sends a typed code to the backend. Calls without a sent code, during another request or with the
// wrong number of digits end quietly through done and use up no attempt.
void TeamSync::verify(const QString &code, Done done)
{
    if (!linkSentTo_ || busy_) {
        call(done);
        return;
    }
    const QString digits = signin::codeDigits(code);
    // Counted in code points, not UTF-16 units, so a character outside the basic plane counts as
    // one.
    if (digits.toUcs4().size() != signin::kCodeLength) {
        call(done);
        return;
    }
    // Checked before the count goes up: if the limit were 5, five codes would reach the server and
    // the sixth would be turned down here. Only a newly sent code or resetLogin sets the count
    // back to zero.
    if (attempts_ >= signin::kMaxAttempts) {
        loginError_ = signin::kTooManyTries;
        codeExpired_ = true;
        ++clearTick_;
        ++shakeTick_;
        notify();
        call(done);
        return;
    }
    // Counted before the answer arrives, so a request that fails for any reason still uses an
    // attempt.
    ++attempts_;
    busy_ = true;
    loginError_.reset();
    notify();
    QPointer<TeamSync> self = this;
    client().verifyCode(*linkSentTo_, digits, [self, done](Reply<AuthUser> r) {
        if (!self)
            return;
        if (r.ok) {
            // busy_ stays true on this path; succeedSignIn clears it once the teams are restored
            // and the waiting action has finished.
            self->succeedSignIn(r.value, done);
            return;
        }
        self->busy_ = false;
        logFailure(QStringLiteral("코드 확인"), r.error);
        const signin::VerifyFailure f = signin::verifyFailure(r.error, self->sentAt_, Clock::now(),
                                                                   self->options_.codeLifetimeSeconds);
        self->loginError_ = f.message;
        if (f.expired)
            self->codeExpired_ = true;
        ++self->clearTick_;
        ++self->shakeTick_;
        self->notify();
        call(done);
    });
}

// Shared end of the code and link paths: teams are restored first, then the waiting action runs,
// then the login state is cleared. The action must call the function it is given, or busy_ stays
// true and done is never reached.
void TeamSync::succeedSignIn(const AuthUser &user, Done done)
{
    email_ = user.email.isEmpty() ? std::nullopt : std::optional<QString>(user.email);
    cachedMyID_.reset(); // a new account: read the stored session again
    notify();
    QPointer<TeamSync> self = this;
    restoreTeams([self, done] {
        if (!self)
            return;
        auto finish = [self, done] {
            if (!self)
                return;
            // Cleared before resetLogin, whose notify then shows both changes at once.
            self->busy_ = false;
            self->resetLogin();
            call(done);
        };
        if (self->pending_) {
            // Taken out of pending_ before it runs, so it runs once and anything it stores there
            // itself is not wiped afterwards.
            Action action = std::move(*self->pending_);
            self->pending_.reset();
            action(finish);
        } else {
            finish();
        }
    });
}

// Returns false for an address that is not the app's own redirect, and leaves the rest to the QUrl
// overload.
bool TeamSync::handle(const QString &address)
{
    // QUrl folds scheme and host to lower case, so both are compared on the text.
    const QString prefix = kRedirectScheme + QStringLiteral("://");
    if (!address.startsWith(prefix))
        return false;
    QStringView authority = QStringView(address).mid(prefix.size());
    qsizetype end = 0;
    while (end < authority.size() && !QStringView(u"/?#").contains(authority[end]))
        ++end;
    authority = authority.left(end);
    QStringView host = authority.mid(authority.lastIndexOf(u'@') + 1);
    if (const qsizetype port = host.indexOf(u':'); port >= 0)
        host = host.left(port);
    if (host != kRedirectHost)
        return false;
    return handle(QUrl(address));
}

// True means the address was the app's redirect, not that anyone was signed in; that result
// arrives later through the callback.
bool TeamSync::handle(const QUrl &url)
{
    if (url.scheme() != kRedirectScheme || url.host() != kRedirectHost)
        return false;
    // Only a sign-in this copy started may be completed by a link; anything
    // else could sign the user into an account that is not theirs.
    if (!linkSentTo_ || busy_)
        return true;
    busy_ = true;
    notify();
    QPointer<TeamSync> self = this;
    client().sessionFromUrl(url, [self](Reply<AuthUser> r) {
        if (!self)
            return;
        if (!r.ok) {
            // linkSentTo_ is kept, so the code can still be typed after a link has failed.
            self->busy_ = false;
            self->notify();
            return;
        }
        self->succeedSignIn(r.value, {});
    });
    return true;
}

void TeamSync::startAccountLogin(Ui ui)
{
    QPointer<TeamSync> self = this;
    // Used in two ways: called directly when a session already exists, or stored as the pending
    // action, where done is the finish step of succeedSignIn.
    Action followUp = [self, ui](std::function<void()> done) {
        call(ui.closeFlow);
        if (self)
            self->store_.showToast(QStringLiteral("로그인했어요 · ") + self->email_.value_or(QString()),
                                   signin::kToastSeconds);
        call(done);
    };
    whenSignedIn(LoginCtx::account(), followUp, [ui, followUp](bool signedIn) {
        if (signedIn)
            followUp({});
        else
            call(ui.showLogin);
    });
}

void TeamSync::logout(const Ui &ui)
{
    if (email_)
        call(ui.showLogout);
}

// With send set, waiting card changes are flushed first, and done(false) means some are still
// unsent and the person stays signed in. Without it, sign-out starts at once. done(true) comes
// only after signOut has completed.
void TeamSync::confirmLogout(Ui ui, bool send, std::function<void(bool)> done)
{
    QPointer<TeamSync> self = this;
    auto out = [self, ui, done] {
        if (!self)
            return;
        self->signOut([self, ui, done] {
            call(ui.closeFlow);
            call(ui.goNow);
            if (self)
                self->store_.showToast(QStringLiteral("로그아웃했어요 · 내 작업은 이 컴퓨터에 그대로"), signin::kToastSeconds);
            done(true);
        });
    };
    if (!send) {
        out();
        return;
    }
    busy_ = true;
    notify();
    flushCards([self, out, done] {
        if (!self)
            return;
        self->busy_ = false;
        self->notify();
        if (self->pendingCardChanges() > 0) {
            done(false);
            return;
        }
        out();
    });
}

// The order matters: card work stops, channels close one after another, the presence rows go out
// while the session still exists, then the backend signs out and the local state is cleared.
void TeamSync::signOut(Done done)
{
    // Collected up front, so the teams removed at the end are the same ones whose card work is
    // stopped here.
    QSet<QUuid> remote;
    for (const Team &t : store_.s().teams)
        if (t.remote)
            remote.insert(t.id);
    // No pass may start or finish while the sign-out waits for the backend.
    signingOut_ = true;
    for (const QUuid &id : std::as_const(remote)) {
        forgetCards(id);
        cancel(cardPullWork_, id);
    }
    retire(cardPushWork_.release());
    // A copy of the keys, so the indexes used below hold even if channels_ changes while the
    // channels close.
    const QList<QUuid> subscribed = channels_.keys();
    QPointer<TeamSync> self = this;
    forEachAsync(
        subscribed.size(),
        [self, subscribed](qsizetype i, std::function<void()> next) {
            if (self)
                self->unsubscribe(subscribed.at(i), next);
        },
        [self, remote, done] {
            if (!self)
                return;
            auto rest = [self, remote, done] {
                if (!self)
                    return;
                self->lastPublished_.clear();
                // The outcome is ignored, so local sign-out completes even when the backend can't
                // be reached.
                self->client().signOut([self, remote, done](Outcome) {
                    if (!self)
                        return;
                    self->cachedMyID_.reset();
                    self->store_.setMyUserID(std::nullopt);
                    const QList<QUuid> photos = self->store_.memberPhotos().keys();
                    for (const QUuid &user : photos)
                        self->store_.setMemberPhoto(user, std::nullopt);
                    self->email_.reset();
                    self->notify();
                    // Done before the state is copied below; a copy taken earlier would write the
                    // old current task back with setS.
                    if (self->store_.s().now && self->store_.s().now->isTeam())
                        self->store_.setAside();
                    AppState s = self->store_.s();
                    if (!remote.isEmpty()) {
                        s.teamSignedOut = true;
                        self->store_.setS(s);
                    }
                    s.teams.removeIf([&](const Team &t) { return remote.contains(t.id); });
                    self->store_.setS(s);
                    // If the active team was one of those removed, the first remaining team takes
                    // its place, or none when the list is empty. Team mode is switched off only in
                    // that last case.
                    if (s.activeTeamID && remote.contains(*s.activeTeamID)) {
                        s.activeTeamID = s.teams.isEmpty() ? std::nullopt : std::optional<QUuid>(s.teams.first().id);
                        self->store_.setS(s);
                    }
                    if (s.teams.isEmpty()) {
                        s.teamEnabled = false;
                        self->store_.setS(s);
                    }
                    self->signingOut_ = false;
                    call(done);
                });
            };
            // The user id has to be read here, before the sign-out callback clears it. Without an
            // id there are no rows to send.
            const std::optional<QUuid> me = self->myID();
            const QJsonArray rows = me ? absentRows(self->store_.s(), *me, Clock::now()) : QJsonArray();
            if (rows.isEmpty()) {
                rest();
                return;
            }
            // A failed write is logged and sign-out goes on.
            self->client().upsert(kPresence, rows, QStringLiteral("team_id,user_id"), [rest](Outcome o) {
                if (!o.ok)
                    logFailure(QStringLiteral("로그아웃 전 지금 비우기"), o.error);
                rest();
            });
        });
}

} // namespace varno::team
