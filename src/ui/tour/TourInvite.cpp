// Invitations, the creator's tour and the join toast.
#include "ui/tour/TourController.h"
#include "model/Korean.h"

#include "app/UIState.h"
#include "model/Text.h"
#include "team/TeamReplies.h"
#include "team/TeamSync.h"
#include "ui/kit/PlainText.h"
#include "ui/parts/InviteCode.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

namespace varno::tour {

namespace {

// The key is an exact string in the settings' `tours`, so its spelling must stay fixed: `QUuid`
// writes lower case, and `toUpper` turns an id ending in `9af` into one ending in `9AF`. With
// another case, `beginCreator` would not find a mark stored this way.
QString teamMark(const QUuid &id)
{
    return QStringLiteral("team:") + id.toString(QUuid::WithoutBraces).toUpper();
}

const QString kUnknownInvite = QStringLiteral("초대를 찾을 수 없어요. 링크를 다시 확인해 주세요.");

// The first of several equal keys wins. A key present without a value gives an empty string, not
// nullopt, so callers still test for emptiness.
std::optional<QString> firstQueryItem(const QUrlQuery &query, const QString &key)
{
    for (const auto &[k, v] : query.queryItems(QUrl::FullyDecoded))
        if (k == key)
            return v;
    return std::nullopt;
}

} // namespace

// The link's own names fill the sheet at once; the server's preview replaces them when it answers
// later. `inviteCode_` and the mode together identify the invitation, and every later answer is
// compared with both before it may touch the tour.
void TourController::beginInvite(const QString &link, bool demo)
{
    const auto code = varno::parts::inviteCode(link);
    // A link without a code leaves the current tour as it was and only raises the error.
    if (!code) {
        d_.tour->setCodeError(true);
        return;
    }
    // The mode picked here decides the later exits: `joined` ends the tour or goes on to the
    // folder step, while `invited` falls back to the welcome card or goes on to the keys step.
    reset(d_.store->s().onboarded ? TourMode::joined : TourMode::invited);
    demo_ = demo;
    inviteCode_ = *code;
    const TourMode mode = d_.tour->mode();

    QPointer<TourController> self = this;
    d_.team->preview(*code, [self, code = *code, mode](std::optional<team::InvitePreview> preview) {
        if (!self)
            return;
        Tour &t = *self->d_.tour;
        if (self->inviteCode_ != code || !t.active() || t.mode() != mode)
            return; // a newer invitation took over
        // Only a code the server does not know ends the invitation. After any other failure the
        // sheet stays up with the names taken from the link.
        if (!preview) {
            if (self->d_.team->previewUnknown())
                self->inviteUnknown();
            return;
        }
        t.setInvitePreview(preview);
        if (const auto owner = preview->owner()) {
            const QString name = tourPlainName(*owner);
            // The owner may be this very user, who must not appear as their own team-mate.
            if (!name.isEmpty() && name != self->ownName())
                t.mate = name;
        }
        const QString teamName = tourPlainName(preview->name);
        if (!teamName.isEmpty())
            self->inviteTeam_ = teamName;
        // `inviteTeam_` is a plain member that announces nothing, so the redraw has to be asked
        // for.
        self->setNeedsRender();
    });

    const QUrl url(Text::trimSpacesAndNewlines(link));
    // The query is split while still encoded and decoded per value afterwards: `by=A%26B` stays
    // one item and reads `A&B`. Decoding first would cut it at the ampersand. An invalid URL gives
    // an empty query, hence the default names.
    const QUrlQuery query(url.isValid() ? url.query(QUrl::FullyEncoded) : QString());
    if (const auto by = firstQueryItem(query, QStringLiteral("by"))) {
        const QString name = tourPlainName(*by);
        if (!name.isEmpty() && name != ownName())
            d_.tour->mate = name;
    }
    const auto t = firstQueryItem(query, QStringLiteral("t"));
    const QString teamName = t ? tourPlainName(*t) : QString();
    // Assigned even when the link names no team, so that an earlier invitation's team name does
    // not remain.
    inviteTeam_ = teamName.isEmpty() ? QStringLiteral("Quorvelle") : teamName;

    d_.tour->setStep(TourStep::joinSheet);
    activate();
    // Someone signed in may already belong to the team; `openIfMember` then ends the tour and
    // opens that team instead of offering to join.
    if (d_.team->email())
        openIfMember();
}

void TourController::inviteUnknown()
{
    Tour &t = *d_.tour;
    // The refusal can arrive late, so it counts only while the invitation is still on offer or
    // waiting for a sign-in.
    switch (t.step()) {
    case TourStep::joinSheet:
    case TourStep::login: break;
    default: return; // joined already, or left the invitation
    }
    d_.team->resetLogin();
    if (t.mode() == TourMode::invited && !d_.store->s().onboarded) {
        // A new user: back on the welcome card, whose code entry says the code is wrong.
        reset(TourMode::personal);
        t.setStep(TourStep::welcome);
        t.setCodeEntry(true);
        t.setCodeError(true);
        activate();
        return;
    }
    t.setActive(false);
    render();
    d_.store->showToast(kUnknownInvite, 2.6);
    activate();
}

bool TourController::openIfMember()
{
    for (const Team &team : d_.store->s().teams) {
        // `inviteCode_` is already in parsed form, so the team's code is parsed too before
        // comparing. A code that does not parse gives nullopt, which equals no string. Teams kept
        // only here are passed over.
        if (!team.remote || varno::parts::inviteCode(team.inviteCode) != inviteCode_)
            continue;
        d_.tour->setActive(false);
        render();
        d_.ui->goTeam(team.id, Pane::team, *d_.store);
        d_.store->showToast(QStringLiteral("이미 ") + Korean::teamPhrase(kit::PlainText::shortName(tourPlainName(team.name))) + QStringLiteral("에 있어요"), 2.6);
        activate();
        return true;
    }
    return false;
}

// `drawn` is the code the pressed sheet was drawn for. If another invitation has replaced it
// since, the press does nothing rather than join a team the user was not shown.
void TourController::confirmJoin(const QString &drawn)
{
    Tour &t = *d_.tour;
    if (!t.active() || t.step() != TourStep::joinSheet || drawn != inviteCode_)
        return;
    QPointer<TourController> self = this;
    const QString code = inviteCode_;
    const TourMode mode = t.mode();
    d_.team->joinTeam(code, [self, code, mode](std::optional<Team> team) {
        if (!self)
            return;
        Tour &t = *self->d_.tour;
        // The answer belongs to the invitation that asked for it.
        if (!t.active() || self->inviteCode_ != code || t.mode() != mode)
            return;
        if (!team) {
            t.setStep(TourStep::joinSheet);
            return;
        }
        t.setTeamID(team->id);
        // A team the store does not hold yet must not be marked as held, or its absence could be
        // taken for its leaving.
        self->teamHeld_ = self->d_.store->team(team->id).has_value();
        if (!team->members.isEmpty()) {
            const QString name = tourPlainName(team->members.first().name);
            if (!name.isEmpty())
                t.mate = name;
        }
        t.setStep(TourStep::joinedChoice);
        self->activate();
    });
}

// Signing in does not join by itself: it leads back to the join sheet, where the user still
// confirms, unless they turn out to be a member already.
void TourController::loginToJoin()
{
    Tour &t = *d_.tour;
    if (!t.active() || t.step() != TourStep::joinSheet)
        return;
    QPointer<TourController> self = this;
    const QString code = inviteCode_;
    const TourMode mode = t.mode();
    auto then = [self, code, mode] {
        if (!self)
            return;
        Tour &t = *self->d_.tour;
        if (!t.active() || self->inviteCode_ != code || t.mode() != mode)
            return;
        if (!self->openIfMember())
            t.setStep(TourStep::joinSheet);
    };
    // `then` takes one of two routes. When already signed in it is not kept by the port, so it is
    // run here; otherwise the port keeps it for the later sign-in and the login step is shown
    // meanwhile.
    d_.team->whenSignedIn(code, then, [self, then, code, mode](bool signedIn) {
        if (!self)
            return;
        if (signedIn) {
            then();
            return;
        }
        Tour &t = *self->d_.tour;
        if (t.active() && self->inviteCode_ == code && t.mode() == mode)
            t.setStep(TourStep::login);
    });
}

void TourController::loginBack()
{
    d_.team->resetLogin();
    if (d_.tour->active() && d_.tour->step() == TourStep::login)
        d_.tour->setStep(TourStep::joinSheet);
}

void TourController::joinLater()
{
    // As the server writes its codes: the parsed form is only for comparing.
    d_.team->setRememberedInvite(inviteCode_.toUpper());
    d_.team->setError(std::nullopt);
    if (d_.tour->mode() == TourMode::invited && !d_.store->s().onboarded) {
        reset(TourMode::personal);
        d_.tour->setStep(TourStep::welcome);
        activate();
        return;
    }
    d_.tour->setActive(false);
    render();
}

void TourController::tourAfterJoin()
{
    Tour &t = *d_.tour;
    if (!t.active() || t.step() != TourStep::joinedChoice)
        return;
    // Leaving `joinedChoice` at once makes a second press fail the check above, so only one timer
    // is started. The mode is read when the timer fires, 0.4 s later.
    t.setStep(TourStep::leaving);
    later(0.4, [](TourController &c) {
        Tour &t = *c.d_.tour;
        t.setStep(t.mode() == TourMode::joined ? TourStep::folder : TourStep::keys);
    });
}

// A team already marked in `tours` gets no creator's tour. The tour is a demo when the team is
// kept only here or is not in the store; a remote team waits for real members under a generic mate
// name.
void TourController::beginCreator(const QUuid &id, bool copied)
{
    if (d_.store->s().tours.contains(teamMark(id)))
        return;
    reset(TourMode::creator);
    const auto team = d_.store->team(id);
    if (!team) {
        demo_ = true;
    } else {
        demo_ = !team->remote;
        if (team->remote)
            d_.tour->mate = QStringLiteral("팀원");
    }
    d_.tour->setTeamID(id);
    teamHeld_ = team.has_value();
    if (copied) {
        // With `copied` set, `copyInvite` returns early, so the team has to be marked as invited
        // here. It is also what lets `toFolder` go on.
        d_.tour->setCopied(true);
        d_.store->markInvited(id, d_.tour->mate);
        d_.tour->setStep(TourStep::invite);
        // The link was copied before the tour began: a team kept only here still gets its
        // simulated team-mate, as a copy from the coach card would.
        if (demo_ && team)
            scheduleMateArrival(id);
    } else {
        d_.tour->setStep(TourStep::welcome);
    }
}

void TourController::toFolder()
{
    Tour &t = *d_.tour;
    if (t.active() && t.step() == TourStep::invite && t.copied())
        t.setStep(TourStep::folder);
}

void TourController::copyInvite()
{
    Tour &t = *d_.tour;
    // A repeated press must not restart the 12 s wait for the simulated team-mate. A missing team
    // returns before `copied` is set, so the press can be tried again.
    if (t.copied())
        return;
    const auto team = d_.store->team(t.teamID());
    if (!team)
        return;
    const QString link = d_.store->inviteLink(*team);
    if (copyText)
        copyText(link);
    else if (auto *clip = QGuiApplication::clipboard())
        clip->setText(link);
    t.setCopied(true);
    d_.store->markInvited(team->id, t.mate);
    if (demo_)
        scheduleMateArrival(team->id);
}

void TourController::scheduleMateArrival(const QUuid &id)
{
    // At most one arrival is pending: a new one replaces the old. The mate's name is captured now,
    // so a change of `mate` during the wait does not alter who arrives.
    if (joinWork_)
        d_.scheduler->cancel(joinWork_);
    const QString mate = d_.tour->mate;
    joinWork_ = delay(12.0, [id, mate](TourController &c) {
        // Cleared before the early return, since `joinPending` reads it and a finished handle must
        // not be cancelled later. The team may have been removed during the wait.
        c.joinWork_ = 0;
        const auto team = c.d_.store->team(id);
        if (!team)
            return;
        c.d_.store->demoMateJoins(id, mate);
        c.showToast(mate, std::nullopt, true);
    });
}

void TourController::memberJoined(const QString &name, const QString &teamName)
{
    const QString who = tourPlainName(name);
    const QString where = tourPlainName(teamName);
    // Only an arrival in the tour's own team becomes the tour's team-mate.
    const auto own = d_.store->team(d_.tour->teamID());
    // The port reports names and no id, so the tour's own team is recognised by its name, cleaned
    // the same way on both sides.
    const bool ownTeam = d_.tour->active() && own && tourPlainName(own->name) == where;
    showToast(who, where.isEmpty() ? std::nullopt : std::optional<QString>(where), ownTeam);
}

void TourController::showToast(const QString &name, const std::optional<QString> &teamName, bool ownTeam)
{
    Tour &t = *d_.tour;
    toastName_ = name;
    toastTeam_ = teamName;
    if (ownTeam) {
        t.mate = name;
        t.setMateIn(true);
        t.setMeFlash(true);
        // Without this, a second arrival 1.5 s after the first would lose its flash after 0.5 s,
        // when the first timer fired. With it, the flash lasts until 3.5 s.
        if (flashOff_)
            d_.scheduler->cancel(flashOff_);
        flashOff_ = delay(2.0, [](TourController &c) {
            c.flashOff_ = 0;
            c.d_.tour->setMeFlash(false);
        });
    }
    t.setToast(true);
    // Each arrival gets its own full showing.
    if (toastOff_)
        d_.scheduler->cancel(toastOff_);
    toastOff_ = delay(4.5, [](TourController &c) {
        c.toastOff_ = 0;
        c.d_.tour->setToast(false);
    });
    // When the toast is already up, only its plain text members change, so the redraw is requested
    // explicitly.
    setNeedsRender();
}

QString TourController::toastSignature() const
{
    // The separator keeps the name and team apart: `ab` with `c` differs from `a` with `bc`. No
    // team and an empty team read alike here, and `memberJoined` already turns an empty one into
    // nullopt.
    return toastName_ + QChar(0x1F) + toastTeam_.value_or(QString()) + QChar(0x1F)
        + (d_.tour->toast() ? QLatin1Char('1') : QLatin1Char('0'));
}

// ---- team sync behind the tour's interface

namespace {

// Adapts `TeamSync` to the tour's port. It does not own the sync, which may go first: queries then
// answer empty or false, and commands do nothing, without calling their callbacks.
class SyncTeam final : public TourTeam {
public:
    explicit SyncTeam(team::TeamSync &sync) : sync_(&sync)
    {
        QObject::connect(sync_, &team::TeamSync::changed, &context_, [this] {
            if (onChanged)
                onChanged();
        });
        // This callback holds a bare `this`, and unlike the connection above nothing undoes it
        // automatically, so the destructor has to clear it.
        sync_->onMemberJoined = [this](const QString &name, const QString &team) {
            if (onMemberJoined)
                onMemberJoined(name, team);
        };
    }
    ~SyncTeam() override
    {
        if (sync_)
            sync_->onMemberJoined = nullptr;
    }
    std::optional<QString> email() const override { return sync_ ? sync_->email() : std::nullopt; }
    bool busy() const override { return sync_ && sync_->busy(); }
    std::optional<QString> error() const override { return sync_ ? sync_->error() : std::nullopt; }
    void setError(const std::optional<QString> &e) override
    {
        if (sync_)
            sync_->setError(e);
    }
    void setRememberedInvite(const QString &code) override
    {
        if (sync_)
            sync_->rememberedInvite = code;
    }
    void resetLogin() override
    {
        if (sync_)
            sync_->resetLogin();
    }
    // Asked here rather than through TeamSync.preview, which keeps no word of why it came back
    // empty: "invite not found" is the server's refusal of the code itself.
    void preview(const QString &code, std::function<void(std::optional<team::InvitePreview>)> done) override
    {
        if (!sync_)
            return;
        // The reply may come after this object is gone. `context_` dies with it and empties the
        // pointer, which is tested before `this` is used.
        QPointer<QObject> alive = &context_;
        sync_->client().rpc(QStringLiteral("invite_preview"), QJsonObject{{QStringLiteral("p_code"), code}}, false,
                            [this, alive, done = std::move(done)](team::Reply<QJsonValue> r) {
                                if (!alive)
                                    return;
                                // Set before `done` runs, because `beginInvite` calls
                                // `previewUnknown` from inside that callback. Each reply
                                // overwrites the verdict of the one before.
                                unknown_ = !r.ok && r.error.contains(QLatin1String("invite not found"));
                                const auto p = r.ok ? team::readInvitePreview(r.value, nullptr) : std::nullopt;
                                // The optional is nested: the outer one is empty when the call or
                                // the reading failed, the inner one when the reply held no
                                // preview. Both reach the caller as nullopt.
                                done(p ? *p : std::nullopt);
                            });
    }
    bool previewUnknown() const override { return unknown_; }
    void joinTeam(const QString &code, std::function<void(std::optional<Team>)> done) override
    {
        if (sync_)
            sync_->joinTeam(code, std::move(done));
    }
    void whenSignedIn(const QString &code, std::function<void()> then, std::function<void(bool)> done) override
    {
        if (!sync_)
            return;
        sync_->whenSignedIn(
            team::TeamSync::LoginCtx::join(code),
            [then](std::function<void()> finished) {
                // `TeamSync` hands its continuation a `finished` callback that the port does not
                // have. `then` completes before it returns, so `finished` can follow directly.
                then();
                if (finished)
                    finished();
            },
            std::move(done));
    }

private:
    QPointer<team::TeamSync> sync_;
    // The adapter is no `QObject`, so this member stands in as the connection's receiver: its
    // destruction disconnects `changed`.
    QObject context_;
    bool unknown_ = false;
};

} // namespace

std::unique_ptr<TourTeam> tourTeamOver(team::TeamSync &sync)
{
    return std::make_unique<SyncTeam>(sync);
}

} // namespace varno::tour
