#pragma once
// What the tray popover shows, as a plain value computed from the store: the now card (or the
// tour's picking prompt), today's thoughts, the active team's members and a waiting update.
#include "app/Ports.h"
#include "model/TeamRecords.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class Store;

namespace varno::menubar {

using Pick = StatusPick;

struct PopoverModel {
    struct Now {
        bool present = false;
        QString header;            // "지금 작업 중" / "지금"
        QString title;             // the now title, or "아직 없음"
        bool scope = false;        // a scope chip is shown
        std::optional<QString> team; // the chip's team name, for a team item whose team is known
        QString subject;           // the item "끝냈어요" acts on (its id, or when it started)
        bool operator==(const Now &) const = default;
    };
    struct Thought {
        QUuid id;
        QString text;
        QString where; // the destination folder
        bool operator==(const Thought &) const = default;
    };
    struct Member {
        QUuid id;
        std::optional<QUuid> userID;
        QString initial;
        QString name;
        QString doing;
        bool operator==(const Member &) const = default;
    };
    struct TeamSection {
        QString name;
        QList<Member> members; // empty: the invitation hint shows
        bool operator==(const TeamSection &) const = default;
    };

    Now now;
    bool picking = false;
    QString pickLabel, pickTitle;
    int thoughtCount = 0;
    QString thoughtsHeader;          // "오늘 떠오른 생각 N"
    std::optional<QString> toggle;   // "더보기" / "접기", with 4 or more thoughts
    QList<Thought> thoughts;         // newest first, cut to 3 while collapsed
    std::optional<TeamSection> team;
    std::optional<QString> update;   // "새 버전 <version>"
    bool operator==(const PopoverModel &) const = default;
};

inline const QString kNoMembersHint = QStringLiteral("아직 들어온 팀원이 없어요 · 초대하면 여기 보여요");
inline const QString kNothingPicked = QStringLiteral("아직 고른 일 없음");

PopoverModel popoverModel(const Store &store, const std::optional<Pick> &pick, bool moreCloud,
                          const std::optional<QString> &pendingVersion);

// All the card reads: the model and the members' photos. The photos are the store's own table,
// shared: the card compares them by identity (the store's table detaches when a photo changes).
struct PopoverValue {
    PopoverModel model;
    QHash<QUuid, QImage> photos;
};
PopoverValue popoverValue(const Store &store, const std::optional<Pick> &pick, bool moreCloud,
                          const std::optional<QString> &pendingVersion);

// The part of a thought's `where` after its last " · ", or all of it.
QString destinationOf(const QString &where);
// What a member is doing: the first open card of the team (folders and cards in order) whose
// doer is this member's name, compared under canonical equivalence; else their `now`; else
// "아직 고른 일 없음".
QString memberDoing(const Team &team, const TeamMember &member);

} // namespace varno::menubar
