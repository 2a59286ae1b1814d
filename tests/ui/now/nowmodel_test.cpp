// The now pane's pure decisions: sizes, the picker's place, panels, timeline texts, picker lists.
#include "model/Clock.h"
#include "ui/now/NowModel.h"
#include "ui/now/PickModel.h"
#include "ui/parts/NowBlocks.h"
#include "ui/support.h"
#include "ui/theme/Theme.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace varno;

using namespace varno::now;

namespace {

// Checks functions that turn a state built by hand into sizes, places, texts and lists, most of
// them through tables of input and expected value whose loops name the failing row. Small builders
// make cards, history entries and a ready picker state with new ids, so a result can be matched to
// its card by id. The picker is tested two ways: pickGroups answers in one call, while PickSearch
// keeps state between keys and needs setCards, setNeedle and scan before its results are read. The
// fresh answer is the measure for the stepwise one. The last tests read texts and colours from
// widgets that are never shown.
TEST(NowSizes, PanelWidthAndTitleSize)
{
    // The smallest window's pane (548) and a little more: the panel gives way to the column.
    const std::pair<qreal, qreal> panel[] = {{900, 360}, {600, 300}, {1200, 400}, {568, 300}, {560, 292}, {548, 280}, {0, 280}};
    // The expected widths fit 40% of the pane held between 300 and 400: 900 gives 360, 600 would
    // give 240 and gets 300. From 568 down they shrink one for one (560 gives 292) and stop at
    // 280, which an unmeasured pane of 0 gets too.
    for (auto [avail, want] : panel)
        EXPECT_DOUBLE_EQ(panelWidth(avail), want) << avail;
    // The values fit 9% of the width held between 20 and 34: 300 gives 27, 200 would give 18 and
    // gets 20. A width of zero or less gives the full 34, not the smallest size.
    const std::pair<qreal, qreal> title[] = {{0, 34}, {-5, 34}, {200, 20}, {300, 27}, {500, 34}};
    for (auto [w, want] : title)
        EXPECT_DOUBLE_EQ(titleSize(w), want) << w;
}

// Rows fill this by position, so the field order must match the table. The place reads as above or
// not, x, y and the list's greatest height.
struct PlaceCase {
    const char *name;
    QRectF anchor;
    QSizeF pane;
    qreal natural, panelW;
    PopPlace want;
};

TEST(NowPicker, PlacementTable)
{
    // In the first row x is 107 − 12 = 95 and y is the anchor's bottom plus a gap, 330 + 8 = 338.
    // Above, the full height of 300 + 56 counts: 600 − 8 − 356 = 236. An open panel of 400 leaves
    // 600 of the pane, so x drops to 248. A natural height of 0 does not mean a popover without
    // height: the same anchor gives a list of 202 with 0 and the full 300 with 120.
    const PlaceCase cases[] = {
        {"fits below", {107, 300, 200, 30}, {1000, 800}, 0, 0, {false, 95, 338, 300}},
        {"fits above", {107, 600, 200, 30}, {1000, 800}, 0, 0, {true, 95, 236, 300}},
        {"neither fits, more room below", {107, 200, 200, 30}, {1000, 500}, 0, 0, {false, 95, 238, 202}},
        {"neither fits, more room above", {107, 300, 200, 30}, {1000, 500}, 0, 0, {true, 95, 8, 236}},
        {"kept off the open panel", {900, 300, 200, 30}, {1000, 800}, 0, 400, {false, 248, 338, 300}},
        {"kept off the left edge", {5, 300, 200, 30}, {1000, 800}, 0, 0, {false, 12, 338, 300}},
        {"a short popover fits below", {107, 200, 200, 30}, {1000, 500}, 120, 0, {false, 95, 238, 300}},
    };
    for (const PlaceCase &c : cases)
        EXPECT_EQ(popPlacement(c.anchor, c.pane, c.natural, c.panelW), c.want) << c.name;
}

TEST(NowPicker, PlacementIsStableWhileTheListShrinks)
{
    // Pane 500, anchor 200–230: the popover shrinks to its room; placing again with the natural
    // height (not the shrunk one) gives the same place, so it never flips back and forth.
    const QRectF anchor(107, 200, 200, 30);
    const PopPlace first = popPlacement(anchor, {1000, 500}, 356, 0);
    // 56 is the popover's height beyond its list. The table gives a list of 202 for this anchor
    // and pane, so 258 would be shown where 356 was wanted; the check makes sure the popover
    // really shrank, or the repeats below would prove little.
    const qreal shown = first.listMax + 56;
    EXPECT_LT(shown, 356);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(popPlacement(anchor, {1000, 500}, 356, 0), first);
}

// Each call makes a new id, so two cards with the same text still count as different cards.
Card card(const QString &text)
{
    Card c;
    c.id = QUuid::createUuid();
    c.text = text;
    c.createdAt = QDateTime::currentDateTime();
    return c;
}

AppState pickState()
{
    AppState s;
    s.inbox = {card(QStringLiteral("우유 사기")), card(QStringLiteral("Report draft"))};
    // Nine folders with a card each are one more than a blank search lists, so the ninth can be
    // reached only by typing.
    for (int i = 1; i <= 9; ++i) {
        const QString name = QStringLiteral("폴더%1").arg(i);
        s.folderOrder.append(name);
        s.folders[name] = {card(QStringLiteral("카드%1").arg(i))};
    }
    // This name gets no entry in the folders map: a folder can stand in the order without any
    // cards.
    s.folderOrder.append(QStringLiteral("빈 폴더"));
    return s;
}

QStringList names(const QList<PickGroup> &groups)
{
    QStringList out;
    for (const PickGroup &g : groups)
        out << g.name;
    return out;
}

TEST(NowPicker, GroupsAndFilters)
{
    AppState s = pickState();
    // Blank search: the inbox, then the first eight folders; empty folders are left out.
    const QList<PickGroup> all = pickGroups(s, pickNeedle(QStringLiteral(" \t ")));
    // Nine groups are the inbox and eight folders. The size is asserted first because first() and
    // last() need a list that is not empty.
    ASSERT_EQ(all.size(), 9);
    EXPECT_EQ(all.first().name, QStringLiteral("모아둔 일"));
    EXPECT_TRUE(all.first().base);
    EXPECT_EQ(all.last().name, QStringLiteral("폴더8"));
    // A search finds the ninth folder's card too: Return must not create a copy of it.
    const QList<PickGroup> ninth = pickGroups(s, pickNeedle(QStringLiteral("카드9")));
    ASSERT_EQ(names(ninth), QStringList{QStringLiteral("폴더9")});
    // The group name matches: every card of it.
    EXPECT_EQ(pickGroups(s, pickNeedle(QStringLiteral("모아"))).first().items.size(), 2);
    // Case and surrounding spaces are ignored.
    const QList<PickGroup> report = pickGroups(s, pickNeedle(QStringLiteral("  REPORT ")));
    ASSERT_EQ(pickFlat(report).size(), 1);
    EXPECT_EQ(pickFlat(report).first().folder, QStringLiteral("모아둔 일"));
    // Decomposed Hangul (as some input paths deliver it) finds the composed card.
    const QString nfd = QStringLiteral("우유").normalized(QString::NormalizationForm_D);
    // Guards the check after it: if both forms were equal, finding the card would say nothing
    // about composing the needle.
    ASSERT_NE(nfd, QStringLiteral("우유"));
    EXPECT_EQ(pickFlat(pickGroups(s, pickNeedle(nfd))).size(), 1);
    // The now item's card is offered nowhere.
    NowItem n;
    n.title = QStringLiteral("우유 사기");
    // Hiding the running card leaves one of the inbox's two, so the inbox is still the first group
    // and its count shows the gap.
    n.cardID = s.inbox.first().id;
    s.now = n;
    EXPECT_EQ(pickGroups(s, QString()).first().items.size(), 1);
}

// The search typed a key at a time, each key looking at a slice before the next comes, finds
// what a search from nothing finds: narrowing from the last result loses no card, and a key that
// widens the needle (a deletion, a paste in the middle) looks at every card again.
TEST(NowPicker, TypingNarrowsFromTheLastResultAndFindsWhatAFreshSearchFinds)
{
    AppState s;
    for (int f = 0; f < 12; ++f) {
        // One folder's name itself contains "card b", which no card's text does. That needle can
        // only match through the group name, and then brings all 30 of the folder's cards.
        const QString name = f == 3 ? QStringLiteral("card box") : QStringLiteral("폴더 %1").arg(f);
        s.folderOrder.append(name);
        QList<Card> cards;
        for (int i = 0; i < 30; ++i)
            cards.append(card(QStringLiteral("card %1 %2").arg(f * 30 + i, 4, 10, QLatin1Char('0')).arg(i % 2 ? QStringLiteral("Read") : QStringLiteral("call"))));
        s.folders[name] = cards;
    }
    s.inbox = {card(QStringLiteral("Card inbox")), card(QStringLiteral("우유"))};
    NowItem n;
    n.title = QStringLiteral("now");
    // The running card is number 150, inside the range that "card 01" matches, so narrowing must
    // keep leaving it out.
    n.cardID = s.folders[QStringLiteral("폴더 5")].first().id;
    s.now = n;

    // The order matters, as each needle is met right after the one before it. "card 010" back to
    // "card 01" must regain cards already dropped, "card b" swaps the last letter, "xcard bo"
    // grows at the front, and the blank needle falls between two searches.
    const QStringList typed{QStringLiteral("c"),        QStringLiteral("ca"),        QStringLiteral("card"),
                            QStringLiteral("card "),    QStringLiteral("card 0"),    QStringLiteral("card 01"),
                            QStringLiteral("card 010"), QStringLiteral("card 01"),   QStringLiteral("card 0"),
                            QStringLiteral("card b"),   QStringLiteral("card bo"),   QStringLiteral("xcard bo"),
                            QString(),                  QStringLiteral("read"),      QStringLiteral("d re"),
                            QStringLiteral("없는 말")};
    // The slice is a number of matches to reach, not of cards to look at. 0 asks for nothing, and
    // 100000 is more than the 362 cards here, so that scan has to run to the end.
    for (const qsizetype slice : {qsizetype(0), qsizetype(1), qsizetype(7), qsizetype(40), qsizetype(100000)}) {
        SCOPED_TRACE(slice);
        // One search serves all the keys of a slice size; a new one per key would have no earlier
        // result to narrow from.
        PickSearch search;
        search.setCards(s);
        for (const QString &t : typed) {
            SCOPED_TRACE(t.toStdString());
            search.setNeedle(pickNeedle(t));
            search.scan(slice);
            EXPECT_TRUE(search.found() >= slice || search.done());
        }
        // The last key's slice, then the rest: every key before it left cards unlooked at.
        search.scan();
        EXPECT_TRUE(search.done());
        EXPECT_TRUE(pickFlat(search.groups()).isEmpty());
        // The second round differs from the first: each key is now scanned to its end, so the next
        // one starts from a complete result instead of a partial one.
        for (const QString &t : typed) {
            search.setNeedle(pickNeedle(t));
            search.scan(slice);
            const QList<PickEntry> shown = pickFlat(search.groups());
            search.scan();
            const QList<PickEntry> all = pickFlat(search.groups()), fresh = pickFlat(pickGroups(s, pickNeedle(t)));
            // Asserted, not just expected, because the loop below indexes both lists by the same
            // position.
            ASSERT_EQ(all.size(), fresh.size()) << t.toStdString();
            for (qsizetype i = 0; i < all.size(); ++i) {
                EXPECT_EQ(all[i].card.id, fresh[i].card.id);
                EXPECT_EQ(all[i].folder, fresh[i].folder);
            }
            // What a slice shows is the start of the whole list.
            for (qsizetype i = 0; i < shown.size(); ++i)
                EXPECT_EQ(shown[i].card.id, all[i].card.id);
        }
    }
}

// New cards given while a search is up (a capture, a rename elsewhere) are searched as they are now.
TEST(NowPicker, CardsGivenAgainAreSearchedAsTheyAreNow)
{
    AppState s = pickState();
    PickSearch search;
    search.setCards(s);
    search.setNeedle(pickNeedle(QStringLiteral("우유")));
    search.scan();
    ASSERT_EQ(search.found(), 1);
    s.inbox.first().text = QStringLiteral("빵 사기");
    // The needle is not set again: it outlives the new cards, and the next scan must use it on the
    // changed text.
    search.setCards(s);
    search.scan();
    EXPECT_EQ(search.found(), 0);
    s.inbox.append(card(QStringLiteral("우유 또 사기")));
    search.setCards(s);
    // This needle extends one that had just found nothing. Narrowing from that empty result would
    // miss the card added since, so new cards must make the search start over.
    search.setNeedle(pickNeedle(QStringLiteral("우유 또")));
    search.scan();
    EXPECT_EQ(search.found(), 1);
}

TEST(NowPicker, ReturnTextAndEmptyMessage)
{
    EXPECT_EQ(pickTypedTitle(QStringLiteral("  새 일 \n")), QStringLiteral("새 일"));
    EXPECT_FALSE(pickTypedTitle(QStringLiteral(" \t\n")));
    EXPECT_EQ(pickEmptyText(QStringLiteral(" 새 일\t")), QStringLiteral("\"새 일\" 카드가 없어요 — ⏎ 새로 만들고 시작"));
    EXPECT_EQ(pickEmptyText(QString()), QStringLiteral("고를 카드가 없어요"));

    // Control characters: the message says the title Return starts, as the store keeps it,
    // without gaps, and the search looks for the same text.
    struct Case {
        QString typed;
        // No value means there is nothing to start, as for text made of control characters alone.
        // Only the control character itself goes: after an escape, the "[1m" stays in the title.
        std::optional<QString> title;
        QString message;
    } cases[] = {
        {QStringLiteral("보고\u0007서"), QStringLiteral("보고서"), QStringLiteral("\"보고서\" 카드가 없어요 — ⏎ 새로 만들고 시작")},
        {QStringLiteral("\u001b[1m굵게\u0000 "), QStringLiteral("[1m굵게"), QStringLiteral("\"[1m굵게\" 카드가 없어요 — ⏎ 새로 만들고 시작")},
        {QStringLiteral("\u0007\u0008"), std::nullopt, QStringLiteral("고를 카드가 없어요")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_EQ(pickTypedTitle(c.typed), c.title);
        EXPECT_EQ(pickEmptyText(c.typed), c.message);
        // The needle is the title in lower case, or empty without one, so what is searched for and
        // what Return would create cannot drift apart.
        EXPECT_EQ(pickNeedle(c.typed), c.title.value_or(QString()).toLower());
    }
}

// The entry starts ten minutes before its end. The title defaults to a shared one for tests that
// look only at state and order.
HistoryItem entry(HistoryState st, const QDateTime &end, const QString &title = QStringLiteral("일"))
{
    HistoryItem h;
    h.id = QUuid::createUuid();
    h.title = title;
    h.state = st;
    h.at = end.addSecs(-600);
    h.endedAt = end;
    return h;
}

TEST(NowTimeline, YesterdayFolds)
{
    const QDateTime y = QDateTime::currentDateTime().addDays(-1);
    const QDateTime t = QDateTime::currentDateTime();
    // The list runs from oldest to newest: the finished entry ends a minute before the paused one.
    const HistoryItem a = entry(HistoryState::done, y.addSecs(-60)), b = entry(HistoryState::paused, y);
    struct Case {
        const char *name;
        QList<HistoryItem> yest, today;
        bool open;
        int rows, hidden;
        const char *toggle;
    } cases[] = {
        {"none yesterday", {}, {}, false, 0, 0, ""},
        {"two, nothing finished: the later peeks", {a, b}, {}, false, 1, 1, "1개 더"},
        {"open shows both", {a, b}, {}, true, 2, 1, "접기"},
        {"one entry: no toggle", {a}, {}, false, 1, 0, ""},
        {"after a finish today: all folded", {a, b}, {entry(HistoryState::done, t)}, false, 0, 2, "2개 더"},
        {"a set-aside today still peeks", {a, b}, {entry(HistoryState::paused, t)}, false, 1, 1, "1개 더"},
    };
    for (const Case &c : cases) {
        // Today's entries go first here, the reverse of the fields in the table. When open, hidden
        // still counts the entries that folding would put away, so the toggle can offer to fold.
        const Yesterday got = yesterday({c.today, c.yest}, c.open);
        EXPECT_EQ(got.shown, !c.yest.isEmpty()) << c.name;
        EXPECT_EQ(got.rows.size(), c.rows) << c.name;
        EXPECT_EQ(got.hidden, c.hidden) << c.name;
        EXPECT_EQ(got.toggle, QString::fromUtf8(c.toggle)) << c.name;
    }
    // The table checks only how many rows show; this checks that the one left is the later entry.
    EXPECT_EQ(yesterday({{}, {a, b}}, false).rows.first().id, b.id);
}

TEST(NowTimeline, SlotsAndTexts)
{
    const QDateTime t = QDateTime::currentDateTime();
    // Both entries end at the same moment, so only their order in the list can decide: the last
    // one sets the headline.
    EXPECT_EQ(askNext({entry(HistoryState::paused, t), entry(HistoryState::done, t)}).headline, QStringLiteral("하나 끝냈어요."));
    EXPECT_EQ(askNext({entry(HistoryState::done, t), entry(HistoryState::paused, t)}),
              (AskNext{QStringLiteral("나중에 하기로 했어요."), QStringLiteral("다음 일은 천천히 골라도 됩니다.")}));
    const HistoryItem p1 = entry(HistoryState::paused, t.addDays(-1).addSecs(-100), QStringLiteral("먼저"));
    const HistoryItem p2 = entry(HistoryState::paused, t.addDays(-1), QStringLiteral("나중"));
    // The finished entry at the end is passed over, and of the two paused ones the later is
    // offered.
    EXPECT_EQ(resumeEntry({p1, p2, entry(HistoryState::done, t.addDays(-1))})->title, QStringLiteral("나중"));
    EXPECT_FALSE(resumeEntry({entry(HistoryState::done, t)}));
    AppState s;
    EXPECT_EQ(emptyDayText(s, 0), QStringLiteral("떠오르는 생각도, 폴더도 비어 있어요."));
    EXPECT_EQ(emptyDayText(s, 1), QStringLiteral("아직 시작한 일이 없습니다."));
    s.inbox = {card(QStringLiteral("a"))};
    EXPECT_EQ(emptyDayText(s, 0), QStringLiteral("아직 시작한 일이 없습니다."));
    EXPECT_FALSE(restVisible(s, 0, false)); // no now item
    // The rest slot needs a running item, a card left to pick and a false last argument; the
    // checks around this line take away one of them at a time.
    s.now = NowItem{};
    EXPECT_TRUE(restVisible(s, 0, false));
    EXPECT_FALSE(restVisible(s, 0, true));
    s.inbox.clear();
    EXPECT_FALSE(restVisible(s, 0, false));
    EXPECT_EQ(stageHint(s), QStringLiteral("지금 선택한 하나"));
    EXPECT_EQ(stageHint(AppState{}), QStringLiteral("아직 없음"));
}

TEST(NowTimeline, NowRowLabelAndMemo)
{
    NowItem n;
    // All three spellings stand for no folder of its own and must read as the inbox.
    for (const char *f : {"", "—", "기본"}) {
        n.folder = QString::fromUtf8(f);
        EXPECT_EQ(nowLabel(n), QStringLiteral("지금 하는 일 · 모아둔 일")) << f;
    }
    EXPECT_EQ(notePreview(QString()), (NotePreview{{kMemoPlaceholder}, true}));
    // A memo holding just the placeholder text counts as empty, so it is flagged the same way as a
    // missing one.
    EXPECT_EQ(notePreview(kMemoPlaceholder), (NotePreview{{kMemoPlaceholder}, true}));
    EXPECT_EQ(notePreview(QStringLiteral("하나\n둘\n셋")).lines, (QStringList{QStringLiteral("하나"), QStringLiteral("둘")}));
}

TEST(NowBlocks, ResumeCardHeadlineByMinutes)
{
    HistoryItem h;
    // The date is fixed, yet the text says yesterday, so the wording must not depend on the day
    // the test runs. The 30 seconds show that the clock time is cut to the minute.
    h.endedAt = QDateTime(QDate(2026, 3, 9), QTime(14, 45, 30));
    struct Case {
        // Time from start to end. 2730 seconds are 45.5 minutes and read as 45, so minutes are
        // cut, not rounded. Below 60 the length is left out, and also when the start lies after
        // the end, as with -300.
        int seconds;
        const char *want;
    } cases[] = {
        {2730, "어제 14:45에 중단한 작업이 있어요 · 45분"},
        {59, "어제 14:45에 중단한 작업이 있어요"},
        {60, "어제 14:45에 중단한 작업이 있어요 · 1분"},
        {-300, "어제 14:45에 중단한 작업이 있어요"},
    };
    for (const Case &c : cases) {
        h.at = h.endedAt.addSecs(-c.seconds);
        EXPECT_EQ(parts::ResumeCard::headline(h), QString::fromUtf8(c.want)) << c.seconds;
    }
}

TEST(NowBlocks, ChipAndLinkLooks)
{
    // No scope means the person's own work; a name makes it a team's chip with its own text
    // colour.
    parts::ScopeChip mine(std::nullopt, false);
    EXPECT_EQ(parts::ScopeChip::text(std::nullopt), QStringLiteral("내 작업"));
    EXPECT_EQ(mine.textColor(), T::dim1());
    EXPECT_EQ(mine.fillColor(), T::alpha(T::ink(), 0.05));
    parts::ScopeChip team(QStringLiteral("디자인"), false);
    EXPECT_EQ(parts::ScopeChip::text(QStringLiteral("디자인")), QStringLiteral("디자인 팀 작업"));
    EXPECT_EQ(team.textColor(), QColor(0x8A, 0x54, 0x26));
    parts::PickLink on(true);
    EXPECT_EQ(on.textColor(), T::ink());
    EXPECT_DOUBLE_EQ(on.ruleOpacity(), 0.6);
    parts::PickLink off(false);
    EXPECT_EQ(off.textColor(), T::body());
    EXPECT_DOUBLE_EQ(off.ruleOpacity(), 0.3);
    parts::NoteLine hint({QStringLiteral("x")}, true);
    EXPECT_EQ(hint.lineColor(), T::dim3());
}

} // namespace
