#pragma once

// TeamSync: the one object through which the application talks to the hosted
// backend. It signs the user in with an e-mail code, keeps the user's teams,
// members and presence in step, synchronises team folders and cards in both
// directions against a local snapshot (team-sync.json), and moves avatars.
//
// Everything runs on the main thread; backend calls are asynchronous with
// callbacks, and every callback checks that what it started for still stands
// (the object, the team's generation, the sign-in) before it uses its reply.
// Timers are single-shot QTimers whose intervals tests can shorten.
//
// Wiring in the composition root:
//   TeamSync team(store, {});   // the platform client, session kept in the store's folder
//   store.onLeaveTeam = [&](const Team &t) { if (t.remote) team.leave(t.id); };
//   store.onPhotoChanged = [&] { team.pushMyPhoto(); };
//   team.start();            // unless --signout
//   ...
//   team.shutdown();         // at quit: "away" presence, then state.json and team-sync.json

#include "team/CardMerge.h"
#include "team/SyncSnapshot.h"
#include "team/SignIn.h"
#include "team/TeamBackend.h"
#include "team/TeamReplies.h"

#include "model/AppState.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;
class Store;

namespace varno::team {

class TeamSync final : public QObject {
    Q_OBJECT

public:
    // Why the pending sign-in was asked for.
    struct LoginCtx {
        enum class Kind { join, create, account };
        Kind kind = Kind::account;
        QString code; // join only
        static LoginCtx join(QString code) { return {Kind::join, std::move(code)}; }
        static LoginCtx create() { return {Kind::create, {}}; }
        static LoginCtx account() { return {Kind::account, {}}; }
        bool operator==(const LoginCtx &) const = default;
    };

    // Delays, in milliseconds.
    struct Intervals {
        int push = 500;            // local edits -> pass
        int pull = 300;            // realtime card event -> pass
        int retryBase = 5000;      // failed pass: retryBase * n * n, n at most 6
        int refresh = 400;         // realtime member/presence event -> refresh
        int publish = 800;         // presence change -> write
        int publishRetry = 15000;  // failed presence write
        int resubscribe = 20000;   // failed subscription
        int restore = 5000;        // teams not loaded (backend out of reach): tried again, each time after this
        int quitWait = 2000;       // longest wait for the "away" presence at quit
    };

    struct Options {
        QString folder; // holds team-sync.json and avatar.png; empty: the store's folder
        Intervals intervals;
        // Builds the backend client on first use; none, or none made: a client that turns every
        // request down (teams are then unavailable).
        std::function<std::unique_ptr<TeamBackend>()> makeClient;
        // Calls `online` (in `context`'s thread, while it lives) each time the system says the
        // network is back; none: nothing watches.
        std::function<void(QObject *context, std::function<void()> online)> watchNetwork;
        // The auth server's own limits for e-mail codes (seconds): the wait before a new code
        // to the same address, and how long a code lives.
        int codeResendSeconds = signin::kResendSeconds;
        int codeLifetimeSeconds = signin::kExpirySeconds;
    };

    // What the sign-in and logout flows do to the window's navigation.
    struct Ui {
        std::function<void()> showLogin;  // the e-mail code sheet
        std::function<void()> showLogout; // the logout sheet
        std::function<void()> closeFlow;  // close the sheet or overlay
        std::function<void()> goNow;      // show the now pane with its detail closed
    };

    // An action run after the next successful sign-in; calls its argument when done.
    using Action = std::function<void(std::function<void()> done)>;
    using Done = std::function<void()>;

    TeamSync(Store &store, Options options, QObject *parent = nullptr);
    ~TeamSync() override;

    // ---- published state (changed() after every assignment)
    const std::optional<QString> &email() const { return email_; }
    const LoginCtx &loginCtx() const { return loginCtx_; }
    const std::optional<QString> &linkSentTo() const { return linkSentTo_; }
    bool busy() const { return busy_; }
    const std::optional<QString> &error() const { return error_; }
    void setError(const std::optional<QString> &e);
    const std::optional<QString> &loginError() const { return loginError_; }
    bool codeExpired() const { return codeExpired_; }
    const std::optional<QDateTime> &resendAt() const { return resendAt_; }
    int shakeTick() const { return shakeTick_; }
    int clearTick() const { return clearTick_; }
    int attempts() const { return attempts_; }

