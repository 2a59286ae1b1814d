#pragma once
// The archive as values: the query rule, the search index of finished entries, the day
// sections, the empty texts, and the whole list the pane shows, made once per refresh.
#include "model/Records.h"

#include <QDateTime>
#include <QHash>
#include <QTimeZone>

#include <optional>
#include <vector>

class Store;

namespace varno::panels {

// The query as searched: spaces and tabs trimmed (not line breaks), composed, lower case.
QString normalizedQuery(const QString &raw);
// The searchable form of a text: composed and lower case.
QString searchForm(const QString &text);

// Finished entries in the order given (newest first) with the searchable title and folder of
// each, kept per entry and rebuilt only when that entry's title or folder changes.
class DoneIndex
{
public:
    struct Entry {
        const HistoryItem *item = nullptr;
        QString title;  // searchable forms
        QString folder;
        QString key;    // the row's key in the painted list
    };
    // Brings the index in line with `done`; nothing to do when it is the same list as before.
    void update(const QList<HistoryItem> &done);
    // The entries whose title, or else folder, contains `q` (normalised); all for an empty q.
    std::vector<const HistoryItem *> filter(const QString &q) const;
    // The list key of an entry the filter returned (its id), made once per entry.
    const QString &key(const HistoryItem &item) const { return m_entries[size_t(&item - m_done.constData())].key; }
    int rebuilt() const { return m_rebuilt; } // entries whose forms were recomputed, for tests
    qsizetype size() const { return qsizetype(m_entries.size()); }

private:
    struct Forms {
        QString titleSrc, folderSrc;
        QString title, folder;
        QString key;
    };
    QList<HistoryItem> m_done; // shares the store's list, so the pointers stay valid
    std::vector<Entry> m_entries;
    QHash<QUuid, Forms> m_forms;
    int m_rebuilt = 0;
};

std::vector<const Card *> filterTrash(const QList<Card> &trash, const QString &q);

// The day sections of the done tab: "오늘", "어제", "이전", empty ones left out.
struct Section {
    QString label;
    std::vector<const HistoryItem *> items;
    bool older = false; // times show as "M/d"
};
std::vector<Section> sections(const std::vector<const HistoryItem *> &items, const QDateTime &now,
                              const QTimeZone &tz = QTimeZone::systemTimeZone());
// "HH:mm", or "M/d" in the older section; formatted when a row is painted.
QString rowTime(const HistoryItem &item, bool older, const QTimeZone &tz = QTimeZone::systemTimeZone());
// The folder text of a finished row: nothing for the inbox or "—".
QString rowFolder(const HistoryItem &item);
bool hasMemo(const QString &context);

// The empty texts, with the query (as normalised) and its subject particle.
QString doneEmptyText(const QString &q);
QString trashEmptyText(const QString &q);

// Panel width beside the archive list.
int archivePanelWidth(int avail);

// One row of the archive's list as its painter draws it. Entries and cards point into the
// lists the value was made from; the pane keeps those lists for as long as it shows the value.
struct ArchiveRow {
    enum Kind { section, done, empty, intro, trash, bottom } kind = done;
    int height = 0;
    int gap = 0; // room above the row's content, part of its height
    QString key;
    QString text; // a section's label, the intro, the empty line
    const HistoryItem *item = nullptr; // done rows
    bool older = false;                // a done row's time shows as "M/d"
    const Card *card = nullptr;        // trash rows
};

// The heights the list is laid out with; the font-dependent lines are measured by the pane.
struct ArchiveMetrics {
    int labelH = 0; // a section label with the room below it
    int textH = 0;  // the empty line
    int introH = 0; // the trash tab's intro with the room below it
    int doneRowH = 42, trashRowH = 44;
    int listTop = 20, listBottom = 28, sectionGap = 22;
    int emptyPadDone = 20, emptyPadTrash = 14;
};

// What the pane reads from the store and the navigation state.
struct ArchiveInput {
    const DoneIndex &done;             // brought up to date with the finished entries
    const QList<Card> &trash;
    const QList<HistoryItem> &history; // the whole timeline: an open entry must still be in it
    QString tab;                       // "done" or "trash"
    QString query;                     // as typed
    std::optional<QUuid> doc;          // the entry the navigation state has open
    QDateTime now;
    QTimeZone tz = QTimeZone::systemTimeZone();
};

// What the archive shows.
struct ArchiveValue {
    bool doneTab = true;
    int doneCount = 0, trashCount = 0;
    QString query;     // as typed: the field and its clear button follow it
    QString emptyText; // the empty line's text, or nothing
    std::vector<ArchiveRow> rows;
    std::optional<QUuid> openDoc; // the open entry, when it is still in the timeline
};
ArchiveValue archiveValue(const ArchiveInput &in, const ArchiveMetrics &m);

} // namespace varno::panels
