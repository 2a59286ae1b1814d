// The workspace in the real application window on an X server with a window manager: the keys
// reach the shell's menus and key monitor through the real keyboard path.
#include "support/Wait.h"
#include "root/CompositionRoot.h"
#include "support/SuiteDesktop.h"
#include "support/Pointer.h"
#include "support/RealApp.h"
#include "ui/kit/OutsideClick.h"
#include "ui/now/CheckInPanel.h"
#include "ui/now/NowView.h"
#include "ui/now/PickPopover.h"
#include "ui/now/Timeline.h"
#include "ui/now/TimelineRows.h"
#include "ui/text/RuledField.h"
#include "ui/text/TitleEditor.h"
#include "ui/workspace/ShortcutsView.h"
#include "ui/workspace/WorkspaceView.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace varno;
using namespace varno::workspace;

// Waits for a condition while the event loop runs; a gtest failure when it never holds. The
// times are what an idle machine needs; a loaded one (the suite beside other builds, several X
// servers at once) runs the application and the window manager many times slower, so the
// deadline is ten times that: a passing run never waits for it.

namespace {

void xdotool(const QStringList &args)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0);
}

// A field that claims every Ctrl chord for itself, as editors bound to line-editing keys do.
class GreedyField final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::ShortcutOverride &&
            static_cast<QKeyEvent *>(e)->modifiers() == Qt::ControlModifier) {
            e->accept();
            return true;
        }
        return QLineEdit::event(e);
    }
};

class WorkspaceX11 : public testdesk::OnOneDesktop<> {
protected:
    void launch()
    {
        ASSERT_TRUE(real.seed(testapp::kOnboarded));
        testapp::Options o;
        o.adjust = [this](AppDeps &d) {
            d.makeCapture = [this](Store &) {
                auto c = std::make_unique<HeadlessCapture>();
                capture = c.get();
                return c;
            };
            // The real panes and layers, plus a works pane with a field and a capture sheet.
            d.makeContent = [this](AppDelegate &app, QWidget *parent) -> QWidget * {
                WorkspaceFactories f = CompositionRoot::workspaceFactories();
                f.panes[Pane::works] = [this](parts::ScreenEnv &, QWidget *p) {
                    auto *w = new QWidget(p);
                    auto *col = new QVBoxLayout(w);
                    if (fieldKind == 0) {
                        auto *line = new QLineEdit(QStringLiteral("abc"), w);
                        line->setCursorPosition(0);
                        field = line;
                    } else if (fieldKind == 1) {
                        auto *title = new text::TitleEditor(17, 24, Qt::black, w);
                        title->setPlainText(QStringLiteral("abc"));
                        field = title;
                    } else if (fieldKind == 2) {
                        auto *ruled = new text::RuledField({}, w);
                        ruled->setText(QStringLiteral("abc"));
                        ruled->setCursorPosition(0);
                        field = ruled;
                    } else {
                        field = new GreedyField(QStringLiteral("abc"), w);
                    }
                    col->addWidget(field);
                    col->addStretch(1);
                    return w;
                };
                f.capture = [](parts::ScreenEnv &, QWidget *p) {
                    auto *w = new QWidget(p);
                    w->setObjectName(QStringLiteral("captureSheet"));
                    return w;
                };
                parts::ScreenEnv env;
                env.store = &app.store();
                env.ui = &app.ui();
                workspace = new WorkspaceView(env, f, parent);
                return workspace;
            };
        };
        delegate = &real.launch(o);
        ASSERT_TRUE(QTest::qWaitForWindowActive(delegate->window(), testwait::scaled(5000)));
        ASSERT_NE(workspace, nullptr);
        ASSERT_EQ(delegate->window()->centralWidget(), workspace.data());
        QTest::qWait(200);
    }

    UIState &ui() { return delegate->ui(); }

    testapp::RealApp real;
    HeadlessCapture *capture = nullptr;
    QPointer<WorkspaceView> workspace;
    QPointer<QWidget> field;
    int fieldKind = 0; // a line edit, the title editor, the ruled field, a field claiming Ctrl chords
    AppDelegate *delegate = nullptr;
};

TEST_F(WorkspaceX11, CtrlBackslashFoldsAndUnfoldsTheSidebar)
{
    launch();
    EXPECT_EQ(workspace->sidebarColumnWidth(), 212);
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+backslash")});
    WAIT_FOR((workspace->sidebarColumnWidth()) == (0), 3000);
    EXPECT_TRUE(ui().sidebarCollapsed());
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+backslash")});
    WAIT_FOR((workspace->sidebarColumnWidth()) == (212), 3000);
}