    // Kept across a sign-in by the onboarding overlay and the tour.
    std::optional<QString> rememberedInvite;
    // Called with (member name, team name) when a refresh sees a new member.
    std::function<void(const QString &, const QString &)> onMemberJoined;

    // ---- the object
    TeamBackend &client();
    bool hasClient() const { return client_ != nullptr; }
    std::optional<QUuid> myID();
    void start();
    bool hasRemoteTeams() const;
    // At quit: tells the teams I am away, then writes state.json and the
    // snapshot file and waits for both.
    void shutdown();

    // ---- cards
    void syncCards(const QUuid &team, Done done = {});
    void scheduleCardPush();
    void scheduleCardPull(const QUuid &team);
    void scheduleCardRetry(const QUuid &team);
    int pendingCardChanges() const;
    // The card here differs from what the team was last known to have (its row would be sent).
    bool cardUnsent(const QUuid &team, const QUuid &card) const;
    void flushCards(Done done);
    void forgetCards(const QUuid &team);
    const Snapshots &syncedFolders() const { return synced_; }
    int cardRetries(const QUuid &team) const { return cardRetries_.value(team); }
    // The connection came back (the team's channel rejoined, or the system reports the network
    // back): what waits for the back-off is sent at once.
    void connectionBack(const QUuid &team);
    void networkBack();
    // The armed retry's delay in milliseconds, -1 when none is pending.
    int cardRetryDelay(const QUuid &team) const;
    bool cardSyncing(const QUuid &team) const { return cardSyncing_.contains(team); }

    // ---- sign-in and sign-out
    void whenSignedIn(const LoginCtx &ctx, Action action, std::function<void(bool)> done);
    void resetLogin();
    void sendCode(const QString &address, Done done = {});
    void verify(const QString &code, Done done = {});
    // The callback address as received: scheme and host must match exactly.
    bool handle(const QString &address);
    // A parsed address; its scheme and host were already folded to lower case.
    bool handle(const QUrl &url);
    void startAccountLogin(Ui ui);
    void logout(const Ui &ui);
    void confirmLogout(Ui ui, bool send, std::function<void(bool)> done);
    void signOut(Done done = {});
    static QString message(const QString &description);

    // ---- membership
    void restoreTeams(Done done = {});
    // The teams could not be loaded (the backend out of reach at start): they show offline, and
    // loading is tried again until it went through.
    bool restorePending() const { return restorePending_; }
    void preview(const QString &code, std::function<void(std::optional<InvitePreview>)> done);
    void createTeam(const QString &name, const QString &folder, std::function<void(std::optional<Team>)> done);
    void joinTeam(const QString &code, std::function<void(std::optional<Team>)> done);
    void leave(const QUuid &team, Done done = {});
    bool leaving(const QUuid &team) const { return leaving_.contains(team); }

    // ---- members and presence
    void refresh(const QUuid &team, bool announce, Done done = {});
    void scheduleRefresh(const QUuid &team, bool announce);
    // The team's live channel is down (lost, or not got yet after a failed try): what others
    // do is not coming in, and my edits wait to be sent. changed() on every turn.
    bool offline(const QUuid &team) const { return offline_.contains(team); }
    void subscribe(const QUuid &team, Done done = {});
    void unsubscribe(const QUuid &team, Done done = {});
    bool subscribed(const QUuid &team) const { return channels_.contains(team); }
    void publish(bool force, Done done = {});
    void schedulePublish();
    static QString presenceSignature(const AppState &s);
    const QString &lastPublished() const { return lastPublished_; }

    // ---- my name as the teams show it
    // Writes my display name to my member rows; the backend renames me on the teams' cards.
    void pushMyName();
    const QString &pushedName() const { return pushedName_; }

