#pragma once

// What the team screens show, worked out from the store without any widget: the status
// screen's box, board, rows and feed; the picker's groups and notes; the home list's groups,
// row statuses, tally and avatar cluster; the card panel's texts and footer. Every function
// reads the store as it is now and keeps nothing.
#include "model/TeamRecords.h"
#include "model/NameText.h"
#include "store/Store.h"
#include "ui/kit/PlainText.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QUuid>

#include <array>
#include <vector>
#include <optional>

namespace varno::teamui {

// Longest texts the app takes from its own fields; the server cuts at the same counts.
inline constexpr int kTeamNameMax = Text::kTeamNameLimit;
inline constexpr int kFolderNameMax = 60;
inline constexpr int kPersonNameMax = 40;
// Longest line of the people tooltip, in UTF-16 units.
inline constexpr int kHelpLineMax = 64;
// Someone else's text as one line: flattened and capped (display only; elision is the painter's).
QString oneLine(const QString &text, int maxGraphemes = 500);
// A paragraph from a record shown as plain text that wraps: every kind of line break as "\n".
QString paragraphText(const QString &text);
// A name the user types, cut to `max` graphemes before it is stored.
QString capped(const QString &text, int max);

// ---- shared helpers
QString relativeDone(const std::optional<QDateTime> &date, const QDateTime &now);
QColor teamColor(const QString &hex);
// "이" after a final consonant, else "가".
QString subjectParticle(const QString &name);
// The first grapheme of `name` (nothing for an empty name).
QString initialOf(const QString &name);
// My name trimmed of spaces and tabs.
QString myName(const Store &store);
// Trailing room for the team card panel on a pane `avail` wide: 0 while closed.
qreal panelRoom(bool open, qreal avail);
// Team card whose "방금" runs out next, so a view can refresh exactly then; none without one.
std::optional<QDateTime> nextFreshEnd(const Team &team, const QDateTime &now);
// The same kept between refreshes: the cards are walked again only when they changed, the clock
// went back, or the kept answer has passed (till then no other card can end sooner).
class FreshEnd
{
public:
    std::optional<QDateTime> at(const Team &team, const QDateTime &now, bool cardsChanged);

private:
    bool m_known = false;
    QDateTime m_from;
    std::optional<QDateTime> m_end;
};

// Who looks at the team screens, read from the store once per refresh: row texts and painters
// ask this value whether a name or a card is mine instead of asking the store per row.
struct TeamViewer {
    QString myName;  // trimmed of spaces and tabs, as rows show it
    QString ownName; // as the store compares names with mine
    std::optional<QUuid> myID;
    std::optional<QUuid> nowCard;   // the team card that is my now item
    QHash<QString, QUuid> accounts; // the first member of each name with an account, over all teams
    // The team's sync is offline: its presence may be long out of date, so no one else is shown
    // at work on its strength (my own now item is known here).
    bool offline = false;
    std::optional<QString> doer(const TeamCard &card) const { return offline ? std::nullopt : card.doer; }
    // As Store::isMe: by account where both are known, else by name (or "나").
    bool isMe(const std::optional<QString> &name, const std::optional<QUuid> &id = std::nullopt) const;
    bool doing(const QUuid &card) const { return nowCard && *nowCard == card; }
    bool planned(const TeamCard &card) const; // as Store::plannedByMe
    std::optional<QUuid> memberID(const QString &name) const;
};
TeamViewer teamViewer(const Store &store);

// The faces the team screens paint, resolved from the store once per refresh so the painters
// read this value and never the store: who I am, my photo, the team's members' photos.
struct TeamFaces : TeamViewer {
    QImage myPhoto;
    QHash<QUuid, QImage> photos; // members' photos by account
    QHash<QString, QUuid> ids;   // the first member of each name in the team, where it has an account
    // The photo shown for a person by name and account (none without a name or a photo).
    QImage photo(const std::optional<QString> &name, const std::optional<QUuid> &id) const;
    QImage memberPhoto(const std::optional<QUuid> &id) const;
};
TeamFaces teamFaces(const Store &store, const std::optional<Team> &team);

// ---- status screen
enum class TeamBox { none, alone, firstCard, board };
TeamBox teamBox(const std::optional<Team> &team);
// The invite link as shown: no scheme, no query, no trailing slash.
QString inviteShown(const QString &link);

struct BoardCounts {
    int open = 0, doing = 0, planned = 0, nobody = 0, doneToday = 0, unassigned = 0;
    bool operator==(const BoardCounts &) const = default;
};
BoardCounts boardCounts(const Store &store, const Team &team);
// The same with today's finished count already known (a refresh reads today's list once).
BoardCounts boardCounts(const Store &store, const Team &team, int doneToday);
BoardCounts boardCounts(const TeamViewer &me, const Team &team, int doneToday);
// Widths of the doing, planned and nobody segments on a bar `width` wide with two 3-pt gaps;
// an empty class keeps a hair-thin segment.
std::array<qreal, 3> segmentWidths(qreal width, int doing, int planned, int nobody);
QString doneTodayLine(int n);
// True when the third line shows the open-cards form instead of the legend.
bool openCardsForm(const BoardCounts &c);

struct StatusRow {
    QString key; // "me", "m:<member id>"
    QString initial;
    QString name;
    bool me = false;
    bool live = false;
    QString text;
    std::optional<QString> group;
    std::optional<QUuid> card;
    std::optional<QUuid> userID; // photo lookup
    bool pick = false;
    QString tip;
    bool operator==(const StatusRow &) const = default;
};
StatusRow meRow(const Store &store);
StatusRow memberRow(const Store &store, const std::optional<Team> &team, const TeamMember &member);

struct FeedRow {
    QUuid card;
    QString text;
    QString meta;
    bool operator==(const FeedRow &) const = default;
};
// One finished card as the feed shows it.
FeedRow feedRow(const TeamViewer &me, const TeamCard &card);
FeedRow feedRow(const Store &store, const TeamCard &card);
// The first `limit` rows (all for -1); `total` receives how many there are.
QList<FeedRow> feedRows(const Store &store, const std::optional<Team> &team, int limit = -1, int *total = nullptr);
// The same from today's finished cards as Store::teamDoneToday gives them.
QList<FeedRow> feedRows(const Store &store, const QList<Store::TeamCardRef> &done, int limit = -1,
                        int *total = nullptr);
int feedShown(int count, bool all);
QString feedToggle(int count, bool all); // empty when there is no toggle

// ---- now picker
struct PickGroup {
    QString folder;
    QList<TeamCard> cards;
};
QList<PickGroup> pickGroups(const Team &team, const std::optional<QUuid> &current);
std::optional<QString> pickNote(const Store &store, const TeamCard &card);
// The same with the teammate's name marked: it gives way, " 하는 중" stays.
std::optional<kit::PlainText::NamedLine> pickNoteLine(const Store &store, const TeamCard &card);
QString pickTitle(const Team &team, const std::optional<QUuid> &current);
kit::PlainText::Sentence pickTitleLine(const Team &team, const std::optional<QUuid> &current);

// ---- tables over a team
// A card by its place in a team: lists of ten thousand cards point into the team instead of
// copying each card.
struct CardPlace {
    int folder = 0;
    int card = 0;
    bool operator==(const CardPlace &) const = default;
};
inline const TeamCard &cardAt(const Team &team, CardPlace p)
{
    return team.folders.at(p.folder).cards.at(p.card);
}
// A folder's cards not finished.
int openCount(const TeamFolder &folder);
// Finished cards of the shown folders (all for none), newest first; stable, undated ones last.
std::vector<CardPlace> finishedPlaces(const Team &team, const std::optional<QString> &seg);
// Cards finished on the local day of `now`, newest first, in Store::teamDoneToday's order.
std::vector<CardPlace> doneTodayPlaces(const Team &team, const QDateTime &now);

// ---- home list
std::optional<QString> homeSeg(const std::optional<QString> &teamSeg, const std::optional<Team> &team);
// The folders the home list shows, by index: the chosen one, else those with open cards.
std::vector<int> homeFolders(const Team &team, const std::optional<QString> &seg);
QList<TeamFolder> homeGroups(const Team &team, const std::optional<QString> &seg);
QString doneSummary(const Store &store, const QList<TeamCard> &cards);
// Finished cards of the shown folders, newest first (stable).
QList<QPair<QString, TeamCard>> finishedList(const Team &team, const std::optional<QString> &seg);
int finishedCount(const Team &team, const std::optional<QString> &seg);
QString folderHintTitle(const QString &folder);
QString folderHintSub(const QString &folder);

struct ClusterPerson {
    QString initial;
    bool me = false;
    std::optional<QUuid> userID;
};
QList<ClusterPerson> clusterPeople(const Store &store, const Team &team);
QString clusterHelp(const Store &store, const Team &team);

struct RowStatus {
    enum class Kind { none, doing, planned, ask, fresh } kind = Kind::none;
    QString text;            // doing, planned, fresh
    QString tail;            // the end of `text` kept whole when it is cut: " 하는 중" after a name
    QString askFrom, askTo;  // ask: "나" or the name; "나에게 요청" or "<name>에게 요청"
    bool askToMe = false;
    std::optional<QString> avatarName; // who the avatar shows; none: the placeholder
    std::optional<QUuid> avatarID;     // their account, where known (for the photo)
    bool mine = false;       // the avatar is me doing it
    bool planned = false;
    bool operator==(const RowStatus &) const = default;
};
RowStatus rowStatus(const TeamViewer &me, const TeamCard &card, const QDateTime &now);
RowStatus rowStatus(const Store &store, const TeamCard &card, const QDateTime &now);
QString finisherText(const TeamViewer &me, const QString &doneBy, const std::optional<QUuid> &doneByID = std::nullopt);
QString finisherText(const Store &store, const QString &doneBy, const std::optional<QUuid> &doneByID = std::nullopt);
QString doneRowMeta(const TeamViewer &me, const QString &folder, const TeamCard &card, bool showFolder,
                    const QDateTime &now);
QString doneRowMeta(const Store &store, const QString &folder, const TeamCard &card, bool showFolder,
                    const QDateTime &now);

// ---- card panel
struct AssignLine {
    QString text;
    QString tail; // the end of `text` after a person's name, kept whole where the name is cut
    std::optional<QString> person;
    std::optional<QUuid> personID; // the person's account, where known
    bool personIsMe = false;
    bool fullAvatar = false; // doer set or done
    bool pulse = false;
    bool softPulse = false;
    bool accentText = false;
    bool operator==(const AssignLine &) const = default;
};
AssignLine assignLine(const Store &store, const TeamCard &card, const std::optional<QString> &doer,
                      const QDateTime &now);
// One row of the assignee picker: me first, then the members in stored order.
struct Person {
    QString name;
    std::optional<QUuid> userID;
    bool me = false;
    bool operator==(const Person &) const = default;
};
QList<Person> people(const Store &store, const QUuid &teamID);
bool pickChecked(const AssignLine &line, const Person &entry);
// The account of another member of that name (the first found), for their photo.
std::optional<QUuid> memberID(const Store &store, const QString &name);

enum class Footer { editing, finished, requested, working, taken, open };
Footer footer(const Store &store, const TeamCard &card, bool editing);
// Who works on the card: my name when it is my now item, else its doer.
std::optional<QString> panelDoer(const Store &store, const TeamCard &card);
QString requestBadge(const Store &store, const TeamCard &card); // empty: no badge
// The same with its two names marked, so they give way and the arrow stays.
kit::PlainText::Sentence requestBadgeLine(const Store &store, const TeamCard &card);

} // namespace varno::teamui
