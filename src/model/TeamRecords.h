#pragma once

// Team records: Team (read leniently: only "name" is required), TeamFolder,
// TeamMember and TeamCard (read strictly). Equality is field by field with
// texts compared by canonical equivalence (see Equal.h).
//
// JSON: decodeJson<Team>(value, form) / encodeJson(team, form) from Json.h, or
// readValue/writeValue inside a larger document. state.json uses
// DateForm::Rfc3339; team-sync.json uses DateForm::ReferenceSeconds.

#include "model/Equal.h"
#include "model/Json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

struct TeamCard
{
    QUuid id;
    QString text;
    QString note;
    QDateTime createdAt;
    std::optional<QString> assignee;
    std::optional<QString> askFrom;
    std::optional<QString> askTo;
    std::optional<QString> doer; // local only: never sent to the backend
    std::optional<QString> doneBy;
    std::optional<QDateTime> doneAt;
    // Who the names above are, by account: display names can repeat or read "나", so whether a
    // person is me is told by these. None on cards from before they were kept.
    std::optional<QUuid> assigneeID;
    std::optional<QUuid> askFromID;
    std::optional<QUuid> askToID;
    std::optional<QUuid> doneByID;

    // A new card: fresh random id, createdAt now.
    static TeamCard create(const QString &text, const QString &note = QString());

    bool isDone() const { return doneAt.has_value(); }

    auto fields() const
    {
        return std::tie(id, text, note, createdAt, assignee, askFrom, askTo, doer, doneBy, doneAt, assigneeID, askFromID,
                        askToID, doneByID);
    }
    bool operator==(const TeamCard &o) const { return sameFields(fields(), o.fields()); }
};

struct TeamFolder
{
    QString name; // unique within its team
    QList<TeamCard> cards;

    auto fields() const { return std::tie(name, cards); }
    bool operator==(const TeamFolder &o) const { return sameFields(fields(), o.fields()); }
};

struct TeamMember
{
    QUuid id;
    std::optional<QUuid> userID;
    QString name;
    QString folder;
    QString now;
    std::optional<QString> status;
    std::optional<QDateTime> since;
    std::optional<QDateTime> photoAt;

    static TeamMember create(const QString &name);

    auto fields() const { return std::tie(id, userID, name, folder, now, status, since, photoAt); }
    bool operator==(const TeamMember &o) const { return sameFields(fields(), o.fields()); }
};

struct Team
{
    QUuid id;
    QString name;
    QString desc;
    QString inviteCode;
    QList<TeamMember> members;
    QStringList invited;
    bool remote = false;
    QList<TeamFolder> folders;
    // The person's edit of the name or description that has not reached the backend yet: the
    // text it was made over. Kept with the texts themselves, so losing team sync's own files never
    // turns an old copy into an edit, nor loses one.
    std::optional<QString> nameBase;
    std::optional<QString> descBase;

    static Team create(const QString &name);

    auto fields() const
    {
        return std::tie(id, name, desc, inviteCode, members, invited, remote, folders, nameBase, descBase);
    }
    bool operator==(const Team &o) const { return sameFields(fields(), o.fields()); }
};

bool readValue(const QJsonValue &v, TeamCard &out, JsonIn &in);
bool readValue(const QJsonValue &v, TeamFolder &out, JsonIn &in);
bool readValue(const QJsonValue &v, TeamMember &out, JsonIn &in);
bool readValue(const QJsonValue &v, Team &out, JsonIn &in); // a missing or null "id" gets a fresh one

void writeValue(JsonOut &out, const TeamCard &v);
void writeValue(JsonOut &out, const TeamFolder &v);
void writeValue(JsonOut &out, const TeamMember &v);
void writeValue(JsonOut &out, const Team &v);
