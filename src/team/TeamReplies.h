#pragma once

// Backend replies about teams and people (teams, invite previews, members,
// presence), their strict readers, and the pure steps built on them: the
// presence rows and signature, and the member list a refresh makes.

#include "model/AppState.h"
#include "model/TeamRecords.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace varno::team {

struct TeamRow {
    QUuid id;
    QString name;
    QString description;
    QString invite_code;
};

struct InvitePreview {
    struct Member {
        QString name;
        QString role;
        std::optional<QString> now;
        bool operator==(const Member &) const = default;
    };
    QString name;
    QString description;
    qint64 count = 0;
    QList<Member> members;
    bool operator==(const InvitePreview &) const = default;

    // The first member with role "owner", else the first member, else none.
    std::optional<QString> owner() const;
};

struct MemberRow {
    QUuid user_id;
    QString display_name;
    QString role;
    std::optional<QDateTime> photo_at;
};

struct PresenceRow {
    QUuid user_id;
    QString state;
    std::optional<QString> title;
    std::optional<QString> folder;
    std::optional<QString> status;
    std::optional<QUuid> card_id;
};

// Each reader returns none and sets `error` when the reply does not fit.
std::optional<TeamRow> readTeamRow(const QJsonValue &v, QString *error);
// Rows of members with the team embedded: (team_id, teams{...}).
std::optional<QList<TeamRow>> readMembershipRows(const QJsonArray &a, QString *error);
// A JSON null gives an engaged optional holding none.
std::optional<std::optional<InvitePreview>> readInvitePreview(const QJsonValue &v, QString *error);
std::optional<QList<MemberRow>> readMemberRows(const QJsonArray &a, QString *error);
std::optional<QList<PresenceRow>> readPresenceRows(const QJsonArray &a, QString *error);

inline const QString kPrivateWork = QStringLiteral("개인 작업 중");
inline const QString kAway = QStringLiteral("자리 비움");

// Six texts joined with "|": now title, now team, now team card, now folder,
// my status, the remote teams' ids joined with ",".
QString presenceSignature(const AppState &s);
// One presence row per remote team, in stored order.
QJsonArray presenceRows(const AppState &s, const QUuid &me, const QDateTime &now);
// The "nobody here" rows written when leaving (sign-out, quit).
QJsonArray absentRows(const AppState &s, const QUuid &me, const QDateTime &now);

// What a member refresh makes of the rows for one stored team.
struct Refresh {
    QList<TeamMember> members;   // the others, in reply order
    QHash<QUuid, QString> doers; // card id -> teammate's name
};
Refresh buildRefresh(const Team &stored, const QList<MemberRow> &members, const QList<PresenceRow> &presence,
                     const QUuid &me);
// Applies a refresh to the team: members, invited names, card doers. True when
// anything changed.
bool applyRefresh(Team &team, const Refresh &refresh);

} // namespace varno::team
