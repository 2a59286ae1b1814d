// The document panel: what it resolves and says per subject, its command table, the saved mark
// and the order of Escape.
#include "store/Store.h"
#include "support/Wait.h"
#include "ui/doc/DocPanel.h"
#include "ui/kit/OverlayLayer.h"
#include "ui/text/LineBoxLayout.h"
#include "ui/text/MemoTextView.h"
#include "ui/support.h"

#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace varno;
using namespace varno::doc;

namespace {

class Doc : public ::testing::Test {
protected:
    Doc() : store(options()) {}
    StoreOptions options()
    {
        StoreOptions o;
        o.folder = dir.path();
        return o;
    }
    void SetUp() override
    {
        AppState s = store.s();
        Card c;
        c.id = QUuid::createUuid();
        c.text = QStringLiteral("우유 사기");
        c.createdAt = QDateTime::currentDateTime().addDays(-1);
        s.inbox = {c};
        s.folderOrder = {QStringLiteral("집"), QStringLiteral("일")};
        s.folders[QStringLiteral("집")] = {};
        s.folders[QStringLiteral("일")] = {};
        store.setS(s);
        cardID = c.id;
    }
    QTemporaryDir dir;
    Store store;
    QUuid cardID;
};

// Which changes of the panel's item let the keys being typed go on into the new editors: the same
// item going on, or the person's own step in the panel; never another item brought from outside.
TEST_F(Doc, KeysFollowTheSameItemOrThePersonsOwnStepOnly)
{
    const DocShown asCard = resolve(store, DocSubject::card(cardID));
    store.startNow(QStringLiteral("우유 사기"), kInboxName, QString(), cardID);
    const DocShown asNow = resolve(store, DocSubject::now());
    store.startNow(QStringLiteral("다른 일"), kInboxName, QString());
    const DocShown other = resolve(store, DocSubject::now());
    const HistoryItem paused = store.s().history.last();
    const DocShown entry = resolve(store, DocSubject::past(paused.id));
    struct Case {
        const char *what;
        DocShown was, now;
        DocOrigin origin;
        bool follow;
    } cases[] = {
        {"the open card started from outside", asCard, asNow, DocOrigin::outside, true},
        {"the running card set aside from outside", asNow, asCard, DocOrigin::outside, true},
        {"another item started from outside", asNow, other, DocOrigin::outside, false},
        {"another now item from outside", other, asNow, DocOrigin::outside, false},
        {"the paused entry resumed here", entry, other, DocOrigin::panel, true},
        {"the paused entry replaced from outside", entry, other, DocOrigin::outside, false},
        {"a gone item, even by the person's step", asNow, DocShown{}, DocOrigin::panel, false},
        {"nothing shown before", DocShown{}, asNow, DocOrigin::outside, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(keysFollow(c.was, DocValue{DocSubject::now(), c.now, c.origin}), c.follow);
    }
}

TEST_F(Doc, CommandsAndBarsByState)
{
    using K = DocShown::Kind;
    EXPECT_EQ(commands(K::card), (Commands{"끝냈어요", true, "지금 하기", true}));
    EXPECT_EQ(commands(K::now), (Commands{"나중에 하기", false, "끝냈어요", false}));
    EXPECT_EQ(commands(K::paused), (Commands{"끝낸 것으로", true, "이어서 하기", true}));
    EXPECT_FALSE(commands(K::done));
    EXPECT_FALSE(commands(K::gone));
    struct Case {
        K kind;
        bool memo, ask;
        Bar want;
    } cases[] = {
        {K::done, true, false, Bar::pillOverRedo}, {K::done, true, true, Bar::pillOverAsk}, {K::done, false, true, Bar::ask},
        {K::done, false, false, Bar::redo},        {K::card, true, true, Bar::pill},        {K::now, false, true, Bar::ask},
        {K::paused, false, false, Bar::pair},      {K::gone, false, false, Bar::none},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bar(c.kind, c.memo, c.ask), c.want) << int(c.kind) << c.memo << c.ask;
}

TEST_F(Doc, ResolvesSubjectsAndTheirTexts)
{
    const QDateTime now = QDateTime::currentDateTime();
    DocShown d = resolve(store, DocSubject::card(cardID));
    ASSERT_EQ(d.kind, DocShown::Kind::card);
    EXPECT_EQ(folderName(store, d), QStringLiteral("모아둔 일"));
    EXPECT_TRUE(whenLine(d, now).text.endsWith(QStringLiteral("  ·  어제")));
    EXPECT_FALSE(whenLine(d, now).emphasised);
    // A card that is the running item shows as the now item.
    store.startNow(QStringLiteral("우유 사기"), QStringLiteral("모아둔 일"), QString(), cardID);
    d = resolve(store, DocSubject::card(cardID));
    ASSERT_EQ(d.kind, DocShown::Kind::now);
    EXPECT_TRUE(whenLine(d, now).text.endsWith(QStringLiteral("부터  ·  지금 하는 일")));
    store.setAside();
    const HistoryItem paused = store.s().history.last();
    d = resolve(store, DocSubject::past(paused.id));
    ASSERT_EQ(d.kind, DocShown::Kind::paused);
    EXPECT_EQ(staticFolderLabel(store, d), QStringLiteral("폴더 없음"));
    EXPECT_FALSE(folderGlyph(d));
    EXPECT_EQ(resolve(store, DocSubject::past(QUuid::createUuid())).kind, DocShown::Kind::gone);
    EXPECT_EQ(resolve(store, DocSubject::now()).kind, DocShown::Kind::gone);
    // Dates.
    const QDateTime twoDays = QDateTime(now.date().addDays(-2), QTime(9, 5));
    EXPECT_EQ(moment(twoDays, now), twoDays.toString(QStringLiteral("M/d")) + QStringLiteral(" 09:05"));
    EXPECT_EQ(moment(QDateTime(now.date(), QTime(14, 5)), now), QStringLiteral("오늘 14:05"));
}

TEST_F(Doc, FolderMenuRows)
{
    DocShown d = resolve(store, DocSubject::card(cardID));
    QList<FolderRow> rows = folderRows(store, QStringLiteral("모아둔 일"), d.card.text);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.first().name, QStringLiteral("집"));
    store.file(cardID, QStringLiteral("일"), true);
    rows = folderRows(store, QStringLiteral("일"), d.card.text);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.first().name, QStringLiteral("모아둔 일"));
    EXPECT_TRUE(rows.last().current);
}

