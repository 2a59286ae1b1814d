#pragma once

// Store: the single owner of the personal state (AppState) for the life of the
// process. Every change goes through it:
//
//   store.setS(copy);                  // publishes changed(), saves 1.0 s later, re-applies the accent
//   store.startNow(title, folder, memo, cardID);
//   store.captureV3(text, Store::CaptureTarget::me());
//   store.saveNowAndWait();            // at quit: writes state.json and waits for the disk
//
// All members are called on the main thread. The only other thread is the save
// worker "varno.store.save", which encodes a snapshot and replaces state.json
// atomically (temporary file, fsync, rename).
//
// Operations that change several places assign `s` after each step, so
// observers may see intermediate states; one save follows the last write.

#include "model/AppState.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class Clock;

namespace varno {
class Scheduler;
class SerialQueue;
}

// Chooses an image file for the user's photo. The account screen supplies one
// that shows the open dialog; tests supply a fixed answer.
class PhotoPicker
{
public:
    virtual ~PhotoPicker() = default;
    // The chosen file, or empty when the user cancelled.
    virtual QString chooseImageFile() = 0;
};

struct StoreOptions
{
    // The application folder; empty means AppPaths::dir().
    QString folder;
    // Time source for every stamp the store makes; null means Clock::current().
    const Clock *clock = nullptr;
    // Delays on the main thread; null means real QTimers. Not owned.
    varno::Scheduler *scheduler = nullptr;
    double saveDelay = 1.0;    // debounced save after an assignment of s
    double editSaveDelay = 0.25; // at most this long between a memo or title edit and its save
    double quietDelay = 120.0; // quiet save after an activity stamp
    // The name used when the stored userName is empty; null means defaultUserName().
    std::function<QString()> userName;
    // Runs on the save thread before each write; tests hold a write back with it.
    std::function<void()> beforeWrite;
};

class Store : public QObject
{
    Q_OBJECT

public:
    // Where a capture goes: the user's own places or one team.
    struct CaptureTarget
    {
        std::optional<QUuid> teamID; // absent: me

        static CaptureTarget me() { return {}; }
        static CaptureTarget team(const QUuid &id) { return CaptureTarget{id}; }
        bool isMe() const { return !teamID.has_value(); }
        bool operator==(const CaptureTarget &) const = default;
    };

    // The timeline split by day; see historyViews().
    struct HistoryViews
    {
        QList<HistoryItem> today;     // ended today, oldest end first
        QList<HistoryItem> yesterday; // ended yesterday, oldest end first
    };

    // The result of load().
    struct Loaded
    {
        AppState state;
        std::optional<QString> note; // shown as a toast for 10 s after start
        bool blockSaves = false;     // this run must not write state.json
    };

    // A card offered as the next item, or a stale card of the review.
    struct Candidate
    {
        Card card;
        QString folder; // "모아둔 일" for the inbox
    };
    using StaleCard = Candidate;

    // A team card with the name of the folder that holds it.
    struct TeamCardRef
    {
        QString folder;
        TeamCard card;
    };

    using Options = StoreOptions;

    explicit Store(Options options = Options(), QObject *parent = nullptr);
    ~Store() override; // writes a change still waiting for its save, then waits for queued writes

    // ---- state and publication
    const AppState &s() const { return m_s; }
    // Publishes (changed()), schedules the save and re-applies the accent. Never compares.
    void setS(AppState state);

    // Activity stamps: not published; each assignment arms the quiet save.
    QDateTime lastActiveAt() const { return m_lastActiveAt; }
    void setLastActiveAt(const QDateTime &t);
    double reminderActive() const { return m_reminderActive; }
    void setReminderActive(double seconds);
    std::optional<QDateTime> reminderFor() const { return m_reminderFor; }
    void setReminderFor(const std::optional<QDateTime> &t);

    QString toast() const { return m_toast; }
    // A newer toast replaces the shown one and restarts the timer.
    void showToast(const QString &text, double seconds);

    QImage myPhoto() const { return m_myPhoto; } // null when there is none
    const QHash<QUuid, QImage> &memberPhotos() const { return m_memberPhotos; }

