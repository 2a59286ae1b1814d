// The works list of the real application with many folders, under a window manager, through the
// pointer: 50 folders and 10,000 cards at the default size (940 × 706) and at the least size
// (760 × 560). The folder order sheet fits the window and scrolls, "새 폴더" stays reachable,
// a new folder's chip and the "폴더 정리" dots show inside the pane, and the sidebar's profile
// row stays in the window.
#include "support/Wait.h"
#include "support/SuiteDesktop.h"
#include "support/Pointer.h"
#include "support/RealApp.h"
#include "ui/parts/OrderSheet.h"
#include "ui/parts/SegChip.h"
#include "ui/text/RuledField.h"
#include "ui/workspace/ProfileRow.h"
#include "ui/workspace/Sidebar.h"
#include "ui/workspace/WorksChips.h"
#include "ui/workspace/WorksPopovers.h"
#include "ui/workspace/WorksView.h"
#include "ui/workspace/WorkspaceView.h"
#include "ui/parts/HugHScroll.h"

#include <QAccessible>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>

using namespace varno;
using namespace varno::workspace;

// A loaded machine runs the application and the window manager many times slower: the
// deadline is ten times what an idle one needs, and a passing run never waits for it.

namespace {

void xdotool(const QStringList &args)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0);
}

void clickAt(QPoint global)
{
    // From beside the spot, so that what is under it (a sheet that just opened there, say) has
    // the pointer's move and hover as a hand would give it.
    ASSERT_TRUE(testpointer::arriveAt(global, 1000)) << "the pointer never reached " << global.x() << "," << global.y();
    ASSERT_TRUE(testpointer::click());
}

void wheelDown(QPoint global, int steps)
{
    ASSERT_TRUE(testpointer::arriveAt(global, 1000)) << "the pointer never reached " << global.x() << "," << global.y();
    ASSERT_TRUE(testpointer::wheel(steps, true, 1000));
}

QRect globalRect(const QWidget *w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

QString folderName(int i)
{
    return QStringLiteral("폴더 %1").arg(i, 2, 10, QLatin1Char('0'));
}

// 50 folders of 200 cards each.
QByteArray manyFolders()
{
    QJsonObject s = QJsonDocument::fromJson(testapp::kOnboarded).object();
    QJsonArray order;
    QJsonObject folders;
    const QString at = QStringLiteral("2026-03-01T00:00:00Z");
    for (int f = 1; f <= 50; ++f) {
        order.append(folderName(f));
        QJsonArray cards;
        for (int c = 0; c < 200; ++c) {
            cards.append(QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                     {"text", QStringLiteral("할 일 %1-%2").arg(f).arg(c)},
                                     {"createdAt", at},
                                     {"note", QString()}});
        }
        folders.insert(folderName(f), cards);
    }
    s.insert("folderOrder", order);
    s.insert("folders", folders);
    return QJsonDocument(s).toJson(QJsonDocument::Compact);
}

class WorksX11 : public testdesk::OnOneDesktop<::testing::TestWithParam<QSize>> {
protected:
    void launch()
    {
        ASSERT_TRUE(real.seed(manyFolders()));
        app = &real.launch();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app->window()));
        app->window()->resize(GetParam());
        WAIT_FOR(app->window()->size() == GetParam(), 1000);
        app->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app->window(), testwait::scaled(5000)));
        app->ui().go(Pane::works);
        workspace = qobject_cast<WorkspaceView *>(app->window()->centralWidget());
        ASSERT_NE(workspace, nullptr);
        WAIT_FOR(qobject_cast<WorksView *>(workspace->paneWidget()), 1000);
        works = qobject_cast<WorksView *>(workspace->paneWidget());
        // The strip's chips laid out: the dots stand where a hand will aim at them.
        ASSERT_TRUE(testpointer::settled(works->list()->segRow()->dots(), 1000));
    }
    // The window's inside on the screen.
    QRect client() const { return globalRect(app->window()); }

    testapp::RealApp real;
    AppDelegate *app = nullptr;
    WorkspaceView *workspace = nullptr;
    WorksView *works = nullptr;
};

