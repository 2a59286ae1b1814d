// Changes that arrive from outside (the control socket's and the MCP tool's commands) while the
// person works in the window: the screens follow them and lose nothing of what is being typed.
#include "automation/ControlCommands.h"
#include "model/Uuid.h"
#include "support/RealApp.h"
#include "ui/kit/PaintedList.h"
#include "ui/parts/WorkRow.h"
#include "ui/workspace/WorksView.h"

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
        ASSERT_TRUE(QTest::qWaitFor([&] {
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
        ASSERT_TRUE(QTest::qWaitFor([&] {
            list = app.window()->findChild<workspace::WorksList *>();
            return list && list->isVisible() && !list->cardRect(card->id).isEmpty();
        }, 10000));
        QTest::qWait(50);
        EXPECT_EQ(rowHeight(), lead);
        app.terminate();
    }
}

} // namespace
