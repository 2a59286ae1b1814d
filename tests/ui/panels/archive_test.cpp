// The archive and the review: day sections at the day's edges, search over composed and
// decomposed text with its empty texts, the index kept across keystrokes, the trash actions
// that touch the trash alone, and the review without the now card, refreshed at midnight.
#include "ui/panels/ArchiveModel.h"
#include "ui/panels/ArchiveView.h"
#include "ui/panels/SidePanel.h"

#include "ui/workspace/WorkspaceTestEnv.h"
#include "ui/kit/OverlayLayer.h"
#include "ui/kit/PaintedList.h"
#include "ui/kit/Ticker.h"

#include "support/Pointer.h"

#include <QAccessible>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "ui/support.h"

using namespace varno;
using namespace varno::panels;

namespace {

// Checks the archive and the review at two levels: model functions and the search index get
// hand-built entries, while the widgets run against a store that WorkspaceTestEnv fills through a
// callback. In the widget tests a click or a direct call changes the store or the ui state,
// refreshNow brings the view up to date, and then the labels, rows and rects are read, so a rect
// has to be taken after the refresh that laid it out. Time is pinned to this instant or to one set
// in the test, and the midnight tests move the clock and fire the ticker by hand.
const QDateTime kNow(QDate(2026, 3, 9), QTime(10, 30));

// Builds an entry under a fresh id, so two calls with the same title still give two separate
// entries. The start is set ten minutes before the end: an entry that ends at 00:00 began at 23:50
// the day before, which makes a section chosen by the start instead of the end show up as a wrong
// label.
HistoryItem done(const QString &title, const QDateTime &end, const QString &folder = QStringLiteral("책"),
                 const QString &memo = {})
{
    HistoryItem h;
    h.id = QUuid::createUuid();
    h.title = title;
    h.folder = folder;
    h.at = end.addSecs(-600);
    h.endedAt = end;
    h.state = HistoryState::done;
    h.context = memo;
    return h;
}

TEST(ArchiveModel, DaySectionsAtTheEdgesOfDays)
{
    // The zone is passed explicitly, so the sections do not depend on the machine's own. In Berlin
    // 29 March 2026 has only 23 hours: 24 hours before midnight on the 30th is 23:00 on the 28th,
    // so counting back in hours would put the 28th's 23:59 under yesterday. Only calendar days
    // give the expected labels.
    const QTimeZone tz("Europe/Berlin");
    const QDateTime now(QDate(2026, 3, 30), QTime(10, 0), tz); // the day after the clocks moved
    // An end time with the label and the row time it must produce. An end later than now still
    // counts as today, and both 00:00 and 23:59 belong to the day they are written on.
    struct Case {
        QDateTime end;
        QString section;
        QString time;
    } cases[] = {
        {QDateTime(QDate(2026, 3, 30), QTime(0, 0), tz), QStringLiteral("오늘"), QStringLiteral("00:00")},
        {QDateTime(QDate(2026, 3, 31), QTime(9, 0), tz), QStringLiteral("오늘"), QStringLiteral("09:00")}, // future
        {QDateTime(QDate(2026, 3, 29), QTime(23, 59), tz), QStringLiteral("어제"), QStringLiteral("23:59")},
        {QDateTime(QDate(2026, 3, 29), QTime(0, 0), tz), QStringLiteral("어제"), QStringLiteral("00:00")},
        {QDateTime(QDate(2026, 3, 28), QTime(23, 59), tz), QStringLiteral("이전"), QStringLiteral("3/28")},
    };
    for (const Case &c : cases) {
        const HistoryItem h = done(QStringLiteral("x"), c.end);
        // The sections are built from pointers to entries, so the entry is kept in a named local
        // that lives as long as the result is used.
        const std::vector<Section> s = sections({&h}, now, tz);
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].label, c.section) << c.end.toString(Qt::ISODate).toStdString();
        // The section's older flag picks the form of the time: 23:59 on the 29th reads as a clock
        // time, while 23:59 on the 28th reads as the date 3/28.
        EXPECT_EQ(rowTime(h, s[0].older, tz), c.time);
    }
    // Newest first inside a section, sections in order, empty ones left out.
    const HistoryItem a = done(QStringLiteral("a"), now.addSecs(-60)), b = done(QStringLiteral("b"), now.addDays(-3));
    // One entry ended a minute ago and the other three days ago, so nothing falls on yesterday and
    // the older section comes straight second, at index 1.
    const std::vector<Section> s = sections({&a, &b}, now, tz);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[1].label, QStringLiteral("이전"));
}