TEST_P(WorksX11, TheOrderSheetFitsScrollsAndMakesAFolderWhoseChipShows)
{
    launch();
    WorksSegRow *seg = works->list()->segRow();
    // The dots end the strip inside the pane, however many chips scroll.
    const QRect dots = globalRect(seg->dots());
    ASSERT_TRUE(client().contains(dots)) << dots.x() << "," << dots.y() << " in " << client().width();
    clickAt(dots.center());
    WAIT_FOR(app->ui().folderSheet() && works->list()->orderSheet() && works->list()->orderSheet()->isVisible(), 2000);
    FolderOrderSheet *sheet = works->list()->orderSheet();
    ASSERT_TRUE(testpointer::settled(sheet, 1000));

    // Under the strip, above the window's lower edge.
    const QRect card = sheet->cardRect().translated(sheet->mapToGlobal(QPoint(0, 0)));
    EXPECT_GE(card.top(), globalRect(seg->strip()).bottom());
    EXPECT_LE(card.bottom(), client().bottom());
    QWidget *add = sheet->findChild<QWidget *>(QStringLiteral("orderAdd"));
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(client().contains(globalRect(add))) << globalRect(add).y() << " in " << client().bottom();

    // The wheel over the rows brings the last folder into view.
    QScrollArea *rows = sheet->rowScroll();
    const QRect port = globalRect(rows->viewport());
    wheelDown(port.center(), 60);
    WAIT_FOR(rows->verticalScrollBar()->value() == rows->verticalScrollBar()->maximum(), 3000);
    EXPECT_GT(rows->verticalScrollBar()->maximum(), 0);
    QWidget *last = sheet->rowWidget(folderName(50));
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(port.contains(globalRect(last))) << globalRect(last).y() << " in " << port.bottom();

    // "새 폴더", a name with a pasted tab and control, Return: one folder, named clean.
    clickAt(globalRect(add).center());
    WAIT_FOR(sheet->addField() && sheet->addField()->hasFocus(), 2000);
    sheet->addField()->setFieldText(QStringLiteral("Kitchen\t\x01새"));
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    const QString made = QStringLiteral("Kitchen 새");
    WAIT_FOR(app->store().s().folderOrder.contains(made), 3000);
    WAIT_FOR(!app->ui().folderSheet(), 2000);
    EXPECT_EQ(app->ui().worksSeg().value_or(QString()), made);

    // The new folder's chip is scrolled into the strip's view, clear of the window's edge.
    WAIT_FOR(seg->chip(made), 2000);
    parts::SegChip *chip = seg->chip(made);
    WAIT_FOR(globalRect(seg->scroll()->viewport()).contains(globalRect(chip)), 2000);
    EXPECT_TRUE(client().contains(globalRect(chip)));
    EXPECT_TRUE(client().contains(globalRect(seg->dots())));
    real.terminate();
}

// The rename editor says why a taken name is refused, and the add field why a reserved one is.
TEST_P(WorksX11, ARefusedNameSaysWhy)
{
    launch();
    WorksSegRow *seg = works->list()->segRow();
    clickAt(globalRect(seg->dots()).center());
    WAIT_FOR(works->list()->orderSheet() && works->list()->orderSheet()->isVisible(), 2000);
    FolderOrderSheet *sheet = works->list()->orderSheet();
    QWidget *first = sheet->rowWidget(folderName(1));
    ASSERT_NE(first, nullptr);
    // A double click on the row renames it.
    QString why;
    ASSERT_TRUE(testpointer::reach(first, first->rect().center(), 1000, &why)) << why.toStdString();
    ASSERT_TRUE(testpointer::doubleClick());
    WAIT_FOR(sheet->renameField() && sheet->renameField()->hasFocus(), 2000);
    sheet->renameField()->setFieldText(folderName(2));
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    WAIT_FOR(!sheet->refusal().isEmpty(), 2000);
    EXPECT_EQ(sheet->refusal(), QStringLiteral("같은 이름의 폴더가 있어요"));
    // A screen reader speaks it as it comes up: a notification, not a plain label.
    {
        QWidget *said = sheet->findChild<QWidget *>(QStringLiteral("orderRefusal"));
        ASSERT_NE(said, nullptr);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(said);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), QAccessible::Notification);
        EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("같은 이름의 폴더가 있어요"));
    }
    EXPECT_EQ(app->store().s().folderOrder.first(), folderName(1));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    WAIT_FOR(!sheet->renaming(), 2000);
    EXPECT_TRUE(sheet->refusal().isEmpty());

    clickAt(globalRect(sheet->findChild<QWidget *>(QStringLiteral("orderAdd"))).center());
    WAIT_FOR(sheet->addField() && sheet->addField()->hasFocus(), 2000);
    sheet->addField()->setFieldText(QStringLiteral("휴지통"));
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    WAIT_FOR(!sheet->refusal().isEmpty(), 2000);
    EXPECT_EQ(sheet->refusal(), QStringLiteral("폴더 이름으로 쓸 수 없어요"));
    EXPECT_EQ(app->store().s().folderOrder.size(), 50);
    real.terminate();
}

