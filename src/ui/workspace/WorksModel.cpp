/*
 * Turns an AppState into what the works pane shows. items() runs the main path: it resolves the
 * selected segment, splits the state into sections, asks the LeadCache for keys and lead flags,
 * and lays everything out as one flat run of items whose heights include the space above them.
 * Folder names are compared through same(), so a selection or drag target may be spelled
 * differently from the stored name. The rest is small rules on plain values: the swaps of a chip
 * drag, Korean sentences whose particles follow the folder's name, and the picks of the import
 * popover.
 */
#include "ui/workspace/WorksModel.h"
#include "ui/parts/ChromeButtons.h"

#include "model/Korean.h"
#include "model/Memo.h"
#include "model/Text.h"
#include "platform/PlatformWords.h"

#include <QSet>

namespace varno::workspace {

namespace {

// Plain equality is tried first, so the usual case of identical spellings never reaches
// Text::equivalent.
bool same(const QString &a, const QString &b)
{
    return a == b || Text::equivalent(a, b);
}

// cardsOf() returns a reference, so a missing folder needs an empty list that outlives the call.
const QList<Card> &noCards()
{
    static const QList<Card> none;
    return none;
}

} // namespace

// Matches by same() where QStringList::contains would want the exact spelling.
bool contains(const QStringList &list, const QString &name)
{
    for (const QString &n : list)
        if (same(n, name))
            return true;
    return false;
}

QStringList names(const AppState &s)
{
    QStringList out;
    out.reserve(s.folderOrder.size() + 1);
    out << kInboxName;
    out << s.folderOrder;
    return out;
}

// The reference points into `s`, or at the shared empty list, so it holds only while `s` lives and
// its lists are left alone. The inbox name is tested first and never reaches the folder lookup.
const QList<Card> &cardsOf(const AppState &s, const QString &name)
{
    if (same(name, kInboxName))
        return s.inbox;
    const QList<Card> *list = s.folders.find(name);
    return list ? *list : noCards();
}

int countOf(const AppState &s, const QString &name)
{
    return int(cardsOf(s, name).size());
}

int total(const AppState &s)
{
    int n = int(s.inbox.size());
    for (const QString &name : s.folderOrder)
        n += countOf(s, name);
    return n;
}

// Answers with the spelling kept in the state, not the one passed in, so later lookups and item
// keys use the stored name. A selection whose folder is gone becomes none, which shows all
// sections.
std::optional<QString> segment(const AppState &s, const std::optional<QString> &worksSeg)
{
    if (!worksSeg)
        return std::nullopt;
    if (same(*worksSeg, kInboxName))
        return kInboxName;
    for (const QString &n : s.folderOrder)
        if (same(n, *worksSeg))
            return n;
    return std::nullopt;
}

// A selected segment yields its section even without cards, so that the list can show the empty
// hint. With no selection, places without cards are skipped, so `empty` is true only for a
// selected segment.
std::vector<Group> groups(const AppState &s, const std::optional<QString> &seg)
{
    std::vector<Group> out;
    if (seg) {
        out.push_back(Group{*seg, cardsOf(s, *seg).isEmpty()});
        return out;
    }
    if (!s.inbox.isEmpty())
        out.push_back(Group{kInboxName, false});
    for (const QString &n : s.folderOrder)
        if (!cardsOf(s, n).isEmpty())
            out.push_back(Group{n, false});
    return out;
}

LeadCache &LeadCache::shared()
{
    static LeadCache cache;
    return cache;
}

// The reference points into the hash, and a later get() or sweep() may move or erase the entry.
// group() therefore copies the key and the lead flag before it asks for the next card.
const LeadCache::Entry &LeadCache::get(const Card &card)
{
    Slot &slot = m_map[card.id];
    slot.seen = m_gen;
    // An empty key marks a slot the lookup has just made. Such a slot counts as changed even when
    // the card's note is empty, so a new card is parsed once.
    const bool fresh = slot.e.key.isEmpty();
    if (fresh)
        slot.e.key = card.id.toString(QUuid::WithoutBraces);
    // A note that shares the cached text's data is the same note without comparing it.
    const bool sameNote = !fresh
                          && ((slot.e.note.constData() == card.note.constData() && slot.e.note.size() == card.note.size())
                              || slot.e.note == card.note);
    // Keeping the note shares its data with the card, which is what lets the pointer comparison
    // succeed on the next call.
    if (!sameNote) {
        slot.e.note = card.note;
        slot.e.lead = Memo::lead(card.note);
        ++m_parses;
    }
    return slot.e;
}

// Keys and leads run parallel to `cards`: entry i belongs to card i, and items() indexes them that
// way. A hit stamps the list's own slot but none of its cards, which sweep() has to make up for.
const LeadCache::Group &LeadCache::group(const QString &name, const QList<Card> &cards)
{
    GroupSlot &slot = m_groups[name];
    slot.seen = m_gen;
    if (slot.g.list.constData() == cards.constData() && slot.g.list.size() == cards.size())
        return slot.g; // the very same list: nothing of it is looked at
    slot.g.list = cards;
    slot.g.keys.clear();
    slot.g.leads.clear();
    slot.g.keys.reserve(size_t(cards.size()));
    slot.g.leads.reserve(size_t(cards.size()));
    for (const Card &c : cards) {
        const Entry &e = get(c);
        slot.g.keys.push_back(e.key);
        slot.g.leads.push_back(!e.lead.isEmpty());
    }
    return slot.g;
}

// Run once after a pass has looked up its lists. Lists not stamped in this pass go first, so that
// the card step works from the kept ones. With 100 cards listed, cards are dropped only once the
// map holds more than 264.
void LeadCache::sweep(qsizetype listed)
{
    for (auto it = m_groups.begin(); it != m_groups.end();) {
        if (it->seen != m_gen)
            it = m_groups.erase(it);
        else
            ++it;
    }
    // Cards are forgotten in bulk once the cache holds twice what is listed: then every card of
    // the lists kept is looked up once, and the rest goes.
    if (m_map.size() > 2 * listed + 64) {
        // A list served from the cache never called get(), so its cards still carry an old stamp.
        // Without this loop the erase below would drop cards that are on show.
        for (const GroupSlot &g : std::as_const(m_groups))
            for (const QString &key : g.g.keys)
                if (auto it = m_map.find(QUuid::fromString(key)); it != m_map.end())
                    it->seen = m_gen;
        for (auto it = m_map.begin(); it != m_map.end();) {
            if (it->seen != m_gen)
                it = m_map.erase(it);
            else
                ++it;
        }
    }
    // Advancing last makes the current stamps old, so the next pass must look a list up again to
    // keep it.
    ++m_gen;
}

namespace {

// `height` is the full height with `gap` already in it; nothing is added here.
Item item(Item::Kind kind, QString key, int height, int gap, QString group = {})
{
    Item it;
    it.kind = kind;
    it.key = std::move(key);
    it.height = height;
    it.gap = gap;
    it.group = std::move(group);
    return it;
}

} // namespace

// `gap` is space owed to the next item: each step adds to it, and the item that is pushed takes it
// into its height and sets it back. With the default heights and a folder present, segRow gets 30
// + 28 = 58. The first section then owes 4 + 22 = 26, its header gets 26 + 16 + 4 = 46, and its
// first card has gap 0 and height 40, or 60 with a lead.
std::vector<Item> items(const AppState &s, const std::optional<QString> &worksSeg,
                        const std::optional<QString> &pickFor, const Heights &h, LeadCache &leads)
{
    std::vector<Item> out;
    const std::optional<QString> seg = segment(s, worksSeg);
    const int all = total(s);
    // Every card, and a header and an empty hint per folder at most: no regrowth on the way.
    out.reserve(size_t(all) + 2 * size_t(s.folderOrder.size()) + 8);
    // The flag is kept beside the id so that a null `running` never marks a card as the current
    // one.
    const bool hasRunning = s.now && s.now->cardID;
    const QUuid running = hasRunning ? *s.now->cardID : QUuid();

    int gap = Layout::padTop;
    // Shown only while there are cards but no folders; with no cards at all the emptyAll item
    // speaks instead.
    if (s.folderOrder.isEmpty() && all >= 1) {
        out.push_back(item(Item::Kind::folderHint, QStringLiteral("hint"), gap + h.folderHint + Layout::hintGap, gap));
        gap = 0;
    }
    out.push_back(item(Item::Kind::segRow, QStringLiteral("segrow"), gap + h.segRow, gap));
    gap = Layout::sectionsGap;

    for (const Group &g : groups(s, seg)) {
        gap += Layout::groupGap;
        const QList<Card> &list = cardsOf(s, g.name);
        if (!g.empty) {
            Item head = item(Item::Kind::header, QStringLiteral("h:") + g.name, gap + h.header + Layout::headerBelow, gap, g.name);
            head.count = int(list.size());
            out.push_back(std::move(head));
            gap = 0;
        }
        // Asked for even when the section is empty, which stamps the list for the sweep at the
        // end.
        const LeadCache::Group &memo = leads.group(g.name, list);
        for (int i = 0; i < list.size(); ++i) {
            const Card &c = list.at(i);
            Item &it = out.emplace_back();
            it.kind = Item::Kind::card;
            it.key = memo.keys[size_t(i)];
            it.hasLead = memo.leads[size_t(i)];
            it.height = gap + (it.hasLead ? h.rowLead : h.rowPlain);
            it.gap = gap;
            it.group = g.name;
            it.index = i;
            it.isNow = hasRunning && running == c.id;
            gap = 0;
        }
        // When the hint is hidden for `pickFor`, nothing takes the owed gap, and it passes on to
        // the bottom item.
        if (g.empty && !(pickFor && same(*pickFor, g.name))) {
            gap += Layout::emptyFolderGap;
            out.push_back(item(Item::Kind::emptyFolder, QStringLiteral("empty:") + g.name, gap + h.emptyFolder, gap, g.name));
            gap = 0;
        }
    }
    // With no selection and no cards, groups() gave no sections, so the gap here is 4 + 60 = 64. A
    // selected empty folder has its own hint instead.
    if (!seg && all == 0) {
        gap += Layout::emptyAllGap;
        out.push_back(item(Item::Kind::emptyAll, QStringLiteral("first"), gap + h.emptyAll, gap));
        gap = 0;
    }
    // The last row scrolls clear of the floating "+".
    out.push_back(item(Item::Kind::bottom, QStringLiteral("bottom"), gap + parts::CaptureFab::clearance, gap));
    // Must follow the section loop, which stamps the lists in use. It is given the count of all
    // cards, not just the selected section's, so choosing a small folder does not shrink the
    // limit.
    leads.sweep(all);
    return out;
}

// ---- chip drags

bool ChipDrag::start(const QString &name)
{
    // Clears the last drag before the name is judged, so a refused start leaves no drag behind.
    end();
    if (same(name, kInboxName) || same(name, kAll))
        return false;
    dragging = name;
    return true;
}

// Dragging A over B in A, B, C returns (A, B) and remembers B. A sliding under the pointer keeps B
// remembered, so touching B again returns none. Moving on to C forgets B and returns (A, C).
std::optional<std::pair<QString, QString>> ChipDrag::hover(const std::optional<QString> &target, const QStringList &order)
{
    // `*over` is read only when both sides hold a value, since differing has_value() already
    // settles the test.
    const bool changed = target.has_value() != over.has_value() || (target && !same(*target, *over));
    if (!changed)
        return std::nullopt;
    // Leaving the chip just swapped makes it a target again. The dragged chip sliding under the
    // pointer after the swap is not leaving: that is how unequal widths would flip back.
    if (justSwapped && !(target && (same(*target, *justSwapped) || (dragging && same(*target, *dragging)))))
        justSwapped.reset();
    over = target;
    if (!dragging || !target)
        return std::nullopt;
    // Both names must still be in `order`, so a folder removed during the drag is neither moved
    // nor used as a target.
    if (justSwapped || same(*target, *dragging) || !contains(order, *target) || !contains(order, *dragging))
        return std::nullopt;
    justSwapped = *target;
    return std::make_pair(*dragging, *target);
}

// ---- texts

QString firstHint()
{
    return platform::words::sentence(QStringLiteral("옵션을 누른 채 스페이스 · 여기를 눌러도 돼요"));
}

QString nameInSentence(const QString &name)
{
    return kit::PlainText::shortName(name, kSentenceNameMax);
}

QString folderDeletedToast(const QString &name, qint64 moved)
{
    // The toast is a line or two for a moment: a long name keeps its start, and the verb after
    // it stays (the particle still reads the whole name).
    QString t = QStringLiteral("‘") + nameInSentence(name) + QStringLiteral("’") + Korean::objectParticle(name);
    if (moved < 1)
        return t + QStringLiteral(" 삭제했습니다.");
    return t + QStringLiteral(" 삭제하고 ") + QString::number(moved) + QStringLiteral("장을 ") + kInboxName
           + Korean::directionParticle(kInboxName) + QStringLiteral(" 옮겼습니다.");
}

// Built from the marked sentence so that the wording lives in one place.
QString deleteQuestion(const QString &name, qint64 n)
{
    return kit::PlainText::wholeText(deleteQuestionLine(name, n));
}

// The particle is worked out from the whole name and sits in the last piece, outside the marked
// one, so shortening the name leaves the grammar as it was.
kit::PlainText::Sentence deleteQuestionLine(const QString &name, qint64 n)
{
    const QString t = QStringLiteral("’") + Korean::objectParticle(name);
    if (n < 1)
        return {{QStringLiteral("‘")}, {name, true}, {t + QStringLiteral(" 삭제할까요?\n비어 있는 폴더예요.")}};
    return {{QStringLiteral("‘")},
            {name, true},
            {t + QStringLiteral(" 삭제하면 안에 있던 ") + QString::number(n) + QStringLiteral("개는 ") + kInboxName
             + Korean::directionParticle(kInboxName) + QStringLiteral(" 옮겨요.\n할 일은 사라지지 않아요.")}};
}

// Three cases: the inbox while other places hold cards, the inbox when there are none anywhere,
// and a folder. `total` matters only to the inbox, `inboxHasCards` only to a folder.
EmptyHint emptyFolderHint(const QString &name, int total, bool inboxHasCards)
{
    EmptyHint e;
    if (same(name, kInboxName)) {
        if (total > 0) {
            e.title = QStringLiteral("폴더 없이 적으면 ") + kInboxName + Korean::directionParticle(kInboxName)
                      + QStringLiteral(" 들어와요");
            e.hint = QStringLiteral("#폴더를 붙이지 않은 할 일이 여기 모여요");
            e.arrow = kInboxName;
        } else {
            e.title = kFirstTitle;
            e.hint = firstHint();
            e.keys = true;
        }
        return e;
    }
    // A long name is cut, so the sentence keeps to the column with its start and its end.
    const QString shown = nameInSentence(name);
    e.title = QStringLiteral("이렇게 적으면 ") + shown + QStringLiteral(" 폴더로 들어와요");
    e.hint = QStringLiteral("할 일 뒤에 #") + shown + Korean::objectParticle(name) + QStringLiteral(" 이어서 적어요");
    if (inboxHasCards)
        e.link = QStringLiteral("모아둔 일에 있는 카드 옮겨오기");
    // The tag and the arrow carry the full name; only the sentences use the shortened one.
    e.tag = name;
    e.arrow = name;
    return e;
}

// ---- import popover

std::vector<Source> importSources(const AppState &s, const QString &folder)
{
    std::vector<Source> out;
    for (const QString &n : names(s)) {
        if (same(n, folder))
            continue;
        const QList<Card> &list = cardsOf(s, n);
        // Source takes its own list, so the popover's sources stay as they were if the state
        // changes later.
        if (!list.isEmpty())
            out.push_back(Source{n, list});
    }
    return out;
}

// Walks the picks rather than the sources, which keeps the order of ticking. The set spares a
// search through all cards for each pick.
QList<QUuid> livePicks(const QList<QUuid> &picks, const std::vector<Source> &sources)
{
    if (picks.isEmpty())
        return {};
    QSet<QUuid> listed;
    for (const Source &src : sources)
        for (const Card &c : src.cards)
            listed.insert(c.id);
    QList<QUuid> out;
    for (const QUuid &id : picks)
        if (listed.contains(id))
            out << id;
    return out;
}

QString importLabel(int n)
{
    return n <= 0 ? QStringLiteral("골라주세요") : QString::number(n) + QStringLiteral("개 가져오기");
}

QString importSubtitle(const QString &folder)
{
    return importSubtitleLine(folder).text();
}

kit::PlainText::NamedLine importSubtitleLine(const QString &folder)
{
    return {QStringLiteral("고른 일은 ‘"), folder,
            QStringLiteral("’") + Korean::directionParticle(folder) + QStringLiteral(" 옮겨요")};
}

// A new pick goes to the end, so a card unticked and ticked again moves last in the order.
QList<QUuid> togglePick(QList<QUuid> picks, const QUuid &id)
{
    if (picks.contains(id))
        picks.removeAll(id);
    else
        picks << id;
    return picks;
}

// Two fifths of the width, held between 300 and 400: 600 gives 300, 900 gives 360 and 1200 gives
// 400.
int panelWidth(int avail)
{
    return qBound(300, int(avail * 0.4), 400);
}

} // namespace varno::workspace