    // Callbacks set by the composition root.
    std::function<void()> onStartNow;                // after every startNow
    std::function<void(const Team &)> onLeaveTeam;   // with the team being left, before removal
    std::function<void()> onPhotoChanged;            // after the own photo was stored or removed
    PhotoPicker *photoPicker = nullptr;              // not owned

    // ---- saving and loading
    // Runs on the save thread once that save's write was tried; `written` tells
    // whether this run's state reached the disk (state.json, or the side file
    // while saves are blocked). Used to write files that must never be ahead of it.
    using AfterSave = std::function<void(bool written)>;
    void saveNow(AfterSave afterWrite = {});
    // saveNow(), then blocks until every queued write has reached the disk.
    void saveNowAndWait(AfterSave afterWrite = {});
    bool savesBlocked() const { return m_savesBlocked; }
    QString folderPath() const { return m_folder; }
    QString stateFilePath() const { return m_url; }
    // While saves are blocked, the run's state goes here instead (empty until the first save).
    QString sideFilePath() const;
    // Writes that reached the disk since construction (diagnostics and tests).
    quint64 completedWrites() const;

    static Loaded load(const QString &stateFile);
    // The account's full name trimmed of spaces and tabs, else the login name.
    static QString defaultUserName();

    // ---- now item and timeline
    void startNow(const QString &title, const QString &folder, const QString &context,
                  std::optional<QUuid> cardID = std::nullopt, bool removeFromInbox = false,
                  std::optional<QUuid> teamID = std::nullopt, std::optional<QUuid> teamCardID = std::nullopt);
    void startTeamCard(const QUuid &teamID, const QUuid &cardID);
    void finishNow();
    // A personal card started where it is filed (`fallback` when filed nowhere); it stays filed.
    void startCard(const Card &card, const QString &fallback = kInboxName);
    void setAside();
    void resume(const HistoryItem &entry);
    void redo(const HistoryItem &entry);
    HistoryItem markDone(const HistoryItem &entry);
    std::optional<Card> asideCard(const HistoryItem &entry) const;
    QDateTime stampAfter() const;
    const HistoryViews &historyViews() const;
    // The finished entries of any day, newest end first: only the archive reads them, so they
    // are sorted out when it first asks, not on every start.
    const QList<HistoryItem> &doneHistory() const;
    qint64 doneToday() const;

    // One-level undo of the person's own finish, pick or trash. Undo puts back only what the
    // action changed; later unrelated changes (captures, memos, settings, team sync) stay.
    // `told` is what the toast says once it is undone. An assistant's or a team-mate's step
    // takes none: the person's undo never reaches it.
    void takeUndoSnapshot(const QString &told = QString());
    void dropUndoSnapshot();
    void undoLast();
    // Runs a follow-up that takes no snapshot of its own (choosing the next card
    // right after a finish) and adds its own changes to the open undo: undo then
    // reverts the action and the follow-up, and nothing done between or after.
    void joinUndo(const std::function<void()> &followUp);
    bool hasUndoSnapshot() const { return m_undo != nullptr; }
    // The finishes a person can take back: each takes the snapshot, then acts. Every screen and
    // menu that finishes goes through these, so none forgets the snapshot.
    // The entry written; none (and no snapshot) when there is no now item.
    std::optional<HistoryItem> finishNowWithUndo();
    void finishCardWithUndo(const QUuid &id);
    HistoryItem markDoneWithUndo(const HistoryItem &entry);
    // The person's own "안 하기로 함": the card goes to the trash, and undo brings it back.
    void trashWithUndo(const QUuid &id);
    // The same for a team card: "안 하기로 함" from its panel, and 끝냈어요 on a card that is not
    // my now item. Undo puts the card back in its folder; see revivedTeamCards.
    void trashTeamCardWithUndo(const QUuid &teamID, const QUuid &cardID);
    void markTeamCardDoneWithUndo(const QUuid &teamID, const QUuid &cardID);
    // Team cards an undo put back after the person's own trash. The team may have the card's
    // row in its trash already; the sync brings such a row back instead of sending the card as
    // new (which the backend would ignore), then forgets it.
    const QSet<QUuid> &revivedTeamCards() const { return m_revivedTeamCards; }
    void forgetRevived(const QList<QUuid> &ids);
    // Goes up with every snapshot taken, dropped or used: an offer made under
    // another token is stale.
    qint64 undoToken() const { return m_undoToken; }

