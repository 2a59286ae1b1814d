#pragma once
// The picker's list: the user's cards grouped by where they lie (the inbox, then the folders in
// order), filtered by the search text. Pure, so the grouping is tested without a window.
#include "model/AppState.h"

#include <QList>
#include <QString>
#include <optional>

namespace varno::now {

struct PickGroup {
    QString name; // "모아둔 일" for the inbox
    bool base = false;
    QList<Card> items;
};

struct PickEntry {
    Card card;
    QString folder;
};

// The search text as matched: spaces and tabs trimmed, canonically composed, lower case.
QString pickNeedle(const QString &query);
// Groups for a search. With an empty needle the first eight folders are listed; while searching,
// every folder is, so a card of a later folder is found instead of created again.
QList<PickGroup> pickGroups(const AppState &s, const QString &needle);
QList<PickEntry> pickFlat(const QList<PickGroup> &groups);
// What Return creates when nothing is listed: the search text trimmed of white space; none when
// that is empty.
std::optional<QString> pickTypedTitle(const QString &query);
// The empty message: "\"q\" 카드가 없어요 — ⏎ 새로 만들고 시작" or "고를 카드가 없어요".
QString pickEmptyText(const QString &query);
inline constexpr int kPickFolderLimit = 8;

} // namespace varno::now
