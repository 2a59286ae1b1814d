#pragma once

// Rows of the backend tables team_folders and team_cards, their JSON, and the
// conversions between a team's folders and those rows.

#include "model/TeamRecords.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <utility>

namespace varno::team {

inline constexpr int kFolderNameLimit = 60;
inline constexpr int kCardTextLimit = 500;
inline constexpr int kNoteLimit = 20000;
inline constexpr int kNameLimit = 40;

// The first `limit` user-perceived characters of `s`.
QString cutGraphemes(const QString &s, int limit);

// A row carries only the first kCardTextLimit / kNoteLimit characters of a card's title and memo;
// this machine keeps them whole. Each card of `remote` whose title or memo is exactly the row's cut
// of the same card in `whole` takes that whole text back: it is this machine's own text come home,
// not a team-mate's change.
QList<TeamFolder> withWholeTexts(const QList<TeamFolder> &remote, const QList<TeamFolder> &whole);
// Whether the row of `card` carries less of its memo than the card holds.
bool noteCut(const TeamCard &card);

// Backend date text: UTC, milliseconds, no zone ("2025-03-14T09:26:53.589").
QString writeBackendDate(const QDateTime &t);
// Reads the text with or without a fraction (any length, cut to milliseconds)
// and with or without a zone suffix ("Z", "+09:00", "+0900", "+09"); none otherwise.
std::optional<QDateTime> readBackendDate(QStringView text);

// The precision at which cards are compared and kept by team sync: whole
// seconds, the precision state.json keeps, so a restart never makes a card look
// edited.
QDateTime syncPrecision(const QDateTime &t);

struct FolderRow {
    QUuid team_id;
    QString name;
    qint64 position = 0;
    bool operator==(const FolderRow &) const = default;
};

struct CardRow {
    QUuid id;
    QUuid team_id;
    QString folder;
    qint64 position = 0;
    QString text;
    QString note;
    QDateTime created_at;
    std::optional<QString> assignee;
    std::optional<QString> ask_from;
    std::optional<QString> ask_to;
    std::optional<QString> done_by;
    std::optional<QDateTime> done_at;
    std::optional<QUuid> assignee_id;
    std::optional<QUuid> ask_from_id;
    std::optional<QUuid> ask_to_id;
    std::optional<QUuid> done_by_id;
    bool operator==(const CardRow &) const = default;
};

QJsonObject toJson(const FolderRow &row);
QJsonObject toJson(const CardRow &row);
// The soft-delete payload {"deleted_at": <date>}.
QJsonObject goneJson(const QDateTime &at);

// Strict readers: one bad row fails the whole reply. The error names the row.
struct FolderRowsRead {
    QList<FolderRow> rows;
    QString error; // empty on success
};
struct CardRowsRead {
    QList<CardRow> rows;
    QString error;
};
FolderRowsRead readFolderRows(const QJsonArray &array);
CardRowsRead readCardRows(const QJsonArray &array);

// One card's row at that place.
CardRow cardRow(const QUuid &teamID, const QString &folder, qint64 position, const TeamCard &card);

struct Rows {
    QList<FolderRow> folders;
    QList<CardRow> cards;
};
// The rows that ought to exist remotely for these folders.
Rows rows(const QUuid &teamID, const QList<TeamFolder> &folders);

// The folders as team sync compares and keeps them: every card without its
// local-only doer, dates at sync precision.
QList<TeamFolder> plain(const QList<TeamFolder> &folders);

// The card a row describes, without doer, dates at sync precision.
TeamCard teamCard(const CardRow &row);

// The folders described by fetched rows (in reply order), cards without doer.
QList<TeamFolder> remoteFolders(const QList<FolderRow> &folderRows, const QList<CardRow> &cardRows);

} // namespace varno::team