    // ---- cards
    std::optional<Card> card(const QUuid &id) const;
    std::optional<QString> locate(const QUuid &id) const;
    std::optional<QString> folderOf(const QUuid &id) const; // none for trashed cards
    QList<Card> cards(const QString &in) const;
    qint64 totalFiled() const;
    QList<StaleCard> staleCards() const;
    // The cards the review lists (staleCards() without the now item's card), counted without
    // copying any: the pane bar asks on every change.
    qint64 staleCount(const QDateTime &now, const QTimeZone &tz = QTimeZone::systemTimeZone()) const;
    // The start of the day six calendar days before `now`'s day in `tz` (its first instant when
    // midnight is skipped): a card last read, or else made, before it is stale.
    static QDateTime staleCutoff(const QDateTime &now, const QTimeZone &tz = QTimeZone::systemTimeZone());

    std::optional<Card> removeCardEverywhere(const QUuid &id);
    std::optional<Card> addToInbox(const QString &text, bool atEnd = false);
    // A card that hands `words` back to the person, titled `title`, the words whole in its memo.
    // Blank words file nothing: a card that holds nothing is only noise in the inbox.
    std::optional<Card> keepInInbox(const QString &title, const QString &words);
    QString capture(const QString &text, const QString &to, bool create = false);
    void file(const QUuid &id, const QString &to, bool quiet = false);
    // A personal card into the trash ("휴지통"), as the document panel and the review throw it away.
    void trash(const QUuid &id);
    void importCards(const QList<QUuid> &ids, const QString &to);
    void keep(const QUuid &id);
    void restoreFromTrash(const QUuid &id);
    // The trashed copy only: a live card with the same id (a damaged state) stays where it is,
    // and a restored copy comes back under a new id.
    void restoreTrashed(const QUuid &id);
    void discardTrashed(const QUuid &id);
    void renameCard(const QUuid &id, const QString &text);
    void updateNote(const QUuid &id, const QString &memo);
    // A memo an assistant wrote (through the control commands), as the store holds it: a change
    // from elsewhere that meets the person's own words can then say an assistant made it rather
    // than a team-mate. The latest few are kept.
    void noteAssistantText(const QString &memo);
    bool assistantWrote(const QString &text) const { return m_assistantTexts.contains(text); }

    // ---- capture routing
    QStringList captureFolders(const CaptureTarget &target) const;
    QString captureTargetName(const CaptureTarget &target) const;
    bool addTeamFolder(const QUuid &teamID, const QString &name);
    // Whether addTeamFolder would accept the name, without changing anything.
    bool canAddTeamFolder(const QUuid &teamID, const QString &name) const;
    std::optional<TeamCard> addTeamCard(const QUuid &teamID, const QString &folder, const QString &text);
    std::optional<QString> captureV3(const QString &text, const CaptureTarget &target,
                                     const std::optional<QString> &folder = std::nullopt);
    QList<CloudItem> todayCloud() const;

    // ---- team cards
    void acceptAsk(const QUuid &teamID, const QUuid &cardID);
    void assign(const QUuid &teamID, const QUuid &cardID, const std::optional<QString> &name,
                const std::optional<QUuid> &userID = std::nullopt);
    void renameTeamCard(const QUuid &teamID, const QUuid &cardID, const QString &text);
    void moveTeamCard(const QUuid &teamID, const QUuid &cardID, const QString &folder);
    void trashTeamCard(const QUuid &teamID, const QUuid &cardID);
    bool renameTeamFolder(const QUuid &teamID, const QString &from, const QString &to);
    void moveTeamFolder(const QUuid &teamID, const QString &name, const QString &before);
    void finishCard(const QUuid &id);
    // The team card's memo, and the now item's memo while that card is the now item.
    void setTeamCardNote(const QUuid &teamID, const QUuid &cardID, const QString &note);
    // Removes the team's folder of that name only while it holds no card.
    bool removeEmptyTeamFolder(const QUuid &teamID, const QString &name);