TEST_F(Doc, StartAsksFirstWhileSomethingRunsAndEscapeClosesTheQuestionFirst)
{
    int starts = 0, closes = 0;
    DocActions a;
    a.start = [&](const Card &) { ++starts; };
    a.close = [&] { ++closes; };
    DocPanel panel(store, a);
    panel.resize(360, 700);
    panel.show();
    panel.setSubject(DocSubject::card(cardID));
    panel.startOrAsk();
    EXPECT_EQ(starts, 1); // nothing runs: starts at once
    store.startNow(QStringLiteral("다른 일"), QString(), QString());
    QApplication::processEvents();
    panel.startOrAsk();
    EXPECT_TRUE(panel.askSwitch());
    EXPECT_EQ(panel.currentBar(), Bar::ask);
    // Escape on the window's one path: the layer closes the question before the window's rule
    // closes the panel; with nothing of the panel's open the layer leaves the key to that rule.
    kit::OverlayLayer *layer = kit::OverlayLayer::on(&panel);
    EXPECT_TRUE(layer->closeTopOnEscape());
    ASSERT_TRUE(testwait::pastTimers(0));
    EXPECT_FALSE(panel.askSwitch());
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(layer->closeTopOnEscape());
    panel.escape();
    EXPECT_EQ(closes, 1);
    panel.startOrAsk();
    panel.answerSwitch();
    EXPECT_EQ(starts, 2);
    panel.toggleFolderMenu();
    EXPECT_TRUE(panel.folderMenuOpen());
    panel.escape();
    EXPECT_FALSE(panel.folderMenuOpen());
}

