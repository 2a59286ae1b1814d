// The composition root: the application window opens into the workspace, the menus' pane
// items switch its panes, and the screens see the application's store and navigation state.
#include "root/CompositionRoot.h"
#include "support/RealApp.h"
#include "ui/parts/EmptyStates.h"
#include "ui/workspace/ShortcutsView.h"
#include "ui/workspace/Sidebar.h"
#include "ui/workspace/WorkspaceView.h"
#include "ui/workspace/WorksPopovers.h"
#include "ui/workspace/WorksView.h"
#include "ui/text/RuledField.h"

#include "platform/CaptureKey.h"
#include "ui/capture/CaptureField.h"
#include "ui/capture/CapturePanel.h"
#include "ui/capture/CaptureSheet.h"
#include "support/Wait.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

using namespace varno;
using namespace varno::workspace;

namespace {

TEST(CompositionRoot, WindowOpensIntoTheWorkspaceAndMenusSwitchItsPanes)
{
    testapp::RealApp real;
    ASSERT_TRUE(real.seed(testapp::kOnboarded));
    // The root plugs in the content, the control socket and team sync (the fixture fakes the last two).
    {
        CompositionRoot root;
        const AppDeps d = root.deps();
        EXPECT_TRUE(d.makeControl && d.makeTeam);
    }
    bool composed = false;
    AppDelegate &app = real.launch({.adjust = [&](AppDeps &d) { composed = bool(d.makeContent); }});
    ASSERT_TRUE(composed);

    auto *workspace = qobject_cast<WorkspaceView *>(app.window()->centralWidget());
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(workspace->env().store, &app.store());
    EXPECT_EQ(workspace->env().ui, &app.ui());
    EXPECT_NE(workspace->env().overlay, nullptr);

    const struct {
        const char *action;
        Pane pane;
    } items[] = {
        {"menuShortcuts", Pane::shortcuts}, {"menuGo.works", Pane::works},   {"menuSettings", Pane::account},
        {"menuGo.archive", Pane::archive},  {"menuSearch", Pane::archive},   {"menuGo.now", Pane::now},
    };
    for (const auto &item : items) {
        QAction *a = app.action(QString::fromLatin1(item.action));
        ASSERT_NE(a, nullptr) << item.action;
        a->trigger();
        EXPECT_EQ(workspace->shownPane(), item.pane) << item.action;
    }
    app.action(QStringLiteral("menuShortcuts"))->trigger();
    EXPECT_NE(qobject_cast<ShortcutsView *>(workspace->paneWidget()), nullptr);
    // Without a team the team panes stay shut.
    app.action(QStringLiteral("menuGo.team"))->trigger();
    EXPECT_EQ(workspace->shownPane(), Pane::shortcuts);

    app.action(QStringLiteral("menuSidebar"))->trigger();
    EXPECT_TRUE(app.ui().sidebarCollapsed());
    app.terminate();
}

// Where another program holds Alt+Space the pane names the window's key instead, among the app's
// own keys; the caps are read whole (the sanitized build stops on a list read after its end of life).
TEST(CompositionRoot, ShortcutsPaneNamesTheWindowKeyWhereTheCaptureKeyIsHeld)
{
    testapp::RealApp real;
    ASSERT_TRUE(real.seed(testapp::kOnboarded));
    real.hotKeys.answer = platform::HotKeyBackend::Grab::Conflict;
    AppDelegate &app = real.launch();
    ASSERT_TRUE(platform::hotKeyHeld());
    app.action(QStringLiteral("menuShortcuts"))->trigger();
    auto *workspace = qobject_cast<WorkspaceView *>(app.window()->centralWidget());
    ASSERT_NE(workspace, nullptr);
    auto *pane = qobject_cast<ShortcutsView *>(workspace->paneWidget());
    ASSERT_NE(pane, nullptr);
    // Ctrl+N works only in the window: the row stands among the app's keys, not under "어디서나".
    QWidget *row = nullptr;
    for (QWidget *r : pane->column()->findChildren<QWidget *>(QStringLiteral("shortcutRow")))
        if (r->accessibleName().startsWith(QStringLiteral("담아두기 열기")))
            row = r;
    ASSERT_NE(row, nullptr);
    QStringList caps;
    for (const KeyCap *cap : row->findChildren<KeyCap *>())
        caps << cap->text();
    EXPECT_EQ(row->accessibleName(), QStringLiteral("담아두기 열기 (varno 창에서)"));
    EXPECT_EQ(row->parentWidget()->accessibleName(), QStringLiteral("앱"));
    EXPECT_EQ(caps, (QStringList{QStringLiteral("Ctrl"), QStringLiteral("N")}));
    app.terminate();
    platform::setHotKeyHeld(false);
}

// An empty folder with a long name: the example line keeps its text, the tag is cut inside the
// field and the caret stands after it.
TEST(CompositionRoot, AnEmptyFolderWithALongNameKeepsItsExampleInTheField)
{
    testapp::RealApp real;
    ASSERT_TRUE(real.seed(testapp::kOnboarded));
    AppDelegate &app = real.launch();
    const QString name = QStringLiteral("아주아주긴폴더이름이라서입력창한줄에는도저히다들어가지않는폴더이름입니다정말로길어요");
    ASSERT_TRUE(app.store().addFolder(name, QString(), false));
    app.window()->resize(940, 706);
    app.ui().go(Pane::works);
    app.ui().setWorksSeg(name);
    parts::InputMini *mini = nullptr;
    ASSERT_TRUE(waitFor([&] { return bool(mini = app.window()->findChild<parts::InputMini *>()); }, 3000));
    ASSERT_TRUE(mini->spec().tag.has_value());
    const parts::InputMini::Line line = mini->shownLine();
    EXPECT_FALSE(line.typed.isEmpty());
    ASSERT_FALSE(line.tag.isEmpty());
    EXPECT_TRUE(line.tag.startsWith(QLatin1Char('#')));
    const qreal tagEnd = line.tagX + QFontMetricsF(line.tagFont).horizontalAdvance(line.tag);
    EXPECT_LE(tagEnd, line.right);
    EXPECT_GE(line.caretX, tagEnd);
    EXPECT_LE(line.caretX, line.right);
    // The destination chip is cut too, and stays beside the line.
    ASSERT_FALSE(line.arrow.isEmpty());
    EXPECT_GE(line.arrowRect.left(), line.right);
    EXPECT_LE(line.arrowRect.right(), mini->cardRect().width());
    app.terminate();
}

// The half-point rules take a whole device pixel at a ratio of 1: the sidebar's divider and the
// pane bar's lower line show against what is beside them.
TEST(CompositionRoot, HairlinesShowAtADevicePixelRatioOfOne)
{
    testapp::RealApp real;
    ASSERT_TRUE(real.seed(testapp::kOnboarded));
    AppDelegate &app = real.launch();
    app.window()->resize(940, 706);
    app.ui().go(Pane::works);
    auto *workspace = qobject_cast<WorkspaceView *>(app.window()->centralWidget());
    ASSERT_NE(workspace, nullptr);
    QTest::qWait(50);
    const QImage shot = workspace->grab().toImage();
    ASSERT_EQ(shot.devicePixelRatio(), 1.0);
    const int x = workspace->sidebarColumnWidth() - 1;
    const int y = shot.height() - 40;
    EXPECT_NE(shot.pixel(x, y), shot.pixel(x - 6, y)) << "the sidebar's divider";

    QWidget *bar = workspace->findChild<QWidget *>(QStringLiteral("paneBar"));
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    const QImage barShot = bar->grab().toImage();
    const int bx = barShot.width() - 20;
    EXPECT_NE(barShot.pixel(bx, barShot.height() - 1), barShot.pixel(bx, barShot.height() - 4)) << "the pane bar's line";
    app.terminate();
}

// What the capture field shows is what the store keeps: a pasted control or a right-to-left
// override does not show as a box or turn the tag around, and the line saves as shown.
TEST(CompositionRoot, TheCaptureFieldShowsThePastedLineAsItWillBeSaved)
{
    testapp::RealApp real;
    ASSERT_TRUE(real.seed(testapp::kOnboarded));
    AppDelegate &app = real.launch();
    auto *panel = dynamic_cast<capture::CapturePanel *>(app.capture());
    ASSERT_NE(panel, nullptr);
    panel->show();
    ASSERT_TRUE(panel->panelVisible());
    capture::CaptureField *field = panel->sheet()->field();
    field->setFocus();
    QApplication::clipboard()->setText(QStringLiteral("우유\x01 사기\t\u202E#장보기\x7F"));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("우유 사기 #장보기"));
    EXPECT_EQ(panel->model().text(), field->text());
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(app.store().s().folders.value(QStringLiteral("장보기")).size(), 1);
    EXPECT_EQ(app.store().s().folders.value(QStringLiteral("장보기")).first().text, QStringLiteral("우유 사기"));
    panel->dismiss();
    app.terminate();
}



