// The toast under a window manager, with the real pointer, at the least window size: a press the
// hand aims at the band is the person's press on the message and acts on nothing they cannot see
// beneath it (a row of the folder order sheet in the window's layer, as the toast is; a card of
// the works list in the pane beneath the layer); the wheel there still scrolls the list.
#include "support/Pointer.h"
#include "support/RealApp.h"
#include "support/SuiteDesktop.h"
#include "support/Wait.h"
#include "ui/parts/OrderSheet.h"
#include "ui/parts/Toast.h"
#include "ui/text/RuledField.h"
#include "ui/workspace/WorksPopovers.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace varno;

namespace {

class ToastX11 : public testdesk::OnOneDesktop<> {};

TEST_F(ToastX11, APressOnItDoesNotReachTheSheetRowUnderIt)
{
    testapp::RealApp real;
    ASSERT_TRUE(real.seed(testapp::kOnboarded));
    AppDelegate &app = real.launch();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.window()));
    app.window()->resize(760, 560);
    WAIT_FOR(app.window()->size() == QSize(760, 560), 1000);
    app.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.window(), testwait::scaled(5000)));
    for (int i = 1; i <= 14; ++i)
        app.store().addFolder(QStringLiteral("폴더 %1").arg(i, 2, 10, QLatin1Char('0')));
    app.ui().go(Pane::works);
    app.ui().setFolderSheet(true);
    workspace::FolderOrderSheet *sheet = nullptr;
    WAIT_FOR((sheet = app.window()->findChild<workspace::FolderOrderSheet *>()) && sheet->isVisible(), 5000);
    auto *toast = app.window()->findChild<parts::ToastView *>(QStringLiteral("toast"));
    ASSERT_NE(toast, nullptr);
    app.store().showToast(QStringLiteral("폴더 01에 두었습니다."), 30);
    WAIT_FOR(toast->isVisible(), 5000);
    ASSERT_TRUE(testpointer::settled(toast));

    const QRect band(toast->mapToGlobal(QPoint(0, 0)), toast->size());
    QString under;
    QPoint at;
    for (const parts::OrderSheet::Row &row : sheet->rows()) {
        QWidget *w = sheet->rowWidget(row.name);
        if (!w || !w->isVisible())
            continue;
        const QRect both = QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).intersected(band);
        if (both.height() >= 6) {
            under = row.name;
            at = both.center();
            break;
        }
    }
    ASSERT_FALSE(under.isEmpty()) << "no row lies under the toast at this size";
    ASSERT_TRUE(testpointer::arriveAt(at));
    ASSERT_TRUE(testpointer::doubleClick()); // a double click on a row would rename it
    testwait::pastTimers(500);
    EXPECT_FALSE(sheet->renameField() && sheet->renameField()->isVisible()) << "a press on the toast renamed the row under it";
    real.terminate();
}

// Under the band lies the works list, in the pane beneath the window's layer of popovers: a click
// there, while the toast a thrown-away card raised is up, opens no card under it, and the wheel
// scrolls the list.
TEST_F(ToastX11, AClickOnItOpensNoCardUnderItAndTheWheelScrollsTheList)
{
    testapp::RealApp real;
    ASSERT_TRUE(real.seed(testapp::kOnboarded));
    AppDelegate &app = real.launch();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.window()));
    app.window()->resize(760, 560);
    WAIT_FOR(app.window()->size() == QSize(760, 560), 1000);
    app.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.window(), testwait::scaled(5000)));
    for (int i = 1; i <= 20; ++i)
        ASSERT_TRUE(app.store().addToInbox(QStringLiteral("카드 %1").arg(i, 2, 10, QLatin1Char('0'))));
    const std::optional<Card> thrown = app.store().addToInbox(QStringLiteral("버릴 카드"));
    ASSERT_TRUE(thrown);
    app.ui().go(Pane::works);
    auto *toast = app.window()->findChild<parts::ToastView *>(QStringLiteral("toast"));
    ASSERT_NE(toast, nullptr);
    app.store().trash(thrown->id);
    WAIT_FOR(toast->isVisible(), 5000);
    // Held up past the click however slow the machine: the same message, for longer.
    app.store().showToast(app.store().toast(), 30);
    ASSERT_TRUE(testpointer::settled(toast));
    const QRect band(toast->mapToGlobal(QPoint(0, 0)), toast->size());
    const QPoint at = band.center() + QPoint(0, band.height() / 4);
    ASSERT_TRUE(testpointer::arriveAt(at));
    ASSERT_TRUE(toast->isVisible());
    ASSERT_FALSE(app.ui().openNote());
    ASSERT_TRUE(testpointer::click());
    ASSERT_TRUE(testpointer::caughtUp());
    testwait::pastTimers(300);
    EXPECT_FALSE(app.ui().openNote().has_value()) << "a click on the toast opened the card under it";
    EXPECT_TRUE(toast->isVisible());

    // The wheel there scrolls the list.
    auto *list = app.window()->findChild<QAbstractScrollArea *>(QStringLiteral("worksRows"));
    ASSERT_NE(list, nullptr);
    QScrollBar *bar = list->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the list does not scroll at this size; the wheel proves nothing";
    const int before = bar->value();
    ASSERT_TRUE(testpointer::arriveAt(at));
    ASSERT_TRUE(testpointer::wheel(3));
    EXPECT_TRUE(testwait::until([&] { return bar->value() > before; }, 2000)) << "the toast kept the wheel from the list";
    EXPECT_TRUE(toast->isVisible());
    real.terminate();
}

} // namespace
