#pragma once
// The picker's list: the user's cards grouped by where they lie (the inbox, then the folders in
// order), filtered by the search text. Pure, so the grouping is tested without a window.
#include "model/AppState.h"
#include "ui/kit/PlainText.h"

#include <QList>
#include <QString>
#include <limits>
#include <optional>
#include <vector>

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
// The same, the search the part a narrow line cuts: the key hint stays.
kit::PlainText::NamedLine pickEmptyLine(const QString &query);
inline constexpr int kPickFolderLimit = 8;

// The search as it is typed: the cards are looked at only until enough are found to list, so a
// key costs the rows it shows, not the 10,000 cards of a long day; a needle holding the previous
// one (the next key typed) only looks again at what that one found or had not reached yet. The
// cards' folded titles are kept while the cards given are the same lists.
class PickSearch
{
public:
    // The cards to search: the state's inbox and folders, shared, not copied. False when they are
    // the lists given last: the search goes on where it was.
    bool setCards(const AppState &s);
    void setNeedle(const QString &needle);
    const QString &needle() const { return m_needle; }
    // Looks on until `total` cards are found or none are left to look at.
    void scan(qsizetype total = std::numeric_limits<qsizetype>::max());
    // Looks at the next `count` cards at most, whatever they find (the search's idle time: the
    // next key then narrows from less).
    void look(qsizetype count);
    bool done() const { return m_next >= qsizetype(m_candidates.size()); }
    qsizetype found() const { return qsizetype(m_found.size()); }
    // The first `limit` cards found, grouped, in the list's order.
    QList<PickGroup> groups(qsizetype limit = std::numeric_limits<qsizetype>::max()) const;

private:
    struct Slot {
        int group;
        int card;
    };
    struct Source {
        QString name;
        bool base = false;
        QList<Card> cards;
        QString folded;
        std::vector<std::optional<QString>> titles; // folded, each when first looked at
    };
    bool matches(const Slot &slot);
    void startOver();
    std::vector<Source> m_sources;
    std::optional<QUuid> m_excluded;
    QString m_needle;
    bool m_started = false;
    std::vector<bool> m_nameMatches;
    std::vector<Slot> m_candidates; // in the list's order
    qsizetype m_next = 0;           // the first candidate not looked at
    std::vector<Slot> m_found;
};

} // namespace varno::now