// The works pane goes first while its folder order sheet is open (as when the workspace is taken
// down with the window): the sheet leaves the screen with it, and what still reaches the sheet
// before its own deletion finds a living store (the sanitized build stops on the pane's freed
// environment otherwise).
TEST(CompositionRoot, TheWorksPopoversLeaveWithTheirPane)
{
    testapp::RealApp real;
    ASSERT_TRUE(real.seed(testapp::kOnboarded));
    AppDelegate &app = real.launch();
    app.window()->show();
    app.ui().go(Pane::works);
    auto *workspace = qobject_cast<WorkspaceView *>(app.window()->centralWidget());
    ASSERT_NE(workspace, nullptr);
    QPointer<QWidget> pane;
    ASSERT_TRUE(waitFor([&] { return bool(pane = qobject_cast<WorksView *>(workspace->paneWidget())); }, 3000));
    app.ui().setFolderSheet(true);
    QPointer<FolderOrderSheet> sheet;
    ASSERT_TRUE(waitFor([&] { return bool(sheet = app.window()->findChild<FolderOrderSheet *>()); }, 3000));
    ASSERT_TRUE(waitFor([&] { return sheet->isVisible(); }, 3000));
    sheet->setAdding(true);
    sheet->setAddText(QStringLiteral("여행"));

    delete pane.data();
    ASSERT_FALSE(sheet.isNull()); // its deletion waits for the event loop
    EXPECT_FALSE(sheet->isVisible());
    ASSERT_TRUE(sheet->addField() && sheet->addField()->onSubmit);
    sheet->addField()->onSubmit();
    EXPECT_TRUE(app.store().s().folderOrder.contains(QStringLiteral("여행")));
    QTest::qWait(50);
    EXPECT_TRUE(sheet.isNull());
    app.terminate();
}

} // namespace
