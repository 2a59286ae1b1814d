#pragma once

// Personal records: Card, NowItem, HistoryItem (with HistoryState), FolderMeta,
// CloudItem. All are read strictly (a required key missing or null fails) and
// written with optional fields left out when absent. Equality is field by field
// with texts compared by canonical equivalence.

#include "model/Equal.h"
#include "model/Json.h"
#include "model/TeamRecords.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

// The inbox's display name, and its former name.
inline const QString kInboxName = QStringLiteral("모아둔 일");
inline const QString kFormerInboxName = QStringLiteral("기본");

struct Card
{
    QUuid id;
    QString text;
    QDateTime createdAt;
    std::optional<QDateTime> filedAt;
    std::optional<QDateTime> lastReadAt;
    QString note;
    std::optional<QUuid> teamID;      // set only on a trashed team card
    std::optional<QString> teamFolder;
    std::optional<TeamCard> teamCard;

    // A new card: fresh random id, createdAt now, empty note.
    static Card create(const QString &text);

    // Whole calendar days from the day of `since` to today in the local calendar;
    // never negative.
    static qint64 days(const QDateTime &since);
    // "방금", "방금 다시 읽음", "오늘", "어제" or "<n>일".
    QString ageLabel() const;

    auto fields() const
    {
        return std::tie(id, text, createdAt, filedAt, lastReadAt, note, teamID, teamFolder, teamCard);
    }
    bool operator==(const Card &o) const { return sameFields(fields(), o.fields()); }
};

struct NowItem
{
    QString folder;
    QString title;
    QString context; // its memo
    QDateTime at;
    std::optional<QUuid> cardID;
    std::optional<QUuid> teamID;
    std::optional<QUuid> teamCardID;

    bool isTeam() const { return teamCardID.has_value(); }
    QString folderLabel() const;

    auto fields() const { return std::tie(folder, title, context, at, cardID, teamID, teamCardID); }
    bool operator==(const NowItem &o) const { return sameFields(fields(), o.fields()); }
};

enum class HistoryState { done, paused };

// "끝냄" / "중단"; any other text is no state.
QString historyStateText(HistoryState s);
std::optional<HistoryState> historyStateFromText(QStringView text);

struct HistoryItem
{
    QUuid id;
    QString folder;
    QString title;
    QDateTime at;
    QDateTime endedAt;
    HistoryState state = HistoryState::done;
    QString context;
    std::optional<QUuid> cardID;
    std::optional<QUuid> teamID;
    std::optional<QUuid> teamCardID;

    bool isTeam() const { return teamCardID.has_value(); }
    QString folderName() const;

    auto fields() const { return std::tie(id, folder, title, at, endedAt, state, context, cardID, teamID, teamCardID); }
    bool operator==(const HistoryItem &o) const { return sameFields(fields(), o.fields()); }
};

struct FolderMeta
{
    QString desc;
    bool pinned = false;

    auto fields() const { return std::tie(desc, pinned); }
    bool operator==(const FolderMeta &o) const { return sameFields(fields(), o.fields()); }
};

struct CloudItem
{
    QUuid id;
    QString text;
    QString where_; // stored under "where"
    QDateTime at;

    static CloudItem create(const QString &text, const QString &where);

    auto fields() const { return std::tie(id, text, where_, at); }
    bool operator==(const CloudItem &o) const { return sameFields(fields(), o.fields()); }
};

// The folder label rule shared by NowItem and HistoryItem.
QString folderLabelFor(const QString &folder, bool isTeam);

bool readValue(const QJsonValue &v, Card &out, JsonIn &in);
bool readValue(const QJsonValue &v, NowItem &out, JsonIn &in);
bool readValue(const QJsonValue &v, HistoryState &out, JsonIn &in);
bool readValue(const QJsonValue &v, HistoryItem &out, JsonIn &in);
bool readValue(const QJsonValue &v, FolderMeta &out, JsonIn &in);
bool readValue(const QJsonValue &v, CloudItem &out, JsonIn &in);

void writeValue(JsonOut &out, const Card &v);
void writeValue(JsonOut &out, const NowItem &v);
void writeValue(JsonOut &out, HistoryState v);
void writeValue(JsonOut &out, const HistoryItem &v);
void writeValue(JsonOut &out, const FolderMeta &v);
void writeValue(JsonOut &out, const CloudItem &v);
