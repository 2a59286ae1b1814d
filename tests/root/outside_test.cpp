// Changes that arrive from outside (the control socket's and the MCP tool's commands) while the
// person works in the window: the screens follow them and lose nothing of what is being typed.
#include "automation/ControlCommands.h"
#include "model/Uuid.h"
#include "OpenCard.h"
#include "support/RealApp.h"
#include "ui/kit/PaintedList.h"
#include "ui/now/NowView.h"
#include "ui/doc/DocPanel.h"
#include "ui/parts/WorkRow.h"
#include "ui/workspace/WorksView.h"
#include "support/Wait.h"

#include <QApplication>
#include <QJsonObject>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

using namespace varno;

namespace {

QJsonObject command(Store &store, const QString &cmd, const QJsonObject &more = {})
{
    QJsonObject request = more;
    request.insert(QStringLiteral("cmd"), cmd);
    return ControlCommands(store).handle(request);
}

// The now item's memo written from outside, then the item set aside from outside: its card's row
// in the works list has grown to show the memo's first line, however many writes came between and
// whether the list stayed in view or was opened again. (A release build's allocator hands a freed
// list's data to the next one at once, which is how a cached row height went stale.)
TEST(FromOutside, ARowGrowsForTheMemoOfACardSetAside)
{
    for (const auto &[writes, leave] : {std::pair{1, false}, {2, false}, {3, false}, {1, true}, {2, true}}) {
        SCOPED_TRACE(testing::Message() << writes << " writes, list left: " << leave);
        testapp::RealApp real;
        ASSERT_TRUE(real.seed(testapp::kOnboarded));
        AppDelegate &app = real.launch();
        Store &store = app.store();
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(store.addToInbox(QStringLiteral("카드 %1").arg(i)));
        const std::optional<Card> card = store.addToInbox(QStringLiteral("보고서"));
        ASSERT_TRUE(card);
        store.startCard(*card);
        app.window()->show();
        app.ui().go(Pane::works);
        workspace::WorksList *list = nullptr;
        ASSERT_TRUE(waitFor([&] {
            list = app.window()->findChild<workspace::WorksList *>();
            return list && list->isVisible() && !list->cardRect(card->id).isEmpty();
        }, 10000));
        const int plain = int(std::ceil(parts::WorkRow::height(false)));
        const int lead = int(std::ceil(parts::WorkRow::height(true)));
        const auto rowHeight = [&] { return list->cardRect(card->id).height(); };
        ASSERT_EQ(rowHeight(), plain);
        if (leave) {
            app.ui().go(Pane::now);
            QTest::qWait(50);
        }
        for (int i = 0; i < writes; ++i) {
            ASSERT_TRUE(command(store, QStringLiteral("note"), {{QStringLiteral("text"), QStringLiteral("자료 %1").arg(i)}})
                            .value(QStringLiteral("ok"))
                            .toBool());
            QTest::qWait(20);
        }
        ASSERT_TRUE(command(store, QStringLiteral("aside")).value(QStringLiteral("ok")).toBool());
        ASSERT_FALSE(store.s().now);
        ASSERT_FALSE(store.card(card->id)->note.isEmpty());
        if (leave)
            app.ui().go(Pane::works);
        ASSERT_TRUE(waitFor([&] {
            list = app.window()->findChild<workspace::WorksList *>();
            return list && list->isVisible() && !list->cardRect(card->id).isEmpty();
        }, 10000));
        QTest::qWait(50);
        EXPECT_EQ(rowHeight(), lead);
        app.terminate();
    }
}

// Keys as the window system hands them over: to whatever has the focus when each one arrives.
void typeIntoWindow(QWidget *window, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(window->windowHandle(), c.toLatin1());
}

doc::DocPanel *shownPanel(QWidget *window, const QString &name = {})
{
    for (doc::DocPanel *p : window->findChildren<doc::DocPanel *>())
        if (p->isVisible() && p->memoArea() && (name.isEmpty() || p->objectName() == name))
            return p;
    return nullptr;
}

// A card's memo being typed in, and the same card started from outside: nothing typed before or
// after the start is lost, and the keys go on into the same memo.
TEST(FromOutside, KeysTypedWhileTheOpenCardIsStartedReachItsMemo)
{
    testapp::OpenCard t;
    ASSERT_TRUE(t.open(QStringLiteral("보고서"), {}, true));
    t.panel->memoArea()->editor()->view()->setFocus();
    ASSERT_TRUE(waitFor([&] { return t.panel->memoArea()->editor()->view()->hasFocus(); }, 3000));
    typeIntoWindow(t.app->window(), QStringLiteral("ab"));
    ASSERT_EQ(t.note(), QStringLiteral("ab"));

    ASSERT_TRUE(command(t.store(), QStringLiteral("start"), {{QStringLiteral("id"), Uuid::text(t.card->id)}})
                    .value(QStringLiteral("ok"))
                    .toBool());
    typeIntoWindow(t.app->window(), QStringLiteral("cd"));
    QTest::qWait(50);
    typeIntoWindow(t.app->window(), QStringLiteral("ef"));
    ASSERT_TRUE(t.store().s().now);
    EXPECT_TRUE(waitFor([&] { return t.store().s().now->context == QStringLiteral("abcdef"); }, 3000))
        << t.store().s().now->context.toStdString() << " focus: "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    EXPECT_EQ(t.note(), t.store().s().now->context);
    t.app->terminate();
}

// The now item's memo being typed in its panel, and another card started from outside: the keys
// typed before and right after the start stay with the old one (set aside, in the day's list), in
// their order, while the panel stays on it; the new one's memo gets none of them.
TEST(FromOutside, KeysTypedWhileAnotherItemStartsStayWithTheOldItem)
{
    testapp::RealApp real;
    ASSERT_TRUE(real.seed(testapp::kOnboarded));
    AppDelegate &app = real.launch();
    Store &store = app.store();
    const std::optional<Card> next = store.addToInbox(QStringLiteral("다음 일"));
    ASSERT_TRUE(next);
    store.startNow(QStringLiteral("기획안"), kInboxName, QString());
    const QDateTime firstAt = store.s().now->at;
    app.window()->show();
    app.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.window()));
    app.ui().go(Pane::now);
    app.ui().setNowDetail(true);
    doc::DocPanel *panel = nullptr;
    ASSERT_TRUE(waitFor([&] { return (panel = shownPanel(app.window())); }, 10000));
    panel->memoArea()->editor()->view()->setFocus();
    ASSERT_TRUE(waitFor([&] { return panel->memoArea()->editor()->view()->hasFocus(); }, 3000));
    typeIntoWindow(app.window(), QStringLiteral("ab"));
    ASSERT_EQ(store.s().now->context, QStringLiteral("ab"));

    ASSERT_TRUE(command(store, QStringLiteral("start"), {{QStringLiteral("id"), Uuid::text(next->id)}})
                    .value(QStringLiteral("ok"))
                    .toBool());
    typeIntoWindow(app.window(), QStringLiteral("cd"));
    QTest::qWait(50);
    typeIntoWindow(app.window(), QStringLiteral("ef"));
    QTest::qWait(50);
    ASSERT_TRUE(store.s().now && store.s().now->cardID == next->id);
    QString first;
    for (const HistoryItem &h : store.s().history)
        if (h.at == firstAt)
            first = h.context;
    const QString second = store.s().now->context;
    EXPECT_EQ(first, QStringLiteral("abcdef"));
    EXPECT_EQ(second, QString()) << second.toStdString();
    EXPECT_EQ(store.card(next->id)->note, QString());
    app.terminate();
}

} // namespace