TEST_F(WorkspaceX11, PaneKeysSwitchPanes)
{
    launch();
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+slash")});
    WAIT_FOR((ui().pane()) == (Pane::shortcuts), 3000);
    EXPECT_NE(qobject_cast<ShortcutsView *>(workspace->paneWidget()), nullptr);
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+3")});
    WAIT_FOR((ui().pane()) == (Pane::archive), 3000);
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+comma")});
    WAIT_FOR((ui().pane()) == (Pane::account), 3000);
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+1")});
    WAIT_FOR((ui().pane()) == (Pane::now), 3000);
}

TEST_F(WorkspaceX11, CaptureButtonOpensTheInWindowCapture)
{
    launch();
    QWidget *fab = workspace->layer(Layer::fab);
    ASSERT_NE(fab, nullptr);
    WAIT_FOR(fab->isVisible(), 5000);
    QString why;
    ASSERT_TRUE(testpointer::reach(fab, fab->rect().center(), 1000, &why)) << why.toStdString();
    ASSERT_TRUE(testpointer::click());
    WAIT_FOR(capture->inApp(), 3000);
    EXPECT_TRUE(ui().captureOpen());
    WAIT_FOR(workspace->layer(Layer::capture) != nullptr, 5000);
    EXPECT_EQ(workspace->layer(Layer::capture)->objectName(), QStringLiteral("captureSheet"));
    // The floating button steps aside while capture is open.
    EXPECT_EQ(workspace->layer(Layer::fab), nullptr);
}

TEST_F(WorkspaceX11, CtrlKWinsInsideSingleLineFields)
{
    launch();
    for (int kind : {0, 1, 2, 3}) {
        SCOPED_TRACE(kind);
        fieldKind = kind;
        ui().setPickOpen(false);
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+2")});
        WAIT_FOR((ui().pane()) == (Pane::works), 3000);
        WAIT_FOR(field != nullptr, 5000);
        field->setFocus();
        WAIT_FOR(field->hasFocus(), 5000);
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+k")});
        // The picker opens on the now pane rather than the field deleting to its end.
        WAIT_FOR((ui().pane()) == (Pane::now), 3000);
        WAIT_FOR(ui().pickOpen(), 5000);
    }
}

// ---- the now pane's picker in the real window

