// A held panel lets go when the person presses something else that opens an item: the new now
// row's memo line, another row of the timeline, the title; leaving the hold hides nothing.
#include "EditorHoldKit.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace editorhold;

namespace {


enum class Press {
    memoLine, // the now row's memo line, of the item that is now under way
    pastRow,  // another row of the timeline
    title,    // the now row's title
};

const char *name(Press p)
{
    switch (p) {
    case Press::memoLine: return "memoLine";
    case Press::pastRow: return "pastRow";
    case Press::title: return "title";
    }
    return "?";
}

struct LetGo {
    Cause cause;
    Press press;
};

std::ostream &operator<<(std::ostream &o, const LetGo &r)
{
    return o << name(r.cause) << ", then " << name(r.press);
}

// Rests the pointer on `w` for as long as a press needs to count, then presses there.
void restAndPress(QWidget *w, QPoint at)
{
    QWidget *top = w->window();
    const QPoint p = w->mapTo(top, at);
    QTest::mouseMove(top->windowHandle(), p);
    testwait::pastTimers(700);
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, p);
}

QWidget *shownNamed(QWidget *window, const QString &objectName)
{
    for (QWidget *w : window->findChildren<QWidget *>(objectName))
        if (w->isVisible())
            return w;
    return nullptr;
}

class HoldLetsGo : public testing::TestWithParam<LetGo>
{
};

TEST_P(HoldLetsGo, TheKeysGoToWhatWasPressed)
{
    const LetGo row = GetParam();
    testapp::RealApp real;
    ASSERT_TRUE(real.seed(testapp::kOnboarded));
    AppDelegate &app = real.launch();
    Store &store = app.store();
    QWidget *window = app.window();
    const std::optional<Card> past = store.addToInbox(u"지난 일"_s);
    const std::optional<Card> a = store.addToInbox(u"기획안"_s);
    const std::optional<Card> b = store.addToInbox(u"다음 일"_s);
    ASSERT_TRUE(past && a && b);
    store.updateNote(past->id, u"P 첫 줄"_s);
    store.updateNote(a->id, u"A 첫 줄"_s);
    store.updateNote(b->id, u"B 첫 줄"_s);
    store.startCard(*store.card(past->id));
    store.finishNow();
    ASSERT_FALSE(store.s().history.isEmpty());
    const QUuid pastEntry = store.s().history.last().id;
    store.startCard(*store.card(a->id));
    if (row.cause == Cause::undo) {
        // The person's own start of B, a moment later (no two acts of a hand share a millisecond,
        // by which the now item is told apart), then its undo.
        QTest::qWait(5);
        store.takeUndoSnapshot();
        store.startCard(*store.card(b->id));
    }
    ASSERT_TRUE(testapp::showActive(window));
    QPointer<doc::DocPanel> panel = testapp::openNowPanel(app);
    ASSERT_TRUE(panel);
    ASSERT_TRUE(testapp::focusAtEnd(window, panel->memoArea()->editor()->view()));
    type(window, u"ab"_s);

    switch (row.cause) {
    case Cause::start:
        ASSERT_TRUE(control(app, {{u"cmd"_s, u"start"_s}, {u"id"_s, Uuid::text(b->id)}}).value(u"ok"_s).toBool());
        break;
    case Cause::finish: ASSERT_TRUE(control(app, {{u"cmd"_s, u"finish"_s}}).value(u"ok"_s).toBool()); break;
    case Cause::aside: ASSERT_TRUE(control(app, {{u"cmd"_s, u"aside"_s}}).value(u"ok"_s).toBool()); break;
    case Cause::checkInFinish: ASSERT_NO_FATAL_FAILURE(finishByCheckIn(app)); break;
    case Cause::checkInSwitch: ASSERT_NO_FATAL_FAILURE(switchByCheckIn(app, b->id)); break;
    case Cause::undo: store.undoLast(); break;
    default: FAIL() << "not a cause of this table";
    }
    type(window, u"cd"_s);
    ASSERT_TRUE(testwait::pastTimers(0));
    ASSERT_TRUE(panel && panel->holding()) << "the panel did not hold";
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    // The press, on what is drawn there now.
    switch (row.press) {
    case Press::memoLine:
    case Press::title: {
        QWidget *w = shownNamed(window, row.press == Press::memoLine ? u"nowMemo"_s : u"nowTitle"_s);
        ASSERT_TRUE(w) << "no now row";
        restAndPress(w, w->rect().center());
        break;
    }
    case Press::pastRow: {
        auto *list = qobject_cast<now::PastList *>(shownNamed(window, u"pastList"_s));
        ASSERT_TRUE(list);
        const QRect r = list->entryRect(pastEntry);
        ASSERT_TRUE(r.isValid()) << "no row of the earlier item";
        restAndPress(list->viewport(), r.center());
        break;
    }
    }
    ASSERT_TRUE(testwait::pastTimers(200));
    type(window, u"XY"_s);
    ASSERT_TRUE(testwait::pastTimers(100));
    text::PendingEdits::flushAll();

    // The words before the press stay whole in the item typed in; those after are in the item
    // pressed, and nowhere else.
    const QStringList all = everyText(store);
    const QString held = (row.cause == Cause::undo ? u"B 첫 줄"_s : u"A 첫 줄"_s) + u"abcd"_s;
    EXPECT_GE(all.filter(held).size(), 1) << all.join(u"\n"_s).toStdString();
    EXPECT_TRUE(all.filter(held + u"X"_s).isEmpty()) << "the keys after the press went to the held item";
    EXPECT_FALSE(panel && panel->holding()) << "the panel still holds";
    if (row.press == Press::pastRow) {
        QString entry;
        for (const HistoryItem &h : store.s().history)
            if (h.id == pastEntry)
                entry = h.context;
        EXPECT_EQ(entry, u"P 첫 줄XY"_s) << all.join(u"\n"_s).toStdString();
    } else {
        ASSERT_TRUE(store.s().now);
        const QString start = row.cause == Cause::undo ? u"A 첫 줄"_s : u"B 첫 줄"_s;
        EXPECT_EQ(store.s().now->context, start + u"XY"_s) << all.join(u"\n"_s).toStdString();
    }
}