TEST(ArchiveModel, SearchMatchesComposedAndDecomposedTextAndNamesItsParticle)
{
    // Form D splits each Hangul syllable into its separate letters, so this title shares no code
    // units with the same words typed in composed form. A match is possible only if both sides are
    // brought to one form first.
    const QString decomposedTitle = QStringLiteral("한국어 책 읽기").normalized(QString::NormalizationForm_D);
    QList<HistoryItem> list = {done(decomposedTitle, kNow), done(QStringLiteral("Report"), kNow, QStringLiteral("회사")),
                               done(QStringLiteral("메모만"), kNow, QStringLiteral("—"), QStringLiteral("책 이야기"))};
    DoneIndex index;
    index.update(list);
    // Runs the raw text through the same normalization the view's search needs, then copies the
    // titles out of the entry pointers the filter returns.
    const auto titles = [&](const QString &raw) {
        QStringList out;
        for (const HistoryItem *h : index.filter(normalizedQuery(raw)))
            out << h->title;
        return out;
    };
    // The query starts in the middle of the first word and runs across a space, so matching is by
    // substring and not by word. The title comes back in its stored, decomposed form: normalizing
    // serves the comparison and leaves the entry alone.
    EXPECT_EQ(titles(QStringLiteral("국어 책")), QStringList{decomposedTitle});
    EXPECT_EQ(titles(QStringLiteral("  REPORT\t")), QStringList{QStringLiteral("Report")});
    EXPECT_EQ(titles(QStringLiteral("회사")), QStringList{QStringLiteral("Report")}); // by folder
    EXPECT_EQ(titles(QStringLiteral("이야기")), QStringList{});                        // memos are not searched
    // A query of blanks alone normalizes to nothing and filters nothing out, so all three entries
    // stay.
    EXPECT_EQ(titles(QStringLiteral("   ")).size(), 3);

    // The particle follows the sound the query ends on: ‘책’ closes with a consonant and takes 이,
    // ‘사과’ ends in a vowel and takes 가, and the Latin samples take 가. The query is shown
    // normalized, so ZZ appears as zz and a decomposed ‘책’ gives exactly the composed text.
    struct Case {
        QString raw;
        QString text;
    } cases[] = {
        {QStringLiteral("ZZ"), QStringLiteral("‘zz’가 들어간 끝낸 일이 없어요.")},
        {QStringLiteral("책"), QStringLiteral("‘책’이 들어간 끝낸 일이 없어요.")},
        {QStringLiteral("책").normalized(QString::NormalizationForm_D), QStringLiteral("‘책’이 들어간 끝낸 일이 없어요.")},
        {QStringLiteral("abc"), QStringLiteral("‘abc’가 들어간 끝낸 일이 없어요.")},
        {QStringLiteral("사과"), QStringLiteral("‘사과’가 들어간 끝낸 일이 없어요.")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(doneEmptyText(normalizedQuery(c.raw)), c.text);
    // With no query the empty text explains what the tab is for instead of reporting a failed
    // search.
    EXPECT_EQ(trashEmptyText(QString()), QStringLiteral("지운 카드는 여기서 다시 꺼낼 수 있어요."));
    EXPECT_EQ(doneEmptyText(QString()), QStringLiteral("\"끝냈어요\"를 누른 일이 날짜별로 남아요."));
}

TEST(ArchiveModel, TheIndexIsRebuiltOnlyForEntriesWhoseTitleOrFolderChanged)
{
    QList<HistoryItem> list;
    for (int i = 0; i < 100; ++i)
        list << done(QStringLiteral("일 %1").arg(i), kNow.addSecs(-i * 60));
    DoneIndex index;
    index.update(list);
    // The count accumulates over the life of the index and is not reset by an update. That is why
    // the later steps expect 100 again for no work and 101 for one entry redone.
    EXPECT_EQ(index.rebuilt(), 100);
    index.update(list); // the same list (a search keystroke)
    EXPECT_EQ(index.rebuilt(), 100);
    // Writing to the copy detaches it, so its entries sit at new addresses. The count still stays
    // at 100, which means reuse must not hang on where an entry lies in memory, nor on its memo.
    QList<HistoryItem> memo = list;
    memo[3].context = QStringLiteral("메모 한 글자");
    index.update(memo);
    EXPECT_EQ(index.rebuilt(), 100);
    QList<HistoryItem> renamed = memo;
    renamed[5].title = QStringLiteral("새 제목");
    index.update(renamed);
    EXPECT_EQ(index.rebuilt(), 101);
    // Finding the new title shows that the one rebuilt entry was the renamed one; the count alone
    // would not tell.
    EXPECT_EQ(index.filter(normalizedQuery(QStringLiteral("새 제목"))).size(), 1u);
}

TEST(ArchiveModel, TrashActionsTouchTheTrashedCopyOnly)
{
    Card live = cardAt(QStringLiteral("살아있는 카드"), kNow);
    // The copy keeps the live card's id, so the store holds the same id in the inbox and in the
    // trash. Only the text tells the two apart, which is why the checks below compare text.
    Card trashed = live;
    trashed.text = QStringLiteral("버린 카드");
    Card other = cardAt(QStringLiteral("다른 버린 카드"), kNow);
    WorkspaceTestEnv t([&](AppState &s) {
        s.inbox = {live};
        s.trash = {trashed, other};
    }, kNow);
    t.store->discardTrashed(live.id);
    ASSERT_EQ(t.store->s().inbox.size(), 1);
    EXPECT_EQ(t.store->s().inbox.first().text, QStringLiteral("살아있는 카드"));
    EXPECT_EQ(t.store->s().trash.size(), 1);

    // Puts the copy with the shared id back into the trash, so restoring can be tried on the same
    // clash that discarding just met.
    t.edit([&](AppState &s) { s.trash.prepend(trashed); });
    t.store->restoreTrashed(live.id);
    // Restoring adds a second inbox card and does not replace the live one. Looking up the shared
    // id must still give the live card's text.
    EXPECT_EQ(t.store->s().inbox.size(), 2);
    EXPECT_EQ(t.store->s().trash.size(), 1);
    EXPECT_EQ(t.store->card(live.id)->text, QStringLiteral("살아있는 카드"));

    // The ordinary case goes through the store's own operations.
    t.store->restoreTrashed(other.id);
    EXPECT_TRUE(t.store->s().trash.isEmpty());
    EXPECT_EQ(t.store->folderOf(other.id), kInboxName);
}

TEST(ArchiveModel, TheValueLaysOutEachTabWithItsGapsCountsAndOpenEntry)
{
    const QTimeZone tz("Europe/Berlin");
    const QDateTime now(QDate(2026, 3, 9), QTime(10, 30), tz);
    const QList<HistoryItem> list = {done(QStringLiteral("오늘 일"), now.addSecs(-60)),
                                     done(QStringLiteral("지난 일"), now.addDays(-5), QStringLiteral("회사"))};
    // This entry is left out of the list on purpose: its id stands for an open document whose
    // entry has since gone.
    const HistoryItem gone = done(QStringLiteral("지워진 일"), now);
    DoneIndex index;
    index.update(list);
    const QList<Card> trash = {cardAt(QStringLiteral("버린 카드"), now), cardAt(QStringLiteral("다른 것"), now)};
    // Only the measured text heights are set here; the paddings and gaps keep their defaults and
    // are read back from m in the expected heights, so changing a default does not break the
    // table.
    ArchiveMetrics m;
    m.labelH = 16;
    m.textH = 20;
    m.introH = 25;
    using K = ArchiveRow::Kind;
    // The first row carries the top margin and later sections carry the gap: with a label of 16
    // the two headings are listTop + 16 and sectionGap + 16. An empty line is its text of 20 with
    // padding on both sides. In the done tab it also holds the top margin, but in the trash the
    // intro above has already taken it.
    struct Case {
        const char *name;
        QString tab, query;
        std::optional<QUuid> doc;
        std::vector<K> kinds;
        std::vector<int> heights; // each with the room above its content
        QString empty;
        std::optional<QUuid> open;
    } cases[] = {
        {"two sections", QStringLiteral("done"), {}, list[1].id,
         {K::section, K::done, K::section, K::done, K::bottom},
         {m.listTop + 16, 42, m.sectionGap + 16, 42, m.listBottom}, {}, list[1].id},
        {"no match: the empty line sits where the first section would", QStringLiteral("done"), QStringLiteral(" 없는 "), {},
         {K::empty, K::bottom}, {m.listTop + m.emptyPadDone + 20 + m.emptyPadDone, m.listBottom},
         QStringLiteral("‘없는’이 들어간 끝낸 일이 없어요."), {}},
        {"by folder; an entry no longer in the timeline opens nothing", QStringLiteral("done"), QStringLiteral("회사"), gone.id,
         {K::section, K::done, K::bottom}, {m.listTop + 16, 42, m.listBottom}, {}, {}},
        {"trash", QStringLiteral("trash"), QStringLiteral("버린"), {},
         {K::intro, K::trash, K::bottom}, {m.listTop + 25, 44, m.listBottom}, {}, {}},
        {"trash without a match", QStringLiteral("trash"), QStringLiteral("책"), {},
         {K::intro, K::empty, K::bottom}, {m.listTop + 25, m.emptyPadTrash + 20 + m.emptyPadTrash, m.listBottom},
         QStringLiteral("‘책’이 들어간 카드가 없어요."), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ArchiveValue v = archiveValue(ArchiveInput{index, trash, list, c.tab, c.query, c.doc, now, tz}, m);
        EXPECT_EQ(v.doneTab, c.tab == QStringLiteral("done"));
        EXPECT_EQ(v.doneCount, 2); // totals, whatever the search
        EXPECT_EQ(v.trashCount, 2);
        // The value keeps the query as typed, blanks included, while the empty text quotes it
        // trimmed: " 없는 " stays as it is here but reads ‘없는’ in the message.
        EXPECT_EQ(v.query, c.query);
        EXPECT_EQ(v.emptyText, c.empty);
        EXPECT_EQ(v.openDoc, c.open);
        std::vector<K> kinds;
        std::vector<int> heights;
        QSet<QString> keys;
        for (const ArchiveRow &r : v.rows) {
            kinds.push_back(r.kind);
            heights.push_back(r.height);
            keys.insert(r.key);
            // The pointer a row carries must agree with its kind in both directions: a done row
            // has an entry and no other kind does, and the same holds for trash rows and cards.
            EXPECT_EQ(r.kind == K::done, r.item != nullptr);
            EXPECT_EQ(r.kind == K::trash, r.card != nullptr);
        }
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_EQ(heights, c.heights);
        EXPECT_EQ(keys.size(), qsizetype(v.rows.size())); // the list reconciles rows by key
    }
}

TEST(ArchiveView, TabsCountTotalsAndTheSearchFilters)
{
    WorkspaceTestEnv t([](AppState &s) {
        // The ends are ten minutes, one day and five days back from 10:30, which gives one entry
        // for each of the three sections.
        s.history = {done(QStringLiteral("장보기"), kNow.addSecs(-600), QStringLiteral("집")),
                     done(QStringLiteral("보고서 검토"), kNow.addDays(-1)), done(QStringLiteral("책 반납"), kNow.addDays(-5))};
        s.trash = {cardAt(QStringLiteral("헬스장"), kNow)};
    }, kNow);
    ArchiveView view(t.env);
    view.resize(900, 600);
    view.show();
    view.refreshNow();
    EXPECT_EQ(view.tabText(QStringLiteral("done")), QStringLiteral("끝낸 것 3"));
    EXPECT_EQ(view.sectionLabels(), (QStringList{QStringLiteral("오늘"), QStringLiteral("어제"), QStringLiteral("이전")}));
    t.ui.setArchiveQuery(QStringLiteral("zz"));
    view.refreshNow();
    EXPECT_TRUE(view.sectionLabels().isEmpty());
    EXPECT_EQ(view.emptyText(), QStringLiteral("‘zz’가 들어간 끝낸 일이 없어요."));
    // The tab label counts the whole history, so it still says 3 while the search leaves no rows.
    EXPECT_EQ(view.tabText(QStringLiteral("done")), QStringLiteral("끝낸 것 3"));
    EXPECT_TRUE(view.clearButton()->isVisible());

    // The trash tab: "정말 버리기" at its place in the row.
    t.ui.setArchiveQuery(QString());
    t.ui.setArchiveTab(QStringLiteral("trash"));
    view.refreshNow();
    // The id is copied before the click, because the click removes the card it is read from.
    const QUuid id = t.store->s().trash.first().id;
    const QRect discard = view.discardRect(id);
    ASSERT_FALSE(discard.isEmpty());
    // The rect is in the viewport's coordinates, so the click has to be sent to the viewport and
    // not to the list or the view.
    QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {}, discard.center());
    EXPECT_TRUE(t.store->s().trash.isEmpty());
    view.refreshNow();
    EXPECT_EQ(view.emptyText(), QStringLiteral("지운 카드는 여기서 다시 꺼낼 수 있어요."));
}

TEST(ArchiveView, ARowOpensItsEntryAndASecondClickClosesIt)
{
    const HistoryItem entry = done(QStringLiteral("장보기"), kNow.addSecs(-600));
    WorkspaceTestEnv t([&](AppState &s) { s.history = {entry}; }, kNow);
    ArchiveView view(t.env);
    view.resize(1000, 600);
    view.show();
    view.refreshNow();
    // Done rows are keyed by "d:" and the entry's id without braces. A change to that key format
    // in the model makes this lookup fail with a negative index.
    const int row = view.list()->indexOf(QStringLiteral("d:") + entry.id.toString(QUuid::WithoutBraces));
    ASSERT_GE(row, 0);
    // The point is computed once, before the panel opens, and serves both clicks. The row must
    // therefore still be under it when the panel is there.
    const QPoint at = view.list()->rowRect(row).center();
    QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(t.ui.archiveDoc().has_value());
    EXPECT_EQ(t.ui.archiveDoc()->id, entry.id);
    view.refreshNow();
    EXPECT_NE(view.panel(), nullptr);
    // Asks for the width the panel is heading for, not its present width, which need not have
    // arrived there yet.
    EXPECT_EQ(view.panelTargetWidth(), 400);
    QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {}, at);
    EXPECT_FALSE(t.ui.archiveDoc().has_value());
    view.refreshNow();
    // The open document is cleared by the click itself, but the panel may outlive the refresh for
    // a while, so its removal is waited for.
    EXPECT_TRUE(waitFor([&] { return view.panel() == nullptr; }));
}

// A search, its clearing and the other tab are each a new list: each opens at its top, so
// neither the one match nor the full list is left where the last list was scrolled to.
TEST(ArchiveView, ANewResultListOpensAtItsTop)
{
    // The ends are a minute apart going back from 10:29, so the last of the 150 falls at 08:00 and
    // all of them stay under today. The single entry of the day before is the only hit for the
    // first search and lies at the far end of the full list.
    WorkspaceTestEnv t([](AppState &s) {
        for (int i = 0; i < 150; ++i)
            s.history << done(QStringLiteral("오늘 한 일 %1").arg(i), kNow.addSecs(-60 * (i + 1)));
        s.history << done(QStringLiteral("어제 끝낸 보고서"), kNow.addDays(-1));
        for (int i = 0; i < 40; ++i)
            s.trash << cardAt(QStringLiteral("버린 카드 %1").arg(i), kNow);
    }, kNow);
    ArchiveView view(t.env);
    view.resize(900, 600);
    view.show();
    view.refreshNow();
    QScrollBar *bar = view.list()->verticalScrollBar();
    // Reports whether the bar really moved, since a bar left at 0 would let the check for the top
    // pass without proving anything.
    const auto scrollDown = [&] {
        bar->setValue(bar->maximum() / 2);
        return bar->value() > 0;
    };
    // Gives the top of the first selectable row, passing over headings and the intro. A negative
    // result means the row is cut off above, and -1 also stands for no such row, so either case
    // fails the check below.
    const auto firstRowTop = [&] {
        const int first = view.list()->rowAt(0) < 0 ? 0 : view.list()->rowAt(0);
        for (int i = first; i < view.list()->count(); ++i)
            if (view.list()->row(i).selectable)
                return view.list()->rowRect(i).top();
        return -1;
    };
    // The steps run in order on one view, each starting from the list the step before left behind.
    struct Step {
        const char *what;
        std::function<void()> change;
    } steps[] = {
        {"a search with one hit", [&] { t.ui.setArchiveQuery(QStringLiteral("어제 끝낸")); }},
        {"the search cleared", [&] { t.ui.setArchiveQuery(QString()); }},
        {"the trash tab", [&] { t.ui.setArchiveTab(QStringLiteral("trash")); }},
        {"back to the done tab", [&] { t.ui.setArchiveTab(QStringLiteral("done")); }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        // A list with a single hit has nothing to scroll, so its maximum may be 0. The step that
        // clears the search starts from such a list and would otherwise stop at the assertion.
        if (bar->maximum() > 0) {
            ASSERT_TRUE(scrollDown());
        }
        step.change();
        view.refreshNow();
        EXPECT_EQ(bar->value(), 0);
        // The first row lies whole below the list's top, not under the tabs.
        EXPECT_GE(firstRowTop(), 0);
    }
    // Rows that change under the same search keep the place the person scrolled to.
    ASSERT_TRUE(scrollDown());
    // Remembers the top row by key, not by index or scroll value: the entry added below ended five
    // seconds ago, is newer than the rest and goes in at the top, pushing the others down by one.
    // The same bar value would then show a different row.
    const QString top = view.list()->row(view.list()->rowAt(0)).key;
    AppState more = t.store->s();
    more.history << done(QStringLiteral("방금 끝낸 일"), kNow.addSecs(-5));
    t.store->setS(more);
    view.refreshNow();
    EXPECT_GT(bar->value(), 0);
    EXPECT_EQ(view.list()->row(view.list()->rowAt(0)).key, top);
}

TEST(ArchiveView, MidnightMovesTodayToYesterdayWithoutAStoreChange)
{
    WorkspaceTestEnv t([](AppState &s) { s.history = {done(QStringLiteral("장보기"), kNow.addSecs(-600))}; }, kNow);
    // The ticker is put into the environment before the view is built from it, and being declared
    // first it also outlives the view.
    kit::Ticker ticker(&t.clock);
    t.env.ticker = &ticker;
    ArchiveView view(t.env);
    view.refreshNow();
    EXPECT_EQ(view.sectionLabels(), QStringList{QStringLiteral("오늘")});
    // Five seconds past midnight the entry that ended at 10:20 belongs to the day before. Only the
    // clock and the tick change between the two checks, so a label cached until the next store
    // write would still say today.
    t.clock.set(QDateTime(kNow.date().addDays(1), QTime(0, 0, 5)));
    ticker.fire();
    view.refreshNow();
    EXPECT_EQ(view.sectionLabels(), QStringList{QStringLiteral("어제")});
}

TEST(SidePanel, TheReviewLeavesOutTheNowCardAndActsOnRows)
{
    // The memo holds nothing but blanks and a line break. It must count as no memo: the line for
    // this card ends after the age, while the card with real text gets "메모 있음".
    Card old = cardAt(QStringLiteral("오래된 일"), kNow.addDays(-10), QStringLiteral("  \n "));
    Card running = cardAt(QStringLiteral("지금 하는 일"), kNow.addDays(-9));
    Card trashMe = cardAt(QStringLiteral("버릴 일"), kNow.addDays(-8), QStringLiteral("메모"));
    WorkspaceTestEnv t([&](AppState &s) {
        s.folderOrder = {QStringLiteral("집")};
        s.folders.insert(QStringLiteral("집"), {old, running, trashMe});
        NowItem n;
        n.title = running.text;
        n.folder = QStringLiteral("집");
        n.at = kNow;
        // The card being worked on also stays in its folder, and it is nine days old. This id is
        // what ties it to the now item, so the review can leave it out.
        n.cardID = running.id;
        s.now = n;
    }, kNow);
    const QList<Store::StaleCard> rows = reviewRows(*t.store);
    // Three cards are past the limit but two rows come back, and the store's own count must agree
    // with the rows.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].card.id, old.id);
    EXPECT_EQ(t.store->staleCount(kNow), 2);
    EXPECT_EQ(reviewMeta(QStringLiteral("집"), old, kNow), QStringLiteral("집 · 10일 전"));
    EXPECT_EQ(reviewMeta(QStringLiteral("집"), trashMe, kNow), QStringLiteral("집 · 8일 전 · 메모 있음"));

    SidePanelView panel(t.env);
    panel.resize(SidePanelView::panelWidth, 700);
    panel.show();
    panel.refreshNow();
    QTest::mouseClick(panel.list()->viewport(), Qt::LeftButton, {}, panel.trashRect(trashMe.id).center());
    EXPECT_EQ(t.store->s().trash.first().id, trashMe.id);
    // Trashing another card from the same folder must leave the running item in place.
    EXPECT_TRUE(t.store->s().now.has_value());
    panel.refreshNow();
    QTest::mouseClick(panel.list()->viewport(), Qt::LeftButton, {}, panel.keepRect(old.id).center());
    panel.refreshNow();
    // With one card trashed and the other kept, the now card is the only old one left and still
    // gets no row. The panel then shows its empty line and stays open instead of closing itself.
    EXPECT_TRUE(panel.rows().isEmpty());
    EXPECT_TRUE(panel.showsEmptyLine());
    EXPECT_TRUE(panel.isVisible());
}

TEST(SidePanel, ACardTurnsStaleAtMidnightWithoutAStoreChange)
{
    const QDateTime late(QDate(2026, 3, 9), QTime(23, 59));
    // At 23:59 on the 9th this card is six calendar days old, and six seconds later it is seven,
    // although only about six days and sixteen hours have passed since 08:00 on the 3rd. The limit
    // goes by dates, not by elapsed hours.
    Card c = cardAt(QStringLiteral("곧 일주일"), QDateTime(QDate(2026, 3, 3), QTime(8, 0)));
    WorkspaceTestEnv t([&](AppState &s) {
        s.folderOrder = {QStringLiteral("집")};
        s.folders.insert(QStringLiteral("집"), {c});
    }, late);
    kit::Ticker ticker(&t.clock);
    t.env.ticker = &ticker;
    SidePanelView panel(t.env);
    panel.refreshNow();
    EXPECT_TRUE(panel.rows().isEmpty());
    t.clock.set(QDateTime(QDate(2026, 3, 10), QTime(0, 0, 5)));
    ticker.fire();
    panel.refreshNow();
    EXPECT_EQ(panel.rows().size(), 1);
}

// The column's shadow falls to its left, outside the overlay layer's mask: a sibling under the
// layer paints it there, takes no clicks, fades and goes with the panel.
TEST(SidePanel, TheColumnCastsItsShadowLeftOfItUnderTheOverlay)
{
    WorkspaceTestEnv t([](AppState &) {}, kNow);
    QWidget window;
    window.resize(900, 600);
    auto *panes = new QWidget(&window);
    panes->setGeometry(window.rect());
    // A filled white background gives a known value of 255, against which the shadow's grey can be
    // measured further down.
    panes->setAutoFillBackground(true);
    QPalette pal = panes->palette();
    pal.setColor(QPalette::Window, Qt::white);
    panes->setPalette(pal);
    auto *overlay = new kit::OverlayLayer(&window);
    auto *panel = new SidePanelView(t.env);
    overlay->add(panel, {});
    overlay->placeIn(panel, nullptr, Qt::AlignTop | Qt::AlignRight);
    window.show();
    panel->show();
    // Lets the pending show and layout events run, so the geometry compared below is the final
    // one.
    QApplication::processEvents();

    QWidget *shadow = panel->shadow();
    ASSERT_NE(shadow, nullptr);
    EXPECT_TRUE(shadow->isVisible());
    EXPECT_TRUE(shadow->testAttribute(Qt::WA_TransparentForMouseEvents));
    const QRect p = panel->geometry();
    // QRect::right() is the last column inside the rect, one less than left plus width, so the
    // added 1 means the shadow touches the panel with neither gap nor overlap.
    EXPECT_EQ(shadow->geometry().right() + 1, p.left());
    EXPECT_EQ(shadow->geometry().top(), p.top());
    EXPECT_EQ(shadow->geometry().height(), p.height());
    // Above the panes, below the layer.
    const QObjectList order = window.children();
    // Sibling widgets are stacked in the order of their parent's child list, the last one on top,
    // so comparing indexes compares what covers what.
    EXPECT_LT(order.indexOf(panes), order.indexOf(shadow));
    EXPECT_LT(order.indexOf(shadow), order.indexOf(overlay));
    overlay->raise();
    EXPECT_LT(window.children().indexOf(shadow), window.children().indexOf(overlay));

    // Darkest next to the panel, nothing far from it.
    const QImage img = window.grab().toImage();
    // Samples at mid-height, away from the shadow's ends. Going left from the panel, the pixel 4
    // away must be visibly grey, the one 30 away lighter, and the one 60 away pure white.
    const int y = p.center().y();
    EXPECT_LT(qGray(img.pixel(p.left() - 4, y)), 250);
    EXPECT_LT(qGray(img.pixel(p.left() - 4, y)), qGray(img.pixel(p.left() - 30, y)));
    EXPECT_EQ(qGray(img.pixel(p.left() - 60, y)), 255);

    panel->hide();
    EXPECT_FALSE(shadow->isVisible());
    // The shadow is a child of the window and not of the panel, so Qt's parent ownership would not
    // delete it along with the panel. The guarded pointer turns null only if the panel sees to
    // that.
    const QPointer<QWidget> gone = shadow;
    delete panel;
    EXPECT_TRUE(gone.isNull());
}

// Buttons that take their row out of the list act once per gesture: the second press of a double
// click lands on the row that slid up under the pointer and does nothing there; a click at the
// same spot a second later is a click of its own and acts.
TEST(ArchiveView, ADoubleClickOnATrashRowActsOnce)
{
    const Card a = cardAt(QStringLiteral("헬스장"), kNow), b = cardAt(QStringLiteral("편지"), kNow),
               c = cardAt(QStringLiteral("화분"), kNow);
    WorkspaceTestEnv t([&](AppState &s) { s.trash = {a, b, c}; }, kNow);
    t.ui.setArchiveTab(QStringLiteral("trash"));
    ArchiveView view(t.env);
    view.resize(900, 600);
    view.show();
    view.refreshNow();
    QWidget *vp = view.list()->viewport();
    // The point is taken once and reused. After the first card goes, the same button of the next
    // row must lie exactly here, or the second press would hit nothing and the test would prove
    // nothing.
    const QPoint discard = view.discardRect(a.id).center();
    testpointer::Hand hand;
    hand.doubleClick(vp, discard);
    view.refreshNow();
    ASSERT_EQ(t.store->s().trash.size(), 2);
    EXPECT_EQ(t.store->s().trash.first().id, b.id);
    ASSERT_EQ(view.discardRect(b.id).center(), discard); // slid up under the pointer
    hand.wait(1000);
    hand.click();
    view.refreshNow();
    ASSERT_EQ(t.store->s().trash.size(), 1) << "a click a second later, not moved, acts";
    EXPECT_EQ(t.store->s().trash.first().id, c.id);
    // "되돌리기" is held the same way.
    hand.doubleClick(vp, view.restoreRect(c.id).center());
    view.refreshNow();
    EXPECT_TRUE(t.store->s().trash.isEmpty());
    // The restored card has to be found in a folder again, since an empty trash alone would also
    // be the result of discarding it.
    EXPECT_TRUE(t.store->folderOf(c.id).has_value());
}

// A hand is not still: the second press of a double click lands a pixel or two off the first,
// with the move reported between them. It still acts on nothing.
TEST(ArchiveView, AShakyDoubleClickOnTrashRowsActsOnce)
{
    // The offsets are one pixel right, one pixel down, and two left with one down. Each round
    // builds its own store and view, so it starts again from two cards.
    for (const QPoint shake : {QPoint(1, 0), QPoint(0, 1), QPoint(-2, 1)}) {
        const Card a = cardAt(QStringLiteral("헬스장"), kNow), b = cardAt(QStringLiteral("편지"), kNow);
        WorkspaceTestEnv t([&](AppState &s) { s.trash = {a, b}; }, kNow);
        t.ui.setArchiveTab(QStringLiteral("trash"));
        ArchiveView view(t.env);
        view.resize(900, 600);
        view.show();
        view.refreshNow();
        QWidget *vp = view.list()->viewport();
        testpointer::Hand hand;
        hand.click(vp, view.discardRect(a.id).center());
        // Refreshing between the two presses puts the second card's row under the pointer before
        // the next press arrives, which is the situation that could discard both.
        view.refreshNow();
        hand.wait(60);
        hand.nudge(shake);
        hand.click();
        view.refreshNow();
        ASSERT_EQ(t.store->s().trash.size(), 1) << shake.x() << "," << shake.y();
        EXPECT_EQ(t.store->s().trash.first().id, b.id);
    }
}

// The painted heading and footer reach a screen reader as the panel's name and description,
// and in their places: the title as the heading read first, the footer as the last line. The
// intro is a paragraph, each card a list item whose only presses are "남기기" and "휴지통".
TEST(SidePanel, ItsHeadingFooterIntroAndRowsAreExposedAsTheyAre)
{
    Card old = cardAt(QStringLiteral("오래된 일"), kNow.addDays(-10));
    WorkspaceTestEnv t([&](AppState &s) {
        s.folderOrder = {QStringLiteral("집")};
        s.folders.insert(QStringLiteral("집"), {old});
    }, kNow);
    SidePanelView panel(t.env);
    panel.resize(SidePanelView::panelWidth, 700);
    panel.show();
    panel.refreshNow();
    QAccessibleInterface *i = QAccessible::queryAccessibleInterface(&panel);
    ASSERT_TRUE(i);
    EXPECT_EQ(i->text(QAccessible::Name), QStringLiteral("7일 넘은 일"));
    EXPECT_EQ(i->text(QAccessible::Description), QStringLiteral("남기면 오늘부터 다시 7일을 셉니다."));
    ASSERT_GE(i->childCount(), 2);
    QAccessibleInterface *first = i->child(0), *last = i->child(i->childCount() - 1);
    EXPECT_EQ(first->role(), QAccessible::Heading);
    EXPECT_EQ(first->text(QAccessible::Name), QStringLiteral("7일 넘은 일"));
    EXPECT_EQ(last->role(), QAccessible::StaticText);
    EXPECT_EQ(last->text(QAccessible::Name), QStringLiteral("남기면 오늘부터 다시 7일을 셉니다."));
    // Being last in the child order is not enough: the footer must also lie wholly below the
    // heading on screen.
    EXPECT_GT(last->rect().top(), first->rect().bottom());

    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(panel.list());
    ASSERT_TRUE(list);
    // The list's two children are the intro and the single card, so the intro is counted as a
    // child although it is not a card.
    ASSERT_EQ(list->childCount(), 2);
    QAccessibleInterface *intro = list->child(0), *row = list->child(1);
    EXPECT_EQ(intro->role(), QAccessible::Paragraph);
    EXPECT_TRUE(intro->text(QAccessible::Name).startsWith(QStringLiteral("일주일 넘게 그대로 둔 일이에요.")));
    EXPECT_TRUE(intro->actionInterface() == nullptr || intro->actionInterface()->actionNames().isEmpty());
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    EXPECT_TRUE(row->text(QAccessible::Name).startsWith(QStringLiteral("오래된 일")));
    ASSERT_TRUE(row->actionInterface());
    // The row offers no action of its own; the presses belong to its two child buttons, so a
    // screen reader does not announce the card as something to click.
    EXPECT_TRUE(row->actionInterface()->actionNames().isEmpty()); // a click on it does nothing
    ASSERT_EQ(row->childCount(), 2);
    EXPECT_EQ(row->child(0)->text(QAccessible::Name), QStringLiteral("남기기"));
    row->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Keeping the card through the accessible action must reach the store as a click would. The
    // wait allows for an action that is not carried out at once.
    EXPECT_TRUE(waitFor([&] { return t.store->staleCount(kNow) == 0; }));
}

TEST(SidePanel, ARowThatSlidUpUnderThePointerTakesTheNextGestureNotTheSecondPress)
{
    // The ages of ten, nine and eight days fix the order of the rows, oldest first, so the second
    // card is the one that slides into the first card's place.
    const Card a = cardAt(QStringLiteral("첫째 일"), kNow.addDays(-10)), b = cardAt(QStringLiteral("둘째 일"), kNow.addDays(-9)),
               c = cardAt(QStringLiteral("셋째 일"), kNow.addDays(-8));
    WorkspaceTestEnv t([&](AppState &s) {
        s.folderOrder = {QStringLiteral("집")};
        s.folders.insert(QStringLiteral("집"), {a, b, c});
    }, kNow);
    SidePanelView panel(t.env);
    panel.resize(SidePanelView::panelWidth, 700);
    panel.show();
    panel.refreshNow();
    QWidget *vp = panel.list()->viewport();
    const QPoint keep = panel.keepRect(a.id).center();
    testpointer::Hand hand;
    hand.click(vp, keep);
    panel.refreshNow();
    ASSERT_EQ(panel.rows().size(), 2);
    ASSERT_EQ(panel.keepRect(b.id).center(), keep);
    // The second press of the double click: nothing happens to the row now there.
    hand.wait(90);
    hand.click(QPoint(1, 0));
    panel.refreshNow();
    EXPECT_EQ(panel.rows().size(), 2);
    // Keeping a card sets its lastReadAt, so an empty value shows that the press did not reach
    // this card, which the row count alone would not pin down.
    EXPECT_FALSE(t.store->card(b.id)->lastReadAt.has_value());
    // A second later, not moved: a click of its own.
    hand.wait(1000);
    // Presses where the hand was left, one pixel beside the first spot. Only the pause differs
    // from the press that was ignored, so it is the time passed that makes this one act.
    hand.click();
    panel.refreshNow();
    ASSERT_EQ(panel.rows().size(), 1);
    EXPECT_TRUE(t.store->card(b.id)->lastReadAt.has_value());
    // A double click on "휴지통" trashes one card.
    hand.doubleClick(vp, panel.trashRect(c.id).center());
    panel.refreshNow();
    ASSERT_EQ(t.store->s().trash.size(), 1);
    EXPECT_EQ(t.store->s().trash.first().id, c.id);
    EXPECT_TRUE(panel.rows().isEmpty());
}

} // namespace