// The rows reorder without the pointer: the arrows reach them, Alt+Up and Alt+Down move one,
// F2 renames it, Shift+F10 opens its menu; a screen reader has the moves as named actions with
// those keys.
TEST_P(WorksX11, TheOrderSheetsRowsMoveFromTheKeyboardAndForAScreenReader)
{
    launch();
    clickAt(globalRect(works->list()->segRow()->dots()).center());
    WAIT_FOR(works->list()->orderSheet() && works->list()->orderSheet()->isVisible(), 2000);
    QPointer<FolderOrderSheet> sheet = works->list()->orderSheet();
    const auto order = [this] { return app->store().s().folderOrder; };
    const auto key = [](const char *k) { xdotool({QStringLiteral("key"), QString::fromLatin1(k)}); };

    key("Down");
    WAIT_FOR(QApplication::focusWidget() == sheet->rowWidget(folderName(1)), 2000);
    // Two at once, as a held key sends them: each moves on from where the last one left it.
    xdotool({QStringLiteral("key"), QStringLiteral("alt+Down"), QStringLiteral("alt+Down")});
    WAIT_FOR(order().indexOf(folderName(1)) == 2, 2000);
    EXPECT_EQ(order().mid(0, 4), (QStringList{folderName(2), folderName(3), folderName(1), folderName(4)}));
    EXPECT_EQ(QApplication::focusWidget(), sheet->rowWidget(folderName(1)));
    key("alt+Up");
    WAIT_FOR(order().indexOf(folderName(1)) == 1, 2000);
    // The arrows follow the order shown; the first row's Alt+Up does nothing.
    key("Up");
    WAIT_FOR(QApplication::focusWidget() == sheet->rowWidget(folderName(2)), 2000);
    key("alt+Up");
    key("F2");
    WAIT_FOR(sheet->renaming() == folderName(2), 2000);
    // The keys come in order: F2 taken, the Alt+Up before it was too.
    EXPECT_EQ(order().first(), folderName(2));
    key("Escape");
    WAIT_FOR(!sheet->renaming(), 2000);
    EXPECT_TRUE(app->ui().folderSheet());
    // The menu key opens the row's menu; Escape closes the menu alone.
    key("shift+F10");
    WAIT_FOR(sheet->contextMenu() && sheet->contextMenu()->isVisible(), 2000);
    key("Escape");
    WAIT_FOR(!sheet || !sheet->contextMenu() || !sheet->contextMenu()->isVisible(), 2000);
    ASSERT_TRUE(app->ui().folderSheet() && sheet);

    // The last row, scrolled out of view, moves up through its named action.
    QAccessibleInterface *last = QAccessible::queryAccessibleInterface(sheet->rowWidget(folderName(50)));
    ASSERT_TRUE(last && last->actionInterface());
    QAccessibleActionInterface *actions = last->actionInterface();
    ASSERT_TRUE(actions->actionNames().contains(QStringLiteral("위로 옮기기"))) << actions->actionNames().join(',').toStdString();
    EXPECT_EQ(actions->keyBindingsForAction(QStringLiteral("위로 옮기기")), QStringList{QStringLiteral("Alt+Up")});
    actions->doAction(QStringLiteral("위로 옮기기"));
    WAIT_FOR(order().indexOf(folderName(50)) == 48, 2000);
    actions->doAction(QStringLiteral("아래로 옮기기"));
    WAIT_FOR(order().last() == folderName(50), 2000);

    // Escape with no field open closes the sheet.
    key("Escape");
    WAIT_FOR(!app->ui().folderSheet(), 2000);
    real.terminate();
}

// The profile row, the only pointer path to the account and the login, stays in the window.
TEST_P(WorksX11, TheProfileRowStaysInTheWindow)
{
    launch();
    Sidebar *side = workspace->sidebar();
    const QRect row = globalRect(side->profileRow());
    ASSERT_TRUE(client().contains(row)) << row.bottom() << " in " << client().bottom();
    EXPECT_LE(side->height(), workspace->height());
    clickAt(row.center());
    WAIT_FOR(app->ui().profileMenu(), 2000);
    real.terminate();
}

INSTANTIATE_TEST_SUITE_P(Sizes, WorksX11, ::testing::Values(QSize(940, 706), QSize(760, 560)),
                         [](const auto &info) {
                             return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

} // namespace