std::vector<LetGo> letGoRows()
{
    std::vector<LetGo> out;
    // A new item under way: its memo line and title are there to press. The undo takes back the
    // person's own start of the item typed in: the one before is under way again.
    for (const Cause c : {Cause::start, Cause::checkInSwitch, Cause::undo})
        for (const Press p : {Press::memoLine, Press::pastRow, Press::title})
            out.push_back({c, p});
    // None under way: another row.
    for (const Cause c : {Cause::finish, Cause::aside, Cause::checkInFinish})
        out.push_back({c, Press::pastRow});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Presses, HoldLetsGo, testing::ValuesIn(letGoRows()),
                         [](const testing::TestParamInfo<LetGo> &info) {
                             return std::string(name(info.param.cause)) + "_" + name(info.param.press);
                         });

// Leaving a hold by the notice's button or by Escape leaves the works pane as it is after any
// panel closes: its "+" and its "7일 넘은 것" pill are back.
class HoldLeaves : public testing::TestWithParam<bool>
{
};

TEST_P(HoldLeaves, NothingStaysHidden)
{
    const bool byButton = GetParam();
    testapp::RealApp real;
    ASSERT_TRUE(real.seed(testapp::kOnboarded));
    AppDelegate &app = real.launch();
    Store &store = app.store();
    QWidget *window = app.window();
    {
        AppState s = store.s();
        Card stale = Card::create(u"오래된 일"_s);
        stale.createdAt = QDateTime::currentDateTime().addDays(-30);
        s.folderOrder.append(u"오래된 것"_s);
        s.folders.insert(u"오래된 것"_s, {stale});
        store.setS(s);
    }
    const std::optional<Card> a = store.addToInbox(u"기획안"_s);
    ASSERT_TRUE(a);
    ASSERT_TRUE(testapp::showActive(window));
    auto fab = [&] { return shownNamed(window, u"captureFab"_s); };
    auto stalePill = [&] {
        for (parts::ReviewPill *w : window->findChildren<parts::ReviewPill *>())
            if (w->isVisible())
                return true;
        return false;
    };
    app.ui().go(Pane::works);
    ASSERT_TRUE(waitFor(stalePill, 3000)) << "no \"7일 넘은 것\" to begin with";
    QPointer<doc::DocPanel> panel = testapp::openCardPanel(app, a->id);
    ASSERT_TRUE(panel);
    QPointer<QWidget> memo = panel->memoArea()->editor()->view();
    memo->setFocus();
    ASSERT_TRUE(waitFor([&] { return memo && memo->hasFocus(); }, 3000));
    type(window, u"ab"_s);
    ASSERT_TRUE(control(app, {{u"cmd"_s, u"finish"_s}, {u"id"_s, Uuid::text(a->id)}}).value(u"ok"_s).toBool());
    type(window, u"cd"_s);
    ASSERT_TRUE(testwait::pastTimers(0));
    ASSERT_TRUE(panel && panel->holding());
    if (byButton) {
        ASSERT_TRUE(panel->press(doc::FollowLater::followLabel()) || [&] {
            QWidget *go = named(panel, doc::FollowLater::followLabel());
            if (go)
                press(go);
            return go != nullptr;
        }());
    } else {
        QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    }
    EXPECT_TRUE(waitFor([&] { return !panel || !panel->isVisible(); }, 3000)) << "the panel stayed";
    EXPECT_TRUE(waitFor([&] { return fab() != nullptr; }, 3000)) << "the \"+\" stayed hidden";
    EXPECT_TRUE(waitFor(stalePill, 3000)) << "the \"7일 넘은 것\" pill stayed hidden";
}

INSTANTIATE_TEST_SUITE_P(Ways, HoldLeaves, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) { return info.param ? "button" : "escape"; });

// The check-in's "what next" face, come by itself after a finish: it does not take the keyboard,
// and Escape typed in the main window closes it, as it closes every other layer.
} // namespace
