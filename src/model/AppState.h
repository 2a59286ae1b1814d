#pragma once

// AppState: the whole personal state, the content of state.json.
//
//   Result<AppState> r = decodeState(bytes);     // parse + lenient read
//   if (!r) qInfo().noquote() << r.error();      // not JSON, wrong type, ...
//   Result<QByteArray> bytes = encodeState(state); // compact, dates RFC 3339 UTC whole seconds
//
// Reading is lenient at the top level (a missing or null key keeps its
// default) and strict below (see Records.h, TeamRecords.h); one failing value
// anywhere fails the whole state and nothing partial is returned. Keys the
// state does not name are ignored and vanish at the next write. A default
// AppState is written with 25 keys; optional fields without a value are left
// out. Equality: all 31 fields, texts by canonical equivalence, dates exact.

#include "model/Clock.h"
#include "model/Equal.h"
#include "model/FolderMap.h"
#include "model/Json.h"
#include "model/Records.h"
#include "model/Result.h"
#include "model/TeamRecords.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// Records carried from older files: no feature creates, reads or shows them;
// they are read strictly and written back as they were.
struct Reply
{
    QUuid id;
    QString name;
    QString text;
    bool me = false;

    auto fields() const { return std::tie(id, name, text, me); }
    bool operator==(const Reply &o) const { return sameFields(fields(), o.fields()); }
};

struct TeamRequest
{
    QUuid id;
    QString from;
    QString fromFolder;
    QString text;
    QStringList body;
    QString context;
    QDateTime at;
    bool seen = false;
    QList<Reply> replies;

    auto fields() const { return std::tie(id, from, fromFolder, text, body, context, at, seen, replies); }
    bool operator==(const TeamRequest &o) const { return sameFields(fields(), o.fields()); }
};

struct Candidate
{
    QUuid id;
    QString label;
    QString why;

    auto fields() const { return std::tie(id, label, why); }
    bool operator==(const Candidate &o) const { return sameFields(fields(), o.fields()); }
};

struct Opinion
{
    QUuid id;
    QString quote;
    QString name;
    QString text;
    bool me = false;
    QString side;

    auto fields() const { return std::tie(id, quote, name, text, me, side); }
    bool operator==(const Opinion &o) const { return sameFields(fields(), o.fields()); }
};

struct Decision
{
    QUuid id;
    QString title;
    QString askedBy;
    QDateTime at;
    QStringList body;
    QList<Candidate> candidates;
    QList<Opinion> opinions;
    std::optional<QString> result;
    std::optional<QDateTime> decidedAt;

    auto fields() const { return std::tie(id, title, askedBy, at, body, candidates, opinions, result, decidedAt); }
    bool operator==(const Decision &o) const { return sameFields(fields(), o.fields()); }
};

inline const QString kDefaultAccent = QStringLiteral("#a2581f");

struct AppState
{
    qint64 version = 3;
    bool onboarded = false;
    QString userName;
    QString userEmail;
    QString accent = kDefaultAccent;
    std::optional<NowItem> now;
    QList<Card> inbox;
    QStringList folderOrder;
    FolderMap<QList<Card>> folders;
    FolderMap<FolderMeta> folderMeta;
    QStringList sharedFolders;
    QList<Card> trash;
    QList<HistoryItem> history;
    QList<TeamRequest> requests;
    QList<Decision> decisions;
    QList<Team> teams;
    std::optional<QUuid> activeTeamID;
    std::optional<QString> myStatus;
    bool watcherEnabled = true;
    std::optional<qint64> remindAfterMinutes;
    std::optional<bool> resting;
    bool teamEnabled = false;
    bool teamSignedOut = false;
    QDateTime lastActiveAt = Clock::now(); // the moment the state is made
    bool formatBarOpen = true;
    double nowDetailWidth = 380;
    double reminderActive = 0;
    std::optional<QDateTime> reminderFor;
    bool updateNoticeEnabled = true;
    QList<CloudItem> cloudItems;
    QStringList tours;

    auto fields() const
    {
        return std::tie(version, onboarded, userName, userEmail, accent, now, inbox, folderOrder, folders,
                        folderMeta, sharedFolders, trash, history, requests, decisions, teams, activeTeamID,
                        myStatus, watcherEnabled, remindAfterMinutes, resting, teamEnabled, teamSignedOut,
                        lastActiveAt, formatBarOpen, nowDetailWidth, reminderActive, reminderFor,
                        updateNoticeEnabled, cloudItems, tours);
    }
    bool operator==(const AppState &o) const { return sameFields(fields(), o.fields()); }
};

// state.json in and out. Dates are RFC 3339 text (UTC, whole seconds, "Z").
Result<AppState> decodeState(const QByteArray &bytes);
// From an already parsed JSON value (must be an object).
Result<AppState> readState(const QJsonValue &value, DateForm form = DateForm::Rfc3339);
// Fails only when a value has no JSON form (NaN, infinity, an invalid date). `expectedSize` as
// for encodeJson.
Result<QByteArray> encodeState(const AppState &state, qsizetype expectedSize = 0);

bool readValue(const QJsonValue &v, AppState &out, JsonIn &in);
bool readValue(const QJsonValue &v, Reply &out, JsonIn &in);
bool readValue(const QJsonValue &v, TeamRequest &out, JsonIn &in);
bool readValue(const QJsonValue &v, Candidate &out, JsonIn &in);
bool readValue(const QJsonValue &v, Opinion &out, JsonIn &in);
bool readValue(const QJsonValue &v, Decision &out, JsonIn &in);

void writeValue(JsonOut &out, const AppState &v);
void writeValue(JsonOut &out, const Reply &v);
void writeValue(JsonOut &out, const TeamRequest &v);
void writeValue(JsonOut &out, const Candidate &v);
void writeValue(JsonOut &out, const Opinion &v);
void writeValue(JsonOut &out, const Decision &v);