    // ---- team membership and invites
    bool hasTeam() const;
    std::optional<Team> activeTeam() const;
    std::optional<Team> lookupInvite(const QString &code) const;
    void joinTeam(const Team &team, const QStringList &sharing = {});
    void leaveTeam(const QUuid &id);
    // The person's edit: on a remote team it stays marked unsent, with the text it was made over,
    // until team sync settles it.
    void updateTeam(const QUuid &id, const std::optional<QString> &name, const std::optional<QString> &desc);
    // Team sync's own write of the texts and of what is still unsent (none: nothing).
    void syncTeamTexts(const QUuid &id, const QString &name, const QString &desc, const std::optional<QString> &nameBase,
                       const std::optional<QString> &descBase);
    void markTour(const QString &id);
    Team joinDemoTeam(const QString &code, const QString &mate, const QString &name);
    std::optional<QString> publicNow(const std::optional<QUuid> &teamID) const;
    QString inviteLink(const Team &team) const;
    void markInvited(const QUuid &teamID, const QString &name);
    void demoMateJoins(const QUuid &teamID, const QString &mate);
    static const QString kInviteSite; // scheme and host of invite links

    // ---- photos
    void setMemberPhoto(const QUuid &userID, const std::optional<QByteArray> &bytes);
    QImage photo(const std::optional<QString> &name, const std::optional<QUuid> &teamID,
                 const std::optional<QUuid> &userID = std::nullopt) const;
    void savePhoto(const QImage &image, const QRectF &crop);
    void removePhoto();
    std::optional<QImage> pickPhoto();
    static QHash<QUuid, QImage> loadMemberPhotos(const QString &appFolder);
    // A picture file at most 2048 px on its longer side, upright.
    static std::optional<QImage> loadPictureFile(const QString &path);
    // The centred square of the image scaled to side x side, as PNG bytes.
    static std::optional<QByteArray> squarePNG(const QImage &image, double side);

    // ---- memo edits, renames and pick candidates
    void updateNowContext(const QString &memo);
    void updateHistoryContext(const QUuid &entryID, const QString &memo);
    void renameNow(const QString &title);
    void renameHistory(const QUuid &entryID, const QString &title);
    QList<Candidate> recentCandidates(qint64 limit) const;

    // ---- personal folders
    bool addFolder(const QString &name, const QString &desc = QString(), bool shared = false);
    // Whether addFolder would accept the name, without changing anything.
    bool canAddFolder(const QString &name) const;
    bool renameFolder(const QString &from, const QString &to);
    qint64 removeFolder(const QString &name);
    void moveFolder(const QString &name, const QString &before);
    std::optional<QString> suggestFolder(const QString &text) const;

    // ---- settings and flags the screens change; each writes s only when the value differs
    // A blank name (spaces and tabs only) is never stored; false when nothing was written.
    bool setUserName(const QString &name);
    // The accent the user chose (setS applies it); not the model's setAccent, which paints.
    void chooseAccent(const QString &hex);
    void setWatcherEnabled(bool on);
    void setRemindAfterMinutes(qint64 minutes);
    void setUpdateNoticeEnabled(bool on);
    void setActiveTeam(const QUuid &teamID);
    void markOnboarded();
    void setResting(bool resting);