TEST_F(Doc, TheCommandPairFollowsTheItemsState)
{
    QStringList calls;
    DocActions a;
    a.finishCard = [&](const QUuid &) { calls << QStringLiteral("finishCard"); };
    a.setAside = [&](const QString &) { calls << QStringLiteral("setAside"); };
    a.finishNow = [&](const QString &) { calls << QStringLiteral("finishNow"); };
    a.start = [&](const Card &) { calls << QStringLiteral("start"); };
    DocPanel panel(store, a);
    panel.resize(360, 700);
    panel.show();
    panel.setSubject(DocSubject::card(cardID));
    EXPECT_TRUE(panel.press(QStringLiteral("끝냈어요")));
    EXPECT_TRUE(panel.press(QStringLiteral("지금 하기")));
    // The card starts: the same panel now shows the running item's pair.
    store.startNow(QStringLiteral("우유 사기"), QStringLiteral("모아둔 일"), QString(), cardID);
    QApplication::processEvents();
    EXPECT_FALSE(panel.press(QStringLiteral("지금 하기")));
    EXPECT_TRUE(panel.press(QStringLiteral("나중에 하기")));
    EXPECT_TRUE(panel.press(QStringLiteral("끝냈어요")));
    EXPECT_EQ(calls, (QStringList{"finishCard", "start", "setAside", "finishNow"}));
}

TEST_F(Doc, SavedShowsOnlyAfterTheEditReachedTheDisk)
{
    DocPanel panel(store, DocActions{});
    panel.resize(360, 700);
    panel.show();
    panel.setSubject(DocSubject::card(cardID));
    const quint64 writes = store.completedWrites();
    panel.memoArea()->onChange(QStringLiteral("첫 메모"));
    EXPECT_FALSE(panel.saved());
    // Timers fire in the order they fall due however late the machine runs them, so the edit and
    // the look go in timers set against the panel's delay.
    std::optional<bool> markedWhileTyping;
    QTimer::singleShot(DocPanel::kSavedDelayMs / 2, &panel, [&] {
        panel.memoArea()->onChange(QStringLiteral("첫 메모 더")); // typing goes on: no mark yet
        QTimer::singleShot(DocPanel::kSavedDelayMs * 2 / 3, &panel, [&] { markedWhileTyping = panel.saved(); });
    });
    ASSERT_TRUE(waitFor([&] { return markedWhileTyping.has_value(); }, 20000));
    EXPECT_FALSE(*markedWhileTyping);
    ASSERT_TRUE(waitFor([&] { return panel.saved(); }, 20000));
    EXPECT_GT(store.completedWrites(), writes);
    EXPECT_EQ(Store::load(store.stateFilePath()).state.inbox.first().note, QStringLiteral("첫 메모 더"));
    // Another subject starts without the mark.
    panel.setSubject(DocSubject::now());
    EXPECT_FALSE(panel.saved());
}

TEST(DocBlocked, NoSavedMarkWhileSavesAreBlocked)
{
    QTemporaryDir dir;
    // A state file that cannot be read blocks saving for the run.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("state.json")));
    StoreOptions o;
    o.folder = dir.path();
    Store store(o);
    if (!store.savesBlocked())
        GTEST_SKIP() << "this file system lets the folder be read";
    const std::optional<Card> c = store.addToInbox(QStringLiteral("메모할 카드"));
    ASSERT_TRUE(c);
    DocPanel panel(store, DocActions{});
    panel.setSubject(DocSubject::card(c->id));
    panel.memoArea()->onChange(QStringLiteral("메모"));
    ASSERT_TRUE(testwait::pastTimers(DocPanel::kSavedDelayMs));
    EXPECT_FALSE(panel.saved());
}

} // namespace

// A long memo is laid out once, at the column's width, when its panel opens: not again for each
// width the new editor passes through on its way into the column.
TEST_F(Doc, ALongMemoIsLaidOutOnceAtTheColumnWidth)
{
    QStringList lines;
    for (int i = 0; i < 2000; ++i)
        lines << QStringLiteral("메모 줄 %1 이어지는 설명").arg(i);
    store.updateNote(cardID, lines.join(QLatin1Char('\n')));
    DocPanel panel(store, DocActions{});
    panel.resize(400, 800);
    panel.show();
    panel.setSubject(DocSubject::card(cardID));
    text::MemoTextView *view = panel.memoArea()->editor()->view();
    // One screenful of blocks; the rest is estimated and laid out in idle time.
    EXPECT_LT(view->boxLayout()->layoutCount(), 120);
    EXPECT_FALSE(view->boxLayout()->complete());
    EXPECT_EQ(view->document()->textWidth(), view->width());
    EXPECT_EQ(panel.memoArea()->editor()->text(), lines.join(QLatin1Char('\n')));
}