    // ---- avatars
    void pushMyPhoto(Done done = {});
    void fetchPhoto(const QUuid &user);

Q_SIGNALS:
    void changed();

private:
    struct Pass;

    void onStoreChanged();
    void syncCardsOnce(const QUuid &team, Done done);
    void pullStage(std::shared_ptr<Pass> pass);
    void finishPull(std::shared_ptr<Pass> pass, QList<TeamFolder> remote);
    using Step = std::function<void(std::function<void(Outcome)>)>;
    void runSteps(std::shared_ptr<std::vector<Step>> steps, size_t i, std::function<void(Outcome)> done);
    // What a push did beyond its outcome: card rows turned down on their own,
    // and ids of card rows that landed.
    struct Pushed {
        QList<CardRow> refused;
        QList<QUuid> landed;
        QList<CardConflict> conflicts;
        QList<QUuid> inserted;       // sent as new and answered: a row trashed meanwhile stays so
        QStringList refusedFolders;  // new folders the backend turned down for their name
    };
    // A card `from` holds goes as an update of its changed columns only, and one whose title or
    // memo changed lands only over a version of the row that still holds the title and memo of
    // `from` (an update conditional on the row's stamp).
    void push(const QUuid &team, const QList<TeamFolder> &from, const QList<TeamFolder> &to,
              std::function<void(Outcome, const Pushed &)> done);
    // Card rows the backend had (`base` of each), sent together.
    void updateCards(const QList<CardConflict> &cards, std::shared_ptr<Pushed> pushed,
                     std::function<void(Outcome)> done);
    // One card row the backend had as `base`: lands, is refused, or meets a team-mate's newer text.
    void updateCard(const CardRow &base, const CardRow &row, std::shared_ptr<Pushed> pushed,
                    std::function<void(Outcome)> done);
    // A stamp of a row as this copy last read or wrote it, with the texts the row held then.
    struct RowStamp {
        QString at;
        QString text; // a card's title, a team's name
        QString note; // a card's memo, a team's description
    };
    struct CardWrite {
        CardRow base;
        CardRow row;
        QJsonObject values; // the columns that changed here
    };
    // The update, on the version `stamp` names (none: by its key alone, for a write of no text).
    void sendCard(const CardWrite &write, const std::optional<QString> &stamp, int tries,
                  std::shared_ptr<Pushed> pushed, std::function<void(Outcome)> done);
    // Reads the row: a title or memo a team-mate changed first is a conflict; otherwise the
    // update goes on the version just read.
    void recheckCard(const CardWrite &write, int tries, std::shared_ptr<Pushed> pushed,
                     std::function<void(Outcome)> done);
    void noteCardStamp(const QJsonObject &row);

