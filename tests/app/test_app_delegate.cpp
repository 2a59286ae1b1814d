// The composition root: launch, stop, URLs, menus and keys. The hot key and capture routing
// (test_app_hotkey) and the cards' wiring (test_app_cards) have files of their own.
#include "app/DelegateFixture.h"
#include "platform/SystemEvents.h"
#include "ui/text/MemoTextView.h"
#include "support/Wait.h"

#include <QAction>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QVBoxLayout>

using namespace varno;
using Stage = CheckInPort::Stage;

namespace {

// ---- launch and stop

TEST_F(DelegateTest, FirstLaunchShowsNoWindowAndStartsTheTourLater)
{
    // Nothing is seeded, so this runs as a first start with `onboarded` unset. The tour stands in
    // for the window, which must stay hidden.
    launch();
    EXPECT_FALSE(delegate->window()->isVisible());
    EXPECT_FALSE(tour->active());
    // The scheduler moves only when told to. After 0.39 s the tour must still be off, and 0.02 s
    // more makes 0.41 s, so the two checks pin the start delay between those times without any
    // real waiting.
    scheduler.advance(0.39);
    EXPECT_FALSE(tour->active());
    scheduler.advance(0.02);
    EXPECT_TRUE(tour->active());
    EXPECT_EQ(tour->lastMode, TourPort::Mode::personal);
    EXPECT_EQ(tour->step(), TourPort::Step::welcome);
    // No window is shown here, so there is no first paint to wait for. All three services must
    // still have been started by now.
    EXPECT_EQ(control->starts, 1);
    EXPECT_EQ(team->starts, 1);
    EXPECT_TRUE(update->started);
}

// The team's network watch and the update check's set-up load plugins and libraries the first
// picture does not need: with the window on screen they wait for its first paint.
TEST_F(DelegateTest, TeamAndUpdateStartAfterTheWindowsFirstPaint)
{
    const QDateTime now = clock.currentTime();
    // The state has to be seeded before launch(), which decides from it whether to show the
    // window. The last date is the previous activity time; one minute ago keeps this an ordinary
    // return.
    seed([&](AppState &s) { onboardedWithNow(s, now.addSecs(-60), now.addSecs(-60)); });
    launch();
    ASSERT_TRUE(delegate->window()->isVisible());
    // These counts are read before the event loop has had a turn, so the window is visible but not
    // yet painted. Control does not wait for the paint and is already running.
    EXPECT_EQ(team->starts, 0);
    EXPECT_FALSE(update->started);
    EXPECT_EQ(control->starts, 1);
    // Exposure and painting come from the real event loop, not from the hand-moved scheduler, so
    // this part waits in real time, up to 5 s.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(delegate->window()));
    EXPECT_TRUE(waitFor([&] { return team->starts == 1 && update->started; }, 5000));
    // Work asked for later runs at once.
    bool ran = false;
    // No events run between this call and the check, so the callback must run inside
    // afterFirstPaint() itself once the paint has happened.
    delegate->afterFirstPaint([&] { ran = true; });
    EXPECT_TRUE(ran);
}

// A quit before the first paint starts nothing on its way out.
TEST_F(DelegateTest, QuitBeforeTheFirstPaintStartsNoTeam)
{
    const QDateTime now = clock.currentTime();
    seed([&](AppState &s) { onboardedWithNow(s, now.addSecs(-60), now.addSecs(-60)); });
    launch();
    // Terminating straight after launch() leaves no turn in which the window could paint, so the
    // start of the team is still pending at this point.
    delegate->terminate();
    // Gives a start that was left pending the time to fire. Without these turns the zero counts
    // below would hold even if the quit had cancelled nothing.
    QTest::qWait(50);
    QCoreApplication::processEvents();
    EXPECT_EQ(team->starts, 0);
    EXPECT_FALSE(update->started);
}

// An address handed over at the start reaches a team that has started.
TEST_F(DelegateTest, AddressAtTheStartFindsTheTeamStarted)
{
    const QDateTime now = clock.currentTime();
    seed([&](AppState &s) { onboardedWithNow(s, now.addSecs(-60), now.addSecs(-60)); });
    launch();
    // As no events have run since launch(), the first paint has not come yet. Opening an address
    // must therefore bring the team's start forward instead of waiting for the paint.
    delegate->openUrls({QStringLiteral("varno://join/abc")});
    EXPECT_EQ(team->starts, 1);
}

TEST_F(DelegateTest, TourStartedByOtherMeansIsLeftAlone)
{
    launch();
    // Driving the port directly does not set `lastMode`, so that field tells a start made by the
    // delegate apart from this one.
    tour->setActive(true);
    tour->setStep(TourPort::Step::invite);
    // One second is well past the start delay of about 0.4 s. The delayed start must find the tour
    // active and leave both its mode and its step alone.
    scheduler.advance(1);
    EXPECT_FALSE(tour->lastMode.has_value());
    EXPECT_EQ(tour->step(), TourPort::Step::invite);
}

TEST_F(DelegateTest, SignoutSkipsTeamStartOnly)
{
    // The argument list begins with the program name, as argv does, and the switch follows it.
    // Control has to start even though the team does not.
    launch({QStringLiteral("varno"), QStringLiteral("--signout")});
    EXPECT_EQ(team->starts, 0);
    EXPECT_EQ(control->starts, 1);
}

TEST_F(DelegateTest, OnboardedLaunchShowsWindowAndResumesAgainstThePreviousRun)
{
    const QDateTime now = clock.currentTime();
    // The second date is the previous run's last activity, five hours (18000 s) before the test
    // clock's time. That gap is what brings up the resume prompt.
    seed([&](AppState &s) { onboardedWithNow(s, now.addSecs(-20000), now.addSecs(-5 * 3600)); });
    launch();
    EXPECT_TRUE(delegate->window()->isVisible());
    ASSERT_EQ(resume->shown, 1);
    // The prompt must carry the seeded time. If launch stamped the new activity time first, the
    // gap would shrink to nothing and the previous run's time would be lost.
    EXPECT_EQ(resume->prompt->lastActive, now.addSecs(-5 * 3600));
    EXPECT_EQ(resume->prompt->title, QStringLiteral("보고서 쓰기"));
    EXPECT_EQ(resume->prompt->folder, QStringLiteral("일"));
    EXPECT_EQ(resume->prompt->context, QStringLiteral("메모"));
    // The launch stamped a new activity time after evaluating.
    EXPECT_EQ(store().lastActiveAt(), now);
}

TEST_F(DelegateTest, PrebuildsTheCapturePanelHalfASecondAfterLaunch)
{
    launch();
    EXPECT_FALSE(capture->hasPanel());
    // The panel is built on the same hand-moved scheduler as the tour, so it must be absent right
    // after launch and present once 0.5 s have been played.
    scheduler.advance(0.5);
    EXPECT_TRUE(capture->hasPanel());
}

TEST_F(DelegateTest, StopSequenceWritesStateAndClosesTheSocket)
{
    const QDateTime old = clock.currentTime().addDays(-3);
    // The saved date starts three days in the past, so a state file that was never rewritten
    // cannot pass the check at the end.
    seed([&](AppState &s) {
        s.onboarded = true;
        s.lastActiveAt = old;
    });
    launch();
    // Launch stamps the activity time as well. Moving the clock 10 s on makes the stop's own stamp
    // differ from it, so the final check proves that terminate() wrote a new one.
    clock.advanceSecs(10);
    delegate->terminate();
    EXPECT_EQ(control->stops, 1);
    EXPECT_EQ(team->stops, 1); // away presence and the sync snapshot before the last save
    // Reads the file back instead of asking the store, because the point is that the state has
    // reached the disk by the time terminate() returns.
    QFile f(dir.filePath(QStringLiteral("state.json")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(f.readAll()).object();
    EXPECT_EQ(QDateTime::fromString(json.value(QStringLiteral("lastActiveAt")).toString(), Qt::ISODate),
              clock.currentTime());
}

TEST_F(DelegateTest, LeavingOnlyARemoteTeamCallsTheBackend)
{
    launch();
    Team local;
    local.id = QUuid::createUuid();
    Team remote;
    remote.id = QUuid::createUuid();
    remote.remote = true;
    store().onLeaveTeam(local);
    store().onLeaveTeam(remote);
    // Lets a call that was put off to a later turn arrive before the list is compared, both the
    // one expected for the remote team and one wrongly made for the local team.
    QCoreApplication::processEvents();
    EXPECT_EQ(team->left, QList<QUuid>{remote.id});
}

// ---- URLs and reopen

TEST_F(DelegateTest, OnlyTheFirstVarnoUrlIsHandled)
{
    launch();
    delegate->openUrls({QStringLiteral("https://example.invalid/x"), QStringLiteral("VARNO://j/ABC"),
                        QStringLiteral("varno://auth-callback#access_token=t"), QStringLiteral("varno://j/second")});
    ASSERT_EQ(team->handled.size(), 1);
    EXPECT_EQ(team->handled.first().host(), QStringLiteral("auth-callback"));
    EXPECT_TRUE(tour->invites.isEmpty());

    // An invite reaches the tour as the full text it came in, with the slash after the code and
    // the query kept.
    delegate->openUrls({QStringLiteral("varno://j/CODE/?t=team&by=me")});
    EXPECT_EQ(tour->invites, QStringList{QStringLiteral("varno://j/CODE/?t=team&by=me")});

    delegate->openUrls({QStringLiteral("mailto:x@example.invalid")});
    // The count was 1 after the first call, so exactly one of the two later calls reached the
    // team.
    EXPECT_EQ(team->handled.size(), 2);
}

TEST_F(DelegateTest, ReopenIsIgnoredOnlyWhileTheFirstRunTourOwnsTheDesktop)
{
    launch();
    tour->setActive(true);
    // At the keys step the tour runs without the window, so a reopen must not bring the window up
    // over it.
    tour->setStep(TourPort::Step::keys);
    delegate->reopen();
    EXPECT_FALSE(delegate->window()->isVisible());
    // The tour is still active here; only its step has changed. The rule depends on the step, not
    // just on whether a tour is running.
    tour->setStep(TourPort::Step::appTips);
    delegate->reopen();
    EXPECT_TRUE(delegate->window()->isVisible());
}

TEST_F(DelegateTest, ClosingTheWindowHidesItAndEndsTheTourAtItsLastStep)
{
    seed([](AppState &s) { s.onboarded = true; });
    launch();
    tour->setActive(true);
    tour->setStep(TourPort::Step::keys);
    // Closing only hides the window, and in the middle of the tour it must not count as finishing
    // it.
    delegate->window()->close();
    EXPECT_FALSE(delegate->window()->isVisible());
    EXPECT_EQ(tour->completed, 0);
    delegate->showWindow();
    // At this step the tour's tips belong to the window, so closing the window also completes the
    // tour. The window object has to survive both closes, since showWindow() brings it back.
    tour->setStep(TourPort::Step::appTips);
    delegate->window()->close();
    EXPECT_EQ(tour->completed, 1);
    EXPECT_NE(delegate->window(), nullptr);
}

TEST_F(DelegateTest, WindowStartsAtDefaultSizeAndKeepsItsMinimum)
{
    launch();
    EXPECT_EQ(delegate->window()->size(), QSize(940, 706));
    EXPECT_EQ(delegate->window()->minimumSize(), QSize(760, 560));
    EXPECT_EQ(delegate->window()->windowTitle(), QStringLiteral("varno"));
}

// ---- menus

TEST_F(DelegateTest, MenuTitlesAndShortcuts)
{
    launch();
    // Each row gives an action's lookup name, its visible title and its shortcut. An empty
    // shortcut is checked too: that action must have none.
    const struct {
        const char *name;
        const char16_t *title;
        const char *keys;
    } rows[] = {
        {"menuCheckUpdates", u"업데이트 확인…", ""},
        {"menuSettings", u"설정…", "Ctrl+,"},
        {"menuHide", u"varno 가리기", "Ctrl+H"},
        {"menuQuit", u"varno 종료", "Ctrl+Q"},
        {"menuCapture", u"담아두기", "Ctrl+N"},
        {"menuPick", u"할 일 고르기", "Ctrl+K"},
        {"menuFinish", u"지금 하는 일 끝내기", "Ctrl+Return"},
        {"menuClose", u"창 닫기", "Ctrl+W"},
        {"menuRedo", u"실행 복귀", "Ctrl+Shift+Z"},
        {"menuFormat.check", u"확인 목록", "Ctrl+Shift+9"},
        {"menuFormat.h2", u"제목 2", "Ctrl+Alt+2"},
        {"menuGo.now", u"지금 하는 일", "Ctrl+1"},
        {"menuGo.teamhome", u"팀 작업들", "Ctrl+5"},
        {"menuSidebar", u"사이드바 접기 / 펼치기", "Ctrl+\\"},
        {"menuShortcuts", u"단축키", "Ctrl+/"},
        {"menuSearch", u"끝난 일 검색", "Ctrl+F"},
        {"menuMinimize", u"최소화", "Ctrl+M"},
        {"menuShow", u"varno 열기", ""},
    };
    for (const auto &r : rows) {
        QAction *a = delegate->action(QString::fromLatin1(r.name));
        // The assertion stops the test before a missing action is dereferenced, and the streamed
        // name tells which row failed.
        ASSERT_NE(a, nullptr) << r.name;
        EXPECT_EQ(a->text(), QString::fromUtf16(r.title)) << r.name;
        // The portable form of a shortcut does not vary with the platform or the language, so the
        // table can hold fixed strings.
        EXPECT_EQ(a->shortcut().toString(QKeySequence::PortableText), QString::fromLatin1(r.keys)) << r.name;
    }
    QStringList tops;
    for (QAction *a : delegate->menuBar()->actions())
        tops.append(a->text());
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(tops, (QStringList{QStringLiteral("varno"), QStringLiteral("파일"), QStringLiteral("편집"),
                                 QStringLiteral("이동"), QStringLiteral("윈도우")}));
}

TEST_F(DelegateTest, PaneCommandsDoNothingBeforeOnboarding)
{
    launch();
    // The commands are called directly, past the enabled state of their menu items, so each one
    // has to check for onboarding itself. None may change the pane or the sidebar, or bring up the
    // window.
    delegate->menuGo(QStringLiteral("works"));
    delegate->menuSearch();
    delegate->menuSettings();
    delegate->menuShortcuts();
    delegate->menuSidebar();
    delegate->menuPick();
    EXPECT_EQ(ui().pane(), Pane::now);
    EXPECT_FALSE(ui().sidebarCollapsed());
    EXPECT_FALSE(delegate->window()->isVisible());
}

TEST_F(DelegateTest, GoCommandsAndTeamPanes)
{
    seed([](AppState &s) { s.onboarded = true; });
    launch();
    // Refreshes the enabled states by hand. With no team in the state the team pane's item is off,
    // while a personal pane stays reachable.
    delegate->validateMenus();
    EXPECT_FALSE(delegate->action(QStringLiteral("menuGo.team"))->isEnabled());
    EXPECT_TRUE(delegate->action(QStringLiteral("menuGo.works"))->isEnabled());
    // The direct call gets round the disabled item, so menuGo() must refuse a team pane on its
    // own. An unknown name is ignored in the same way.
    delegate->menuGo(QStringLiteral("team"));
    EXPECT_EQ(ui().pane(), Pane::now);
    delegate->menuGo(QStringLiteral("bogus"));
    EXPECT_EQ(ui().pane(), Pane::now);
    delegate->menuSearch();
    EXPECT_EQ(ui().pane(), Pane::archive);
    delegate->menuSettings();
    EXPECT_EQ(ui().pane(), Pane::account);

    Team t;
    t.id = QUuid::createUuid();
    t.name = QStringLiteral("팀");
    edit([&](AppState &s) {
        s.teamEnabled = true;
        s.teams = {t};
    });
    // validateMenus() is not called again after the edit: the item has to follow the change of
    // state by itself. It must be enabled for the trigger below to have an effect.
    EXPECT_TRUE(delegate->action(QStringLiteral("menuGo.teamhome"))->isEnabled());
    delegate->action(QStringLiteral("menuGo.teamhome"))->trigger();
    EXPECT_EQ(ui().pane(), Pane::teamhome);
}

TEST_F(DelegateTest, PickOpensThePickerOnTheNextTurn)
{
    seed([](AppState &s) { s.onboarded = true; });
    launch();
    // Starts from another pane with the detail open, so that both the switch to the now pane and
    // the closing of the detail can be seen.
    ui().go(Pane::works);
    ui().setNowDetail(true);
    delegate->menuPick();
    EXPECT_EQ(ui().pane(), Pane::now);
    EXPECT_FALSE(ui().nowDetail());
    // The pane changes at once, but the picker must not open until the event loop has turned.
    EXPECT_FALSE(ui().pickOpen());
    QCoreApplication::processEvents();
    EXPECT_TRUE(ui().pickOpen());
}

// A finish pressed outside the window (the tray's popover takes a snapshot and finishes) is
// the window's undo step: Ctrl+Z there takes it back, unless a text field has the keyboard.
TEST_F(DelegateTest, UndoInTheWindowTakesBackAFinishMadeElsewhere)
{
    const QDateTime now = clock.currentTime();
    seed([&](AppState &s) { onboardedWithNow(s, now.addSecs(-60), now); });
    launch();
    auto *field = new QLineEdit(delegate->window()->centralWidget());
    field->show();
    ASSERT_TRUE(focusMainWindow());

    // The snapshot has to come before the finish, because it holds the state that undo puts back.
    // Taken afterwards, it would already lack the current task.
    store().takeUndoSnapshot();
    store().finishNow();
    ASSERT_FALSE(store().s().now);
    field->setFocus();
    delegate->action(QStringLiteral("menuUndo"))->trigger();
    EXPECT_FALSE(store().s().now); // the field's own step, not the finish

    // With no text field focused, the same menu item falls through to the store's snapshot.
    field->clearFocus();
    delegate->action(QStringLiteral("menuUndo"))->trigger();
    ASSERT_TRUE(store().s().now);
    // The snapshot was used up by the undo before this one. A second undo must not swap the
    // finished state back in.
    delegate->action(QStringLiteral("menuUndo"))->trigger(); // one level only
    EXPECT_TRUE(store().s().now);
}

TEST_F(DelegateTest, FinishFromTheMenu)
{
    const QDateTime now = clock.currentTime();
    seed([&](AppState &s) { onboardedWithNow(s, now.addSecs(-60), now); });
    launch();
    int hookCalls = 0;
    // The hook stands for the finish that the now pane carries out itself. Here it only counts its
    // calls, which shows which of the two routes menuFinish() took.
    ui().finishHook = [&] { ++hookCalls; };
    ui().go(Pane::works);
    // Kept so the check below can show that menuFinish() took a new snapshot of its own: the token
    // must have grown.
    const qint64 token = store().undoToken();
    delegate->menuFinish();
    // Another pane: finished at once, undoable.
    EXPECT_EQ(hookCalls, 0);
    EXPECT_FALSE(store().s().now);
    EXPECT_TRUE(store().hasUndoSnapshot());
    EXPECT_GT(store().undoToken(), token);
    store().undoLast();
    ASSERT_TRUE(store().s().now);

    // The now pane in the key main window: the pane's own animated finish.
    ui().go(Pane::now);
    // The pane's own finish is used only when the window has the focus as well, so being on the
    // now pane is not enough.
    ASSERT_TRUE(focusMainWindow());
    delegate->menuFinish();
    EXPECT_EQ(hookCalls, 1);
    // The task is still there because the test's hook finishes nothing. menuFinish() must leave
    // the finish to the hook and not also do it itself.
    EXPECT_TRUE(store().s().now);

    // Disabled while capture is open.
    capture->showInApp();
    delegate->validateMenus();
    EXPECT_FALSE(delegate->action(QStringLiteral("menuFinish"))->isEnabled());
    capture->hide();
    // The overlay in the window and the floating panel are separate ways of showing capture, and
    // either one must disable the finish. After both are hidden the item has to come back.
    capture->show();
    delegate->validateMenus();
    EXPECT_FALSE(delegate->action(QStringLiteral("menuFinish"))->isEnabled());
    capture->hide();
    delegate->validateMenus();
    EXPECT_TRUE(delegate->action(QStringLiteral("menuFinish"))->isEnabled());
}

TEST_F(DelegateTest, CaptureCommandIsDisabledWhileTypingInTheMainWindow)
{
    seed([](AppState &s) { s.onboarded = true; });
    launch();
    auto *field = new QLineEdit(delegate->window()->centralWidget());
    field->show();
    ASSERT_TRUE(focusMainWindow());
    QWidget *plain = delegate->window()->centralWidget();
    plain->setFocusPolicy(Qt::StrongFocus);
    // Moves the focus to a widget that takes no text, so the item is first seen enabled. The two
    // checks then differ only in where the focus is.
    plain->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(delegate->action(QStringLiteral("menuCapture"))->isEnabled());
    field->setFocus();
    // The menu state follows the focus change once events have run; the test does not ask for a
    // refresh.
    QCoreApplication::processEvents();
    EXPECT_FALSE(delegate->action(QStringLiteral("menuCapture"))->isEnabled());
    EXPECT_FALSE(delegate->action(QStringLiteral("menuFormat.h1"))->isEnabled()); // no memo editor
}

TEST_F(DelegateTest, CheckUpdatesClearsTheOfflineFlag)
{
    launch();
    update->failed = true;
    delegate->menuCheckUpdates();
    EXPECT_FALSE(update->failed);
}

// ---- key monitor

namespace {
// Escape typed at `w`; what it closes closes after the key, on the next turn.
void escape(QWidget *w)
{
    QTest::keyClick(w, Qt::Key_Escape);
    // A failed assertion in a helper returns from the helper only, so the test that called it
    // carries on with its own checks.
    ASSERT_TRUE(testwait::pastTimers(0));
}
} // namespace

TEST_F(DelegateTest, EscapeClosesWorksPopoversFirstThenPanels)
{
    seed([](AppState &s) { s.onboarded = true; });
    launch();
    ASSERT_TRUE(focusMainWindow());
    QWidget *content = delegate->window()->centralWidget();
    content->setFocusPolicy(Qt::StrongFocus);
    content->setFocus();
    // Three layers are open at once. The first Escape takes both works popovers and leaves the
    // detail, which goes with the second one, so a single press never clears everything.
    ui().setWorksMenu(true);
    ui().setWorksMenuAsk(true);
    ui().setNowDetail(true);
    escape(content);
    EXPECT_FALSE(ui().worksMenu());
    EXPECT_FALSE(ui().worksMenuAsk());
    EXPECT_TRUE(ui().nowDetail());
    escape(content);
    EXPECT_FALSE(ui().nowDetail());
}

TEST_F(DelegateTest, EscapeInATitleFieldOrUnderATeamFlowKeepsThePanels)
{
    seed([](AppState &s) { s.onboarded = true; });
    launch();
    auto *field = new QLineEdit(delegate->window()->centralWidget());
    field->show();
    ASSERT_TRUE(focusMainWindow());
    field->setFocus();
    ui().setNowDetail(true);
    // In a single-line field Escape must not reach the panels behind it, so the detail stays open
    // for the next part.
    escape(field);
    EXPECT_TRUE(ui().nowDetail());

    QWidget *content = delegate->window()->centralWidget();
    content->setFocusPolicy(Qt::StrongFocus);
    content->setFocus();
    // The team flow's overlay owns the Escape that closes it (this bare window has none): the
    // window's rule leaves the flow and the panels behind it.
    ui().setTeamFlow(TeamFlow::of(TeamFlow::Kind::create));
    escape(content);
    EXPECT_TRUE(ui().teamFlow());
    EXPECT_TRUE(ui().nowDetail());
    // The focus is unchanged from the press before, so the flow alone was holding the panels back.
    // With it gone, one Escape closes the detail and the profile menu together.
    ui().setTeamFlow(std::nullopt);
    ui().setProfileMenu(true);
    escape(content);
    EXPECT_FALSE(ui().nowDetail());
    EXPECT_FALSE(ui().profileMenu());
}

TEST_F(DelegateTest, CtrlBackslashTogglesTheSidebarOnlyWhenOnboardedAndExact)
{
    seed([](AppState &s) { s.onboarded = true; });
    launch();
    ASSERT_TRUE(focusMainWindow());
    QWidget *content = delegate->window()->centralWidget();
    content->setFocusPolicy(Qt::StrongFocus);
    content->setFocus();
    // The sidebar goes from open to collapsed, stays collapsed when Alt is held too, and opens
    // again on the last press. Only an exact Ctrl+Backslash counts.
    QTest::keyClick(content, Qt::Key_Backslash, Qt::ControlModifier);
    EXPECT_TRUE(ui().sidebarCollapsed());
    QTest::keyClick(content, Qt::Key_Backslash, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(ui().sidebarCollapsed());
    QTest::keyClick(content, Qt::Key_Backslash, Qt::ControlModifier);
    EXPECT_FALSE(ui().sidebarCollapsed());
}

// ---- about

TEST_F(DelegateTest, AboutItemShowsNameAndVersion)
{
    seed([](AppState &s) { s.onboarded = true; });
    launch();
    delegate->action(QStringLiteral("menuAbout"))->trigger();
    delegate->action(QStringLiteral("menuAbout"))->trigger(); // the same panel, not a second one
    // Looks the boxes up by object name, so a second panel opened by the repeated trigger would
    // make the count 2.
    const QList<QMessageBox *> boxes = visibleBoxes(QStringLiteral("aboutVarno"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.first()->windowTitle(), QStringLiteral("varno 정보"));
    EXPECT_TRUE(boxes.first()->text().contains(QStringLiteral("varno")));
    EXPECT_TRUE(boxes.first()->informativeText().contains(QStringLiteral(VARNO_VERSION)));
    boxes.first()->close();
}

TEST_F(DelegateTest, FormatMenuActsOnTheFocusedMemoEditorAndEscapeLeavesIt)
{
    seed([](AppState &s) { s.onboarded = true; });
    launch();
    auto *memo = new text::MemoTextView(delegate->window()->centralWidget());
    memo->setPlainText(QStringLiteral("첫 줄"));
    memo->resize(300, 100);
    memo->show();
    ASSERT_TRUE(focusMainWindow());
    memo->setFocus();
    QCoreApplication::processEvents();
    QAction *h2 = delegate->action(QStringLiteral("menuFormat.h2"));
    ASSERT_TRUE(h2->isEnabled());
    const QString before = memo->toPlainText();
    h2->trigger();
    // A heading is kept as characters in the memo's plain text, so comparing that text is enough
    // to see the format applied and taken off again.
    EXPECT_NE(memo->toPlainText(), before);
    h2->trigger(); // a second-level heading turns back into plain text
    EXPECT_EQ(memo->toPlainText(), before);

    // Escape in a memo editor closes the panels (unlike a title field).
    ui().setNowDetail(true);
    escape(memo);
    EXPECT_FALSE(ui().nowDetail());
}

TEST_F(DelegateTest, EditMenuUndoTakesAMemoEditAndItsRenumberingTogether)
{
    seed([](AppState &s) { s.onboarded = true; });
    launch();
    auto *memo = new text::MemoTextView(delegate->window()->centralWidget());
    // Two numbered items, so that inserting one between them forces the second to be renumbered.
    memo->setPlainText(QStringLiteral("1. a\n2. b"));
    memo->resize(300, 100);
    memo->show();
    ASSERT_TRUE(focusMainWindow());
    memo->setFocus();
    QTextCursor c = memo->textCursor();
    // "1. a" is four characters long, so position 4 is the end of the first line, just before the
    // line break.
    c.setPosition(4);
    memo->setTextCursor(c);
    // Return continues the list with "2. " and turns the old second item into 3. The typed x then
    // lands in the new item.
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, QStringLiteral("x"));
    ASSERT_EQ(memo->toPlainText(), QStringLiteral("1. a\n2. x\n3. b"));

    // A single undo has to take back the new line, the typed x and the renumbering. Were they
    // separate steps, the list could be left with a wrong number. The redo below restores all of
    // it in one step too.
    delegate->action(QStringLiteral("menuUndo"))->trigger();
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("1. a\n2. b"));
    delegate->action(QStringLiteral("menuRedo"))->trigger();
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("1. a\n2. x\n3. b"));
}

} // namespace
