/*
 * Turns the finished entries, the trash and the typed query into the flat row list the archive
 * paints. The query is normalised once and matched against the index or the card texts; finished
 * matches are then split by day and laid out as rows. Entries and cards travel as pointers from
 * filter to row, so the source lists must outlive the result. The index has to be updated before a
 * value is made from it.
 */
#include "ui/panels/ArchiveModel.h"

#include "model/Dates.h"
#include "model/Korean.h"
#include "model/Text.h"

namespace varno::panels {

QString searchForm(const QString &text)
{
    return Text::nfc(text.toLower());
}

QString normalizedQuery(const QString &raw)
{
    return searchForm(Text::trimSpaces(raw));
}

// Sameness is judged by buffer address and size, without comparing entries. That holds because
// m_done shares the buffer: its address can't be freed and reused meanwhile, and a caller changing
// its own list detaches to a new one.
void DoneIndex::update(const QList<HistoryItem> &done)
{
    // The store keeps its views until the timeline or the day changes: a keystroke in the
    // search field finds the very same list.
    if (done.constData() == m_done.constData() && done.size() == m_done.size() && !m_entries.empty())
        return;
    // An empty list never passes the test above, which needs entries, so it gets its own way out.
    if (done.isEmpty() && m_entries.empty() && m_done.isEmpty())
        return;
    m_done = done;
    m_entries.clear();
    m_entries.reserve(size_t(m_done.size()));
    QHash<QUuid, Forms> next;
    next.reserve(m_done.size());
    // Iterated as const: a plain loop could detach the shared list, and the next update would no
    // longer find the same address.
    for (const HistoryItem &h : std::as_const(m_done)) {
        Forms f;
        auto old = m_forms.constFind(h.id);
        if (old != m_forms.constEnd() && old->titleSrc == h.title && old->folderSrc == h.folder) {
            f = *old;
        } else {
            f.titleSrc = h.title;
            f.folderSrc = h.folder;
            f.title = searchForm(h.title);
            f.folder = searchForm(h.folder);
            // The key depends on the id alone, so an entry with a new title or folder keeps the
            // one already made.
            f.key = old != m_forms.constEnd() ? old->key : QStringLiteral("d:") + h.id.toString(QUuid::WithoutBraces);
            ++m_rebuilt;
        }
        m_entries.push_back(Entry{&h, f.title, f.folder, f.key});
        next.insert(h.id, std::move(f));
    }
    m_forms = std::move(next);
}

std::vector<const HistoryItem *> DoneIndex::filter(const QString &q) const
{
    std::vector<const HistoryItem *> out;
    out.reserve(q.isEmpty() ? m_entries.size() : 64);
    for (const Entry &e : m_entries) {
        if (q.isEmpty() || e.title.contains(q) || e.folder.contains(q))
            out.push_back(e.item);
    }
    return out;
}

// Folds each card's text anew on every call, unlike the finished entries. The pointers lead into
// trash, which the caller keeps alive.
std::vector<const Card *> filterTrash(const QList<Card> &trash, const QString &q)
{
    std::vector<const Card *> out;
    for (const Card &c : trash)
        if (q.isEmpty() || searchForm(c.text).contains(q))
            out.push_back(&c);
    return out;
}

// The bounds are the starts of the days in tz, so a day of 23 or 25 hours still splits correctly.
// With now at 00:30, an entry ended at 23:50 falls under "어제" and one at 00:00 under "오늘". Each
// section keeps the order of items.
std::vector<Section> sections(const std::vector<const HistoryItem *> &items, const QDateTime &now, const QTimeZone &tz)
{
    const QDate today = now.toTimeZone(tz).date();
    const QDateTime t0 = today.startOfDay(tz);
    const QDate yd = today.addDays(-1);
    // Without a valid yesterday both bounds meet, which leaves "어제" empty.
    const QDateTime y0 = yd.isValid() ? yd.startOfDay(tz) : t0;
    Section s[3] = {{QStringLiteral("오늘"), {}, false}, {QStringLiteral("어제"), {}, false},
                    {QStringLiteral("이전"), {}, true}};
    for (const HistoryItem *h : items) {
        if (h->endedAt >= t0)
            s[0].items.push_back(h);
        else if (h->endedAt >= y0)
            s[1].items.push_back(h);
        else
            s[2].items.push_back(h);
    }
    std::vector<Section> out;
    for (Section &x : s)
        if (!x.items.empty())
            out.push_back(std::move(x));
    return out;
}

// 9:07 on 5 March gives "09:07", or "3/5" when older. Dates::string is given no zone, so for
// another tz the converted time is formatted here.
QString rowTime(const HistoryItem &item, bool older, const QTimeZone &tz)
{
    const QDateTime t = item.endedAt.toTimeZone(tz);
    if (tz == QTimeZone::systemTimeZone())
        return Dates::string(item.endedAt, older ? QStringLiteral("M/d") : QStringLiteral("HH:mm"), false);
    return older ? QStringLiteral("%1/%2").arg(t.date().month()).arg(t.date().day()) : t.toString(QStringLiteral("HH:mm"));
}

QString rowFolder(const HistoryItem &item)
{
    if (Text::equivalent(item.folder, kInboxName) || item.folder == QStringLiteral("—"))
        return {};
    return item.folder;
}

bool hasMemo(const QString &context)
{
    return !Text::trimSpacesAndNewlines(context).isEmpty();
}

namespace {

QString quoted(const QString &q)
{
    return QStringLiteral("‘") + q + QStringLiteral("’") + Korean::subjectParticle(q);
}

} // namespace

QString doneEmptyText(const QString &q)
{
    if (q.isEmpty())
        return QStringLiteral("\"끝냈어요\"를 누른 일이 날짜별로 남아요.");
    return quoted(q) + QStringLiteral(" 들어간 끝낸 일이 없어요.");
}

QString trashEmptyText(const QString &q)
{
    if (q.isEmpty())
        return QStringLiteral("지운 카드는 여기서 다시 꺼낼 수 있어요.");
    return quoted(q) + QStringLiteral(" 들어간 카드가 없어요.");
}

// Two fifths of the room, held between 280 and 400: 600 gives 240 and so 280, 900 gives 360, 1200
// gives 480 and so 400.
int archivePanelWidth(int avail)
{
    return qBound(280, int(avail * 0.4), 400);
}

namespace {

ArchiveRow row(ArchiveRow::Kind k, int height, int gap, QString key, QString text = {})
{
    ArchiveRow r;
    r.kind = k;
    r.height = height;
    r.gap = gap;
    r.key = std::move(key);
    r.text = std::move(text);
    return r;
}

} // namespace

ArchiveValue archiveValue(const ArchiveInput &in, const ArchiveMetrics &m)
{
    ArchiveValue v;
    v.doneTab = in.tab == QStringLiteral("done");
    v.doneCount = int(in.done.size());
    v.trashCount = int(in.trash.size());
    v.query = in.query;
    // Looked up in the whole timeline, so a search that hides the entry's row leaves its document
    // open.
    if (in.doc)
        for (const HistoryItem &h : in.history)
            if (h.id == *in.doc)
                v.openDoc = h.id;

    const QString q = normalizedQuery(in.query);
    std::vector<ArchiveRow> &rows = v.rows;
    // The room above the next row's content: the list's top, a section's gap, an empty pad.
    int gap = m.listTop;
    if (v.doneTab) {
        const std::vector<const HistoryItem *> items = in.done.filter(q);
        const std::vector<Section> secs = sections(items, in.now, in.tz);
        rows.reserve(items.size() + secs.size() + 2);
        bool first = true;
        for (const Section &s : secs) {
            if (!first)
                gap += m.sectionGap;
            first = false;
            // The gap counts in the row's height: with listTop 20 and labelH 18 the first label
            // row is 38 high, and the next one, after a sectionGap of 22, is 40.
            rows.push_back(row(ArchiveRow::section, gap + m.labelH, gap, QStringLiteral("s:") + s.label, s.label));
            gap = 0;
            for (const HistoryItem *h : s.items) {
                // The key is found by the entry's offset in the index's own list, so h must come
                // from its filter, never from a copy.
                ArchiveRow r = row(ArchiveRow::done, m.doneRowH, 0, in.done.key(*h));
                r.item = h;
                r.older = s.older;
                rows.push_back(std::move(r));
            }
        }
        if (items.empty()) {
            if (!first)
                gap += m.sectionGap;
            v.emptyText = doneEmptyText(q);
            gap += m.emptyPadDone;
            rows.push_back(row(ArchiveRow::empty, gap + m.textH + m.emptyPadDone, gap, QStringLiteral("empty"), v.emptyText));
            gap = 0;
        }
    } else {
        rows.push_back(row(ArchiveRow::intro, gap + m.introH, gap, QStringLiteral("intro"),
                           QStringLiteral("안 하기로 한 것. 자동으로 지우지 않습니다.")));
        gap = 0;
        const std::vector<const Card *> cards = filterTrash(in.trash, q);
        for (const Card *c : cards) {
            ArchiveRow r = row(ArchiveRow::trash, m.trashRowH, 0, QStringLiteral("t:") + c->id.toString(QUuid::WithoutBraces));
            r.card = c;
            rows.push_back(std::move(r));
        }
        if (cards.empty()) {
            v.emptyText = trashEmptyText(q);
            gap = m.emptyPadTrash;
            rows.push_back(row(ArchiveRow::empty, gap + m.textH + m.emptyPadTrash, gap, QStringLiteral("empty"), v.emptyText));
            gap = 0;
        }
    }
    // Both tabs arrive here with gap at 0, so this row is listBottom high.
    rows.push_back(row(ArchiveRow::bottom, gap + m.listBottom, gap, QStringLiteral("bottom")));
    return v;
}

} // namespace varno::panels