    // Moves folders the backend had, each only while its row is live: never brings one back.
    void moveFolders(const QList<FolderRow> &folders, std::function<void(Outcome)> done);
    // Inserts rows of cards the backend never had; a row whose id is taken (a reply lost after it
    // landed, a card a team-mate trashed since) is left as the backend has it. A batch the
    // backend turns down for its data is split in halves until every row that can land has landed.
    void insertCards(QList<CardRow> rows, std::shared_ptr<Pushed> pushed, std::function<void(Outcome)> done);
    // Makes folders the backend never had; a batch turned down for its data is split in halves,
    // and a folder turned down on its own is noted in `pushed` while the rest go on.
    void createFolders(QList<FolderRow> rows, std::shared_ptr<Pushed> pushed, std::function<void(Outcome)> done);
    // Folders the backend would not take leave the team here: their name and cards go to the
    // inbox (sending them again fails again) and a toast says so.
    void setAsideFolders(const QUuid &team, const QList<TeamFolder> &from, const QStringList &names);
    // Brings back rows of cards an undo put back after the person's own trash (see
    // Store::revivedTeamCards), one by one; a fault of reach leaves the rest for the next pass.
    void reviveCards(QList<CardRow> rows, std::function<void(Outcome)> done);
    // Cards sent as new whose row the team has in the trash (the insert did nothing): the
    // person's words go to the inbox before the pull takes the card away.
    void keepTrashedInserts(const QList<TeamFolder> &local, const QList<TeamFolder> &remote,
                            const QSet<QUuid> &inserted);
    // A memo past the row's limit is sent cut: says so, once per card.
    void tellCutMemos(const QList<TeamFolder> &to, const QList<CardRow> &sent);
    QSet<QUuid> toldCut_;
    void noteRefused(const QUuid &team, const QList<TeamFolder> &from, const QList<TeamFolder> &to,
                     const Pushed &pushed);
    Snapshots snapshotsOnDisk() const;
    void apply(const QUuid &team, const QList<TeamFolder> &folders);
    bool alive(const QUuid &team, int gen);
    void setSynced(const QUuid &team, const std::optional<QList<TeamFolder>> &folders);
    void persistSnapshots();
    void resetRetry(const QUuid &team);
    void succeedSignIn(const AuthUser &user, Done done);
    // The session, then the teams, their channels and cards; tried again while out of reach.
    void loadTeams();
    void restoreFailed();
    // The team row of a create or join reply; without one the error is shown and busy ends.
    std::optional<TeamRow> teamRowOrFail(const Reply<QJsonValue> &r);
    // A new or joined team: channel, cards, then our presence.
    void goLive(const QUuid &team, Done done);
    void adopt(const Team &team);
    void adoptQuietly(const Team &team);
    void setTeams(const std::function<void(AppState &)> &change);
    void retryLeave(const QUuid &team);
    void setLeaving(const QUuid &team, bool pending);
    QString leavingPath() const;
    void onChannelEnded(const QUuid &team, const std::shared_ptr<TeamChannel> &channel);
    void resubscribeLater(const QUuid &team, int ms);
    bool wantsChannel(const QUuid &team);
    QString displayName() const;
    void notify() { Q_EMIT changed(); }

    // A remote team's name and description: pushed when a member changes them here, pulled
    // with the members' refresh. What the backend last had is kept in team-info.json, so an
    // edit a quit cut off is still told from the backend's older copy at the next start.
    using TeamInfo = SyncedInfo;
    void checkTeamInfo(const AppState &s);
    void pushTeamInfo(const QUuid &team, Done done = {});
    // The update on the version `stamp` names; `known` is what it was based on.
    void sendTeamInfo(const QUuid &team, const TeamInfo &known, const TeamInfo &sent, const QString &stamp,
                      int tries, Done done);
    // Reads the row: a text a team-mate changed first is settled as a pull would; otherwise the
    // update goes on the version just read.
    void recheckTeamInfo(const QUuid &team, const TeamInfo &known, const TeamInfo &sent, int tries, Done done);
    void pushTeamInfoLater(const QUuid &team, int ms);
    void pullTeamInfo(const QUuid &team);
    // The backend's row (`stamp` its version) against what was agreed and what this copy holds.
    void settleTeamInfo(const QUuid &team, const TeamInfo &remote, const QString &stamp);
    void setTeamInfo(const QUuid &team, const std::optional<TeamInfo> &info);
    void writeTeamInfo();
    // A text of the person's that met a team-mate's newer one: the team-mate's stays, the
    // person's is kept as a card in their inbox (its memo holds the text) and a toast says so.
    struct KeptText {
        enum class What { TeamName, TeamDesc, CardTitle, CardMemo };
        What what;
        QString subject; // the team's or the card's name, for the kept card's title
        QString mine;
        bool trashed = false; // a card's text whose card a team-mate trashed meanwhile
        bool refused = false; // the backend turned the text itself down (too long for a row)
    };
    void keepAside(const QList<KeptText> &kept);
    // A card's title and memo that gave way to the team's (or whose card the team trashed).
    void keepAside(const QList<KeptCardText> &kept);
    // Texts this copy held that gave way to the team's while what was agreed could not be read
    // (team-info.json missing or damaged) and no edit here was recorded: kept as inbox cards, and
    // a notice says why, without saying who wrote them.
    void keepReplaced(const QList<KeptText> &replaced);
    // The backend turned a name or description down for what it holds: sending it again fails
    // again. The team's text stays, the person's goes to the inbox and a toast says so.
    void refuseTeamInfo(const QUuid &team, const TeamInfo &known, const TeamInfo &sent);
    // A name or description edit reached the backend: what is still unsent is what was typed since.
    void markLanded(const QUuid &team, const TeamInfo &known, const TeamInfo &sent);
    // The teams whose name or description changed here and has not reached the backend.
    QList<QUuid> unsentTeamInfo() const;
    // At quit: the user's own changes go out while the quit waits.
    void flushOwnChanges(const QDeadlineTimer &deadline);
    QString teamInfoPath() const;