    // ---- team queries
    QString ownName() const; // s.userName trimmed of spaces and tabs
    bool isMe(const std::optional<QString> &name) const;
    // A person written on a team card: by account when the card knows who it is (a member may be
    // named "나" or like me), by name only on cards from before accounts were kept.
    bool isMe(const std::optional<QString> &name, const std::optional<QUuid> &id) const;
    // My account on the team backend, as team sync knows it (none while signed out).
    void setMyUserID(const std::optional<QUuid> &id) { m_myUserID = id; }
    const std::optional<QUuid> &myUserID() const { return m_myUserID; }
    bool iAmDoing(const QUuid &teamCardID) const;
    bool plannedByMe(const TeamCard &card) const;
    bool askPendingToMe(const TeamCard &card) const;
    qint64 teamAskCount(const Team &team) const;
    static QList<TeamCard> liveCards(const TeamFolder &folder);
    static qint64 teamOpenCount(const Team &team);
    QList<TeamCardRef> teamDoneToday(const Team &team) const;
    // The time the store stamps and counts "today" by (its injected clock).
    QDateTime currentTime() const { return now(); }

    // ---- team lookup and team card update
    std::optional<Team> team(const std::optional<QUuid> &id) const;
    std::optional<TeamCardRef> teamCard(const QUuid &teamID, const QUuid &cardID) const;
    using TeamCardChange = std::function<void(TeamCard &)>;
    // Writes s only when the change made a difference.
    void updateTeamCard(const QUuid &teamID, const QUuid &cardID, const TeamCardChange &change);
    static void setTeamCard(AppState &state, const QUuid &teamID, const QUuid &cardID,
                            const TeamCardChange &change);
    void markTeamCardDone(const QUuid &teamID, const QUuid &cardID);

Q_SIGNALS:
    void changed(); // after every assignment of s
    void toastChanged();
    void myPhotoChanged();
    void memberPhotosChanged();

private:
    struct UndoRecord;
    class UndoScope;
    friend class UndoScope;
    class SaveScope;
    friend class SaveScope;

    QDateTime now() const;
    void scheduleSave();
    // Brings the pending save forward to at most `seconds` from now; writes before it fires
    // do not push it back, so steady typing still reaches the disk that often.
    void saveWithin(double seconds);
    void quietChanged();
    void migrateMemos();
    void renameFormerInbox();
    void healStrayFolders();
    void healNowCard();
    void healUserName();
    void pushHistory(const NowItem &item, HistoryState state);
    std::optional<qsizetype> ti(const QUuid &id) const;
    // Adds the team unless known, makes it the active one and turns teams on.
    void enterTeam(const Team &team);
    static void setNote(AppState &state, const QUuid &id, const QString &memo);
    Card newCard(const QString &text) const;
    void setMyPhoto(const QImage &image);
    void bindUndo();

    Options m_options;
    std::unique_ptr<varno::Scheduler> m_ownScheduler;
    varno::Scheduler *m_scheduler = nullptr;

    AppState m_s;
    QString m_toast;
    QStringList m_assistantTexts;
    QImage m_myPhoto;
    std::optional<QUuid> m_myUserID;
    QHash<QUuid, QImage> m_memberPhotos;

    QDateTime m_lastActiveAt;
    double m_reminderActive = 0;
    std::optional<QDateTime> m_reminderFor;

    struct HistoryCache
    {
        QList<HistoryItem> source;
        qint64 dayStart = 0; // the local day the views were made for
        HistoryViews views;
    };
    mutable std::optional<HistoryCache> m_historyCache;
    struct DoneCache
    {
        QList<HistoryItem> source;
        QList<HistoryItem> done;
    };
    mutable std::optional<DoneCache> m_doneCache;

    quint64 m_saveWork = 0;
    bool m_saveSoon = false;  // m_saveWork is a short save that later writes leave in place
    int m_durableDepth = 0;   // SaveScopes open; the outermost one saves as it closes
    quint64 m_quietWork = 0;
    quint64 m_toastWork = 0;

    QString m_folder;
    QString m_url;
    bool m_savesBlocked = false;

    std::unique_ptr<UndoRecord> m_undo;
    QSet<QUuid> m_revivedTeamCards;
    qint64 m_undoToken = 0;
    int m_opDepth = 0;

    struct SaveShared;
    // On the save thread: encodes and writes one state; true when it reached the disk.
    static bool writeState(const AppState &snapshot, const QString &url, const QString &folder,
                           SaveShared &shared, bool blocked);
    std::shared_ptr<SaveShared> m_saveShared;
    std::unique_ptr<varno::SerialQueue> m_saveQueue;
};
