// The shortcuts pane in the smallest window (760 × 560) on an X server: its last action, GNOME's
// "지우기", scrolled into view lies clear of the floating "+", and a person's real click on it
// removes the binding (it used to land on the "+" and open capture).
#include "WorkspaceTestEnv.h"
#include "platform/GnomeBinding.h"
#include "support/Gsettings.h"
#include "support/Pointer.h"
#include "support/Wait.h"
#include "ui/parts/ChromeButtons.h"
#include "ui/workspace/ShortcutsView.h"
#include "ui/workspace/WorkspaceView.h"

#include <QAccessible>
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace varno;
using platform::GnomeCaptureBinding;

namespace {

TEST(ShortcutsX11, TheLastActionAnswersARealClickInTheSmallestWindow)
{
    if (!test::KeyfileGsettings::available())
        GTEST_SKIP() << "GNOME's media-keys schema is not installed";
    test::KeyfileGsettings settings;
    GnomeCaptureBinding binding(QStringLiteral("varno --capture"));
    GnomeCaptureBinding::setShared(&binding);
    {
        WorkspaceTestEnv t;
        t.ui.go(Pane::shortcuts);
        workspace::WorkspaceView view(t.env, workspace::WorkspaceFactories{});
        view.resize(760, 560);
        view.show();
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        auto *pane = view.findChild<workspace::ShortcutsView *>();
        ASSERT_TRUE(pane);
        QWidget *button = nullptr;
        WAIT_FOR((button = pane->findChild<QWidget *>(QStringLiteral("gnomeBindingButton"))) && button->isVisible(), 15000);
        // Made through the screen reader's press, so the line offers "지우기".
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(button);
        ASSERT_TRUE(a && a->actionInterface());
        a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        WAIT_FOR(binding.state() == GnomeCaptureBinding::State::added, 15000);
        WAIT_FOR(a->text(QAccessible::Name) == QStringLiteral("지우기"), 5000);
        auto *fab = view.findChild<parts::CaptureFab *>();
        ASSERT_TRUE(fab && fab->isVisible());

        // Scrolled to its end, as far as the pane goes: the action lies above the "+".
        pane->ensureWidgetVisible(button, 0, 0);
        pane->verticalScrollBar()->setValue(pane->verticalScrollBar()->maximum());
        QApplication::processEvents();
        // The whole button: a press on its shadow's room reaches nothing beneath either.
        const QRect action(button->mapTo(&view, QPoint(0, 0)), button->size());
        const QRect plus(fab->mapTo(&view, QPoint(0, 0)), fab->size());
        EXPECT_FALSE(action.intersects(plus)) << "the action under the +";

        QString why;
        ASSERT_TRUE(testpointer::clickOn(button, &why)) << why.toStdString();
        WAIT_FOR(binding.state() == GnomeCaptureBinding::State::absent, 15000);
        EXPECT_TRUE(t.opened.empty()) << "the click opened capture";
    }
    GnomeCaptureBinding::setShared(nullptr);
}

} // namespace