    // Timer slots: arming one cancels what it held.
    void arm(std::unique_ptr<QTimer> &slot, int ms, std::function<void()> fire);
    void arm(QHash<QUuid, QTimer *> &slots, const QUuid &team, int ms, std::function<void()> fire);
    void cancel(QHash<QUuid, QTimer *> &slots, const QUuid &team);

    Store &store_;
    Options options_;

    std::optional<QString> email_;
    LoginCtx loginCtx_;
    std::optional<QString> linkSentTo_;
    bool busy_ = false;
    std::optional<QString> error_;
    std::optional<QString> loginError_;
    bool codeExpired_ = false;
    std::optional<QDateTime> resendAt_;
    int shakeTick_ = 0;
    int clearTick_ = 0;
    std::optional<QDateTime> sentAt_;
    int attempts_ = 0;
    std::optional<Action> pending_;

    std::unique_ptr<TeamBackend> client_;
    std::optional<QUuid> cachedMyID_;

    Snapshots synced_;
    QHash<QUuid, Refused> refused_;
    std::unique_ptr<SnapshotWriter> writer_;
    bool persistQueued_ = false;
    bool signingOut_ = false;
    QHash<QUuid, int> cardGen_;
    QHash<QUuid, int> cardRetries_;
    QSet<QUuid> cardSyncing_;
    QSet<QUuid> cardSyncAgain_;
    std::unique_ptr<QTimer> cardPushWork_;
    QHash<QUuid, QTimer *> cardPullWork_;
    QHash<QUuid, QTimer *> cardRetryWork_;
    QHash<QUuid, QTimer *> refreshWork_;
    QSet<QUuid> refreshAnnounce_;

    bool restorePending_ = false;
    std::unique_ptr<QTimer> restoreWork_;

    QSet<QUuid> subscribing_;
    QHash<QUuid, int> channelGen_;
    QHash<QUuid, std::shared_ptr<TeamChannel>> channels_;

    void setOffline(const QUuid &team, bool off);
    QSet<QUuid> offline_;

    QString lastName_;   // my display name when the store was last seen
    QString pushedName_; // my display name as my member rows last took it
    bool namePushing_ = false;
    bool namePushAgain_ = false;

    QSet<QUuid> photoFetching_;
    bool photoPushing_ = false;
    bool photoPushAgain_ = false;

    QString lastPublished_;
    std::unique_ptr<QTimer> publishWork_;
    int publishing_ = 0;   // presence writes awaiting their reply
    bool quitting_ = false; // shutdown() began: no more passes or presence writes
    bool networkWatched_ = false;

    SyncedInfos teamInfo_; // as the backend last had it; written to team-info.json
    QSet<QUuid> infoUnsure_; // teams whose entry there could not be read: nothing counts as agreed
    QHash<QUuid, QTimer *> teamInfoWork_;
    QHash<QUuid, RowStamp> infoStamps_; // teams' rows
    QHash<QUuid, RowStamp> cardStamps_; // card rows

    QSet<QUuid> leaving_;
    QHash<QUuid, int> leaveRetries_;
    QHash<QUuid, QTimer *> leaveRetryWork_;

    // The store subscriptions' last values.
    bool storeSeen_ = false;
    QString lastSignature_;
    QList<Team> lastTeams_;
    QList<QList<TeamFolder>> lastPlain_;
};

} // namespace varno::team