class NowPaneX11 : public WorkspaceX11 {
protected:
    now::NowView *nowView() { return workspace ? workspace->findChild<now::NowView *>() : nullptr; }
    now::PickPopover *picker()
    {
        now::NowView *v = nowView();
        return v ? v->picker() : nullptr;
    }
    bool pickerShown()
    {
        now::PickPopover *p = picker();
        return ui().pickOpen() && p && p->isVisible() && p->window() == delegate->window();
    }
    void click(QWidget *w, QPoint at = {})
    {
        QString why;
        ASSERT_TRUE(testpointer::reach(w, at.isNull() ? w->rect().center() : at, 1000, &why)) << why.toStdString();
        ASSERT_TRUE(testpointer::click());
    }
    // Escape in the search field; the popover has faded out before the next entry is used.
    void closePicker()
    {
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        WAIT_FOR(!ui().pickOpen(), 3000);
        WAIT_FOR(!picker()->isVisible(), 3000);
    }
    QByteArray stateFile()
    {
        QFile f(real.dir.filePath(QStringLiteral("state.json")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QWidget *nowAction(const QString &name)
    {
        now::NowRow *row = nowView()->timeline()->nowRow();
        if (!row)
            return nullptr;
        for (QWidget *w : row->actionsView()->findChildren<QWidget *>())
            if (w->accessibleName() == name && w->isVisible())
                return w;
        return nullptr;
    }
};

// Every way into the picker opens it in the window (the pane maps its place into the window's
// overlay layer, which is not one of its ancestors), and the picker works there: a typed title
// and Return start a new card, which reaches state.json.
TEST_F(NowPaneX11, EveryPickerEntryOpensItInTheWindowAndATypedTitleStartsACard)
{
    launch();
    WAIT_FOR(nowView() && nowView()->isVisible(), 5000);

    // The empty day's "내 작업들에서 고르기".
    WAIT_FOR(nowView()->timeline()->slotKind() == QStringLiteral("empty"), 3000);
    click(nowView()->timeline()->pickAnchor());
    WAIT_FOR(pickerShown(), 5000);
    WAIT_FOR(picker()->field()->hasFocus(), 3000);
    xdotool({QStringLiteral("type"), QStringLiteral("first task")});
    WAIT_FOR(picker()->field()->text() == QStringLiteral("first task"), 3000) << picker()->field()->text().toStdString();
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    WAIT_FOR(delegate->store().s().now.has_value(), 3000);
    EXPECT_EQ(delegate->store().s().now->title, QStringLiteral("first task"));
    WAIT_FOR(!ui().pickOpen(), 3000);
    WAIT_FOR(!picker()->isVisible(), 3000);
    WAIT_FOR(stateFile().contains("first task"), 3000);

    // Ctrl+K.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+k")});
    WAIT_FOR(pickerShown(), 5000);
    closePicker();

    // "남은 작업들 ›" under the now item (the new card waits in the inbox).
    WAIT_FOR(nowView()->timeline()->slotKind() == QStringLiteral("rest"), 3000);
    click(nowView()->timeline()->pickAnchor());
    WAIT_FOR(pickerShown(), 5000);
    EXPECT_EQ(picker()->entries().size(), 0); // the now item's own card is listed nowhere
    closePicker();

    // The what-next link after a finish; the finish reaches the disk without waiting for a
    // debounce: the main thread sleeps (no timer runs) while the save worker writes it.
    click(nowAction(QStringLiteral("끝냈어요")));
    WAIT_FOR(!delegate->store().s().now.has_value(), 3000);
    bool onDisk = false;
    for (int i = 0; i < 500 && !onDisk; ++i) {
        const QJsonObject state = QJsonDocument::fromJson(stateFile()).object();
        onDisk = state.value(QStringLiteral("now")).toObject().isEmpty() && state.value(QStringLiteral("history")).toArray().size() == 1;
        if (!onDisk)
            QThread::msleep(10);
    }
    EXPECT_TRUE(onDisk) << "the finish waited in memory";
    WAIT_FOR(nowView()->timeline()->slotKind() == QStringLiteral("askNext"), 3000);
    click(nowView()->timeline()->pickAnchor());
    WAIT_FOR(pickerShown(), 5000);
    closePicker();
    EXPECT_TRUE(delegate->window()->isVisible());
}

// The link clicked again while the closed picker still fades out opens a picker that stays: the
// fading one takes no part in that click (neither catches it nor closes the new picker for it).
// Escape still closes the new one.
TEST_F(NowPaneX11, ALinkClickedWhileThePickerFadesOutOpensOneThatStays)
{
    launch();
    WAIT_FOR(nowView() && nowView()->isVisible(), 5000);
    WAIT_FOR(nowView()->timeline()->slotKind() == QStringLiteral("empty"), 3000);
    click(nowView()->timeline()->pickAnchor());
    WAIT_FOR(pickerShown(), 5000);
    WAIT_FOR(picker()->field()->hasFocus(), 3000);
    xdotool({QStringLiteral("type"), QStringLiteral("x")});
    WAIT_FOR(picker()->field()->text() == QStringLiteral("x"), 3000);
    // The link where it stands now that the picker is open (under the picker's shadow).
    QWidget *anchor = nowView()->timeline()->pickAnchor();
    ASSERT_TRUE(anchor);
    const QPoint at = anchor->mapToGlobal(anchor->rect().center());
    ASSERT_TRUE(testpointer::arriveAt(at, 1000));
    // Past the grace the outside-click rule gives the click that opened it.
    QTest::qWait(kit::DismissOnOutsideClick::graceMs + 100);
    // Escape; once the pane has taken the close (the picker fades out or is gone), the click,
    // well within the 0.14 s fade.
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    WAIT_FOR(!ui().pickOpen() && (!picker()->isVisible() || picker()->graphicsEffect()), 3000);
    // The link came out from under the picker beneath a still pointer, and the press is taken
    // there without a move: it is no part of the gesture that opened the picker (that press was
    // well over a double-click interval ago), the only press the kit refuses.
    ASSERT_TRUE(testpointer::click());
    // Opened again (its field starts empty) and its fade-in done.
    WAIT_FOR(picker()->field()->text().isEmpty() && pickerShown() && !picker()->graphicsEffect(), 3000);
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
    EXPECT_TRUE(pickerShown());
    xdotool({QStringLiteral("type"), QStringLiteral("abc")});
    WAIT_FOR(picker()->field()->text() == QStringLiteral("abc"), 3000);
    EXPECT_TRUE(pickerShown());
    closePicker();
}

// The check-in card's "전부 보기 →" brings the window forward with the picker open.
TEST_F(NowPaneX11, TheCheckInCardsOpenAllOpensThePicker)
{
    launch();
    WAIT_FOR(nowView() && nowView()->isVisible(), 5000);
    Store &store = delegate->store();
    store.addToInbox(QStringLiteral("보고서"));
    store.startNow(QStringLiteral("기획안"), kInboxName, QString());
    ui().setPane(Pane::works);
    delegate->showElapsed(*store.s().now, 30);
    auto *panel = dynamic_cast<now::CheckInPanel *>(delegate->notify());
    ASSERT_NE(panel, nullptr);
    WAIT_FOR(panel->visible(), 5000);
    now::CheckInModel::call(panel->model().callbacks.onSwitch, panel->model().item()); // "다른 일로"
    WAIT_FOR(panel->stage() == now::Stage::picking, 3000);
    QWidget *all = nullptr;
    WAIT_FOR((all = [&]() -> QWidget * {
                 for (QWidget *w : panel->card()->findChildren<QWidget *>())
                     if (w->accessibleName() == QStringLiteral("전부 보기 →") && w->isVisible())
                         return w;
                 return nullptr;
             }()) != nullptr,
             3000);
    QString why;
    ASSERT_TRUE(testpointer::clickOn(all, &why)) << why.toStdString();
    WAIT_FOR(ui().pane() == Pane::now, 3000);
    WAIT_FOR(pickerShown(), 5000);
    EXPECT_EQ(picker()->entries().size(), 1);
    closePicker();
}

// A long day: the pane opens with the now row in sight, and Ctrl+K opens the picker below its
// link even when the link is out of view (the slot comes up first); the picker stays open.
TEST_F(NowPaneX11, OnALongDayTheNowRowShowsAndThePickerOpensFromOutOfView)
{
    launch();
    Store &store = delegate->store();
    for (int i = 0; i < 200; ++i) {
        store.startNow(QStringLiteral("지난 일 %1").arg(i), kInboxName, QString());
        store.finishNow();
    }
    store.addToInbox(QStringLiteral("보고서"));
    store.startNow(QStringLiteral("기획안"), kInboxName, QString());
    ui().setPane(Pane::works);
    ui().setPane(Pane::now);
    WAIT_FOR(nowView() && nowView()->isVisible() && nowView()->timeline()->nowRow(), 5000);
    auto *scroll = nowView()->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    auto inSight = [&](QWidget *w) {
        if (!w || !w->isVisible())
            return false;
        const QRect r(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
        return scroll->viewport()->rect().contains(r);
    };
    WAIT_FOR(inSight(nowAction(QStringLiteral("끝냈어요"))), 3000);
    WAIT_FOR(inSight(nowView()->timeline()->nowRow()), 3000);

    // The link far below, then far above the visible part.
    for (int to : {0, 1 << 20}) {
        SCOPED_TRACE(to);
        WAIT_FOR(nowView()->timeline()->slotKind() == QStringLiteral("rest"), 3000);
        scroll->verticalScrollBar()->setValue(to == 0 ? 0 : scroll->verticalScrollBar()->maximum());
        QTest::qWait(50);
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+k")});
        WAIT_FOR(pickerShown() && !picker()->graphicsEffect(), 5000);
        QTest::qWait(300);
        ASSERT_TRUE(pickerShown()) << "the picker closed at once";
        QWidget *anchor = nowView()->timeline()->pickAnchor();
        ASSERT_TRUE(inSight(anchor));
        const QPoint below = anchor->mapTo(delegate->window(), QPoint(0, anchor->height()));
        EXPECT_GE(picker()->mapTo(delegate->window(), QPoint(0, 0)).y() + 20, below.y()) << "opened above its link";
        closePicker();
    }
}

// At the smallest window a short day keeps the now row's actions in sight, and the picker opens
// below its link (out of view at first), not over the now row.
TEST_F(NowPaneX11, AtTheMinimumSizeTheNowRowsActionsShowAndThePickerOpensBelowItsLink)
{
    launch();
    Store &store = delegate->store();
    for (int i = 0; i < 7; ++i) {
        store.startNow(QStringLiteral("지난 일 %1").arg(i), kInboxName, QString());
        store.finishNow();
    }
    store.addToInbox(QStringLiteral("보고서"));
    store.startNow(QStringLiteral("기획안"), kInboxName, QStringLiteral("메모 한 줄"));
    delegate->window()->resize(delegate->window()->minimumSize());
    WAIT_FOR(delegate->window()->size() == delegate->window()->minimumSize(), 3000);
    QTest::qWait(100);
    ui().setPane(Pane::works);
    ui().setPane(Pane::now);
    WAIT_FOR(nowView() && nowView()->isVisible() && nowView()->timeline()->nowRow(), 5000);
    auto *scroll = nowView()->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    WAIT_FOR([&] {
        QWidget *fin = nowAction(QStringLiteral("끝냈어요"));
        return fin && scroll->viewport()->rect().contains(QRect(fin->mapTo(scroll->viewport(), QPoint(0, 0)), fin->size()));
    }(), 3000);
    // The link is below the fold now: Ctrl+K brings it up and opens the picker under it.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+k")});
    WAIT_FOR(pickerShown() && !picker()->graphicsEffect(), 5000);
    QTest::qWait(300);
    ASSERT_TRUE(pickerShown());
    QWidget *anchor = nowView()->timeline()->pickAnchor();
    const QPoint below = anchor->mapTo(delegate->window(), QPoint(0, anchor->height()));
    EXPECT_GE(picker()->mapTo(delegate->window(), QPoint(0, 0)).y() + 20, below.y()) << "opened above its link";
    closePicker();
}

} // namespace
