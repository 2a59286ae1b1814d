// The composition root: launch, stop, URLs, menus, keys, capture routing and
// the wiring of the check-in, resume and update cards.
#include "app/DelegateFixture.h"
#include "platform/CaptureKey.h"
#include "platform/PlatformWords.h"
#include "platform/SystemEvents.h"

#include <QAction>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QVBoxLayout>

using namespace varno;
using Stage = CheckInPort::Stage;

namespace {

void onboardedWithNow(AppState &s, const QDateTime &at, const QDateTime &lastActive)
{
    s.onboarded = true;
    NowItem n;
    n.title = QStringLiteral("보고서 쓰기");
    n.folder = QStringLiteral("일");
    n.context = QStringLiteral("메모");
    n.at = at;
    s.now = n;
    s.lastActiveAt = lastActive;
}

Card card(const QString &text)
{
    Card c;
    c.id = QUuid::createUuid();
    c.text = text;
    c.createdAt = Clock::now();
    return c;
}

// ---- launch and stop

TEST_F(DelegateTest, FirstLaunchShowsNoWindowAndStartsTheTourLater)
{
    launch();
    EXPECT_FALSE(delegate->window()->isVisible());
    EXPECT_FALSE(tour->active());
    scheduler.advance(0.39);
    EXPECT_FALSE(tour->active());
    scheduler.advance(0.02);
    EXPECT_TRUE(tour->active());
    EXPECT_EQ(tour->lastMode, TourPort::Mode::personal);
    EXPECT_EQ(tour->step(), TourPort::Step::welcome);
    EXPECT_EQ(control->starts, 1);
    EXPECT_EQ(team->starts, 1);
    EXPECT_TRUE(update->started);
}

TEST_F(DelegateTest, TourStartedByOtherMeansIsLeftAlone)
{
    launch();
    tour->setActive(true);
    tour->setStep(TourPort::Step::invite);
    scheduler.advance(1);
    EXPECT_FALSE(tour->lastMode.has_value());
    EXPECT_EQ(tour->step(), TourPort::Step::invite);
}

TEST_F(DelegateTest, SignoutSkipsTeamStartOnly)
{
    launch({QStringLiteral("varno"), QStringLiteral("--signout")});
    EXPECT_EQ(team->starts, 0);
    EXPECT_EQ(control->starts, 1);
}

TEST_F(DelegateTest, OnboardedLaunchShowsWindowAndResumesAgainstThePreviousRun)
{
    const QDateTime now = clock.currentTime();
    seed([&](AppState &s) { onboardedWithNow(s, now.addSecs(-20000), now.addSecs(-5 * 3600)); });
    launch();
    EXPECT_TRUE(delegate->window()->isVisible());
    ASSERT_EQ(resume->shown, 1);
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
    scheduler.advance(0.5);
    EXPECT_TRUE(capture->hasPanel());
}

TEST_F(DelegateTest, StopSequenceWritesStateAndClosesTheSocket)
{
    const QDateTime old = clock.currentTime().addDays(-3);
    seed([&](AppState &s) {
        s.onboarded = true;
        s.lastActiveAt = old;
    });
    launch();
    clock.advanceSecs(10);
    delegate->terminate();
    EXPECT_EQ(control->stops, 1);
    EXPECT_EQ(team->stops, 1); // away presence and the sync snapshot before the last save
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

    delegate->openUrls({QStringLiteral("varno://j/CODE/?t=team&by=me")});
    EXPECT_EQ(tour->invites, QStringList{QStringLiteral("varno://j/CODE/?t=team&by=me")});

    delegate->openUrls({QStringLiteral("mailto:x@example.invalid")});
    EXPECT_EQ(team->handled.size(), 2);
}

TEST_F(DelegateTest, ReopenIsIgnoredOnlyWhileTheFirstRunTourOwnsTheDesktop)
{
    launch();
    tour->setActive(true);
    tour->setStep(TourPort::Step::keys);
    delegate->reopen();
    EXPECT_FALSE(delegate->window()->isVisible());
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
    delegate->window()->close();
    EXPECT_FALSE(delegate->window()->isVisible());
    EXPECT_EQ(tour->completed, 0);
    delegate->showWindow();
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
        ASSERT_NE(a, nullptr) << r.name;
        EXPECT_EQ(a->text(), QString::fromUtf16(r.title)) << r.name;
        EXPECT_EQ(a->shortcut().toString(QKeySequence::PortableText), QString::fromLatin1(r.keys)) << r.name;
    }
    QStringList tops;
    for (QAction *a : delegate->menuBar()->actions())
        tops.append(a->text());
    EXPECT_EQ(tops, (QStringList{QStringLiteral("varno"), QStringLiteral("파일"), QStringLiteral("편집"),
                                 QStringLiteral("이동"), QStringLiteral("윈도우")}));
}

TEST_F(DelegateTest, PaneCommandsDoNothingBeforeOnboarding)
{
    launch();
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
    delegate->validateMenus();
    EXPECT_FALSE(delegate->action(QStringLiteral("menuGo.team"))->isEnabled());
    EXPECT_TRUE(delegate->action(QStringLiteral("menuGo.works"))->isEnabled());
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
    EXPECT_TRUE(delegate->action(QStringLiteral("menuGo.teamhome"))->isEnabled());
    delegate->action(QStringLiteral("menuGo.teamhome"))->trigger();
    EXPECT_EQ(ui().pane(), Pane::teamhome);
}

TEST_F(DelegateTest, PickOpensThePickerOnTheNextTurn)
{
    seed([](AppState &s) { s.onboarded = true; });
    launch();
    ui().go(Pane::works);
    ui().setNowDetail(true);
    delegate->menuPick();
    EXPECT_EQ(ui().pane(), Pane::now);
    EXPECT_FALSE(ui().nowDetail());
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

    store().takeUndoSnapshot();
    store().finishNow();
    ASSERT_FALSE(store().s().now);
    field->setFocus();
    delegate->action(QStringLiteral("menuUndo"))->trigger();
    EXPECT_FALSE(store().s().now); // the field's own step, not the finish

    field->clearFocus();
    delegate->action(QStringLiteral("menuUndo"))->trigger();
    ASSERT_TRUE(store().s().now);
    delegate->action(QStringLiteral("menuUndo"))->trigger(); // one level only
    EXPECT_TRUE(store().s().now);
}

TEST_F(DelegateTest, FinishFromTheMenu)
{
    const QDateTime now = clock.currentTime();
    seed([&](AppState &s) { onboardedWithNow(s, now.addSecs(-60), now); });
    launch();
    int hookCalls = 0;
    ui().finishHook = [&] { ++hookCalls; };
    ui().go(Pane::works);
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
    ASSERT_TRUE(focusMainWindow());
    delegate->menuFinish();
    EXPECT_EQ(hookCalls, 1);
    EXPECT_TRUE(store().s().now);

    // Disabled while capture is open.
    capture->showInApp();
    delegate->validateMenus();
    EXPECT_FALSE(delegate->action(QStringLiteral("menuFinish"))->isEnabled());
    capture->hide();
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
    plain->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(delegate->action(QStringLiteral("menuCapture"))->isEnabled());
    field->setFocus();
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

TEST_F(DelegateTest, EscapeClosesWorksPopoversFirstThenPanels)
{
    seed([](AppState &s) { s.onboarded = true; });
    launch();
    ASSERT_TRUE(focusMainWindow());
    QWidget *content = delegate->window()->centralWidget();
    content->setFocusPolicy(Qt::StrongFocus);
    content->setFocus();
    ui().setWorksMenu(true);
    ui().setWorksMenuAsk(true);
    ui().setNowDetail(true);
    QTest::keyClick(content, Qt::Key_Escape);
    EXPECT_FALSE(ui().worksMenu());
    EXPECT_FALSE(ui().worksMenuAsk());
    EXPECT_TRUE(ui().nowDetail());
    QTest::keyClick(content, Qt::Key_Escape);
    EXPECT_FALSE(ui().nowDetail());
}

TEST_F(DelegateTest, EscapeInATitleFieldKeepsPanelsAndUnderATeamOverlayClosesOnlyIt)
{
    seed([](AppState &s) { s.onboarded = true; });
    launch();
    auto *field = new QLineEdit(delegate->window()->centralWidget());
    field->show();
    ASSERT_TRUE(focusMainWindow());
    field->setFocus();
    ui().setNowDetail(true);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(ui().nowDetail());

    QWidget *content = delegate->window()->centralWidget();
    content->setFocusPolicy(Qt::StrongFocus);
    content->setFocus();
    ui().setTeamFlow(TeamFlow::of(TeamFlow::Kind::create));
    QTest::keyClick(content, Qt::Key_Escape);
    // The overlay closes on its own; the panels behind it stay.
    EXPECT_FALSE(ui().teamFlow());
    EXPECT_TRUE(ui().nowDetail());
    ui().setProfileMenu(true);
    QTest::keyClick(content, Qt::Key_Escape);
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
    QTest::keyClick(content, Qt::Key_Backslash, Qt::ControlModifier);
    EXPECT_TRUE(ui().sidebarCollapsed());
    QTest::keyClick(content, Qt::Key_Backslash, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(ui().sidebarCollapsed());
    QTest::keyClick(content, Qt::Key_Backslash, Qt::ControlModifier);
    EXPECT_FALSE(ui().sidebarCollapsed());
}

// ---- hot key and capture routing

TEST(HotKeyArbitration, DecisionTable)
{
    using platform::RunningCopy;
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1000000);
    const struct {
        const char *name;
        bool selfActive;
        QDateTime self;
        QList<RunningCopy> others;
        bool answers;
    } cases[] = {
        {"alone", false, t0, {}, true},
        {"in front", true, t0.addSecs(50), {{1, t0, false}}, true},
        {"another copy in front", false, t0, {{1, t0.addSecs(9), true}}, false},
        {"oldest answers", false, t0, {{1, t0.addSecs(9), false}}, true},
        {"younger stays silent", false, t0.addSecs(10), {{1, t0, false}}, false},
        {"same launch time answers", false, t0, {{1, t0, false}}, true},
        {"others without dates", false, t0, {{1, QDateTime(), false}}, true},
        {"own date unknown", false, QDateTime(), {{1, t0, false}}, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decideAnswersHotKey(c.selfActive, c.self, c.others), c.answers) << c.name;
}

QList<QMessageBox *> visibleBoxes(const QString &name)
{
    QList<QMessageBox *> out;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->objectName() == name && box->isVisible())
            out.append(box);
    }
    return out;
}

// What the delegate remembers between launches, in the fixture's folder.
bool toldHeldKey(const QTemporaryDir &dir, bool forget = false)
{
    QSettings s(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    if (forget)
        s.remove(QStringLiteral("hotKeyHeldTold"));
    return s.contains(QStringLiteral("hotKeyHeldTold"));
}

TEST(HeldKeyNotice, ToldOnceNeverAtACaptureLaunchNorOverACapture)
{
    const struct {
        bool held, toldBefore, captureLaunch, captureOpen, tell;
    } cases[] = {
        {true, false, false, false, true},
        {true, true, false, false, false},  // remembered from an earlier launch
        {true, false, true, false, false},  // started by `varno --capture`: the capture comes first
        {true, false, false, true, false},  // a capture is open: it would sit over it
        {false, false, false, false, false}, // our key works
    };
    for (const auto &c : cases)
        EXPECT_EQ(tellHeldKeyNow(c.held, c.toldBefore, c.captureLaunch, c.captureOpen), c.tell)
            << c.held << c.toldBefore << c.captureLaunch << c.captureOpen;
}

// The conflict is told on the main window, without blocking it, and only once however often
// the window comes back and however often the app starts; it waits for a window shown later,
// never sits over a capture, and the places that name the key name the one that works.
TEST_F(DelegateTest, AltSpaceIsGrabbedAndAConflictIsToldOnce)
{
    for (const bool onboardedAtLaunch : {true, false}) {
        toldHeldKey(dir, true); // a user who was never told
        delegate.reset();
        hotKeys.grabbed.clear();
        hotKeys.answer = platform::HotKeyBackend::Grab::Conflict;
        seed([&](AppState &s) { s.onboarded = onboardedAtLaunch; });
        create();
        tour->present = !onboardedAtLaunch; // a first run shows the tour, not the window
        delegate->launch();
        ASSERT_EQ(hotKeys.grabbed.size(), 1);
        EXPECT_EQ(hotKeys.grabbed.first().second, 0x20u);
        EXPECT_EQ(delegate->hotKey()->status(), HotKey::Status::conflict);
        EXPECT_TRUE(platform::hotKeyHeld());
        EXPECT_EQ(platform::words::captureHelp(), QStringLiteral("담아두기 (Ctrl+N)"));
        if (!onboardedAtLaunch) {
            EXPECT_FALSE(delegate->window()->isVisible());
            EXPECT_TRUE(visibleBoxes(QStringLiteral("hotKeyConflict")).isEmpty());
            delegate->showWindow();
        }
        const QList<QMessageBox *> boxes = visibleBoxes(QStringLiteral("hotKeyConflict"));
        ASSERT_EQ(boxes.size(), 1) << onboardedAtLaunch;
        EXPECT_EQ(boxes.first()->parentWidget(), delegate->window());
        EXPECT_EQ(boxes.first()->windowModality(), Qt::NonModal);
        EXPECT_TRUE(boxes.first()->text().contains(QStringLiteral("Alt+Space")));
        boxes.first()->close();

        delegate->window()->hide();
        delegate->showWindow();
        QCoreApplication::processEvents();
        EXPECT_TRUE(visibleBoxes(QStringLiteral("hotKeyConflict")).isEmpty()) << onboardedAtLaunch;
    }

    // The next launch remembers it was told.
    delegate.reset();
    seed([](AppState &s) { s.onboarded = true; });
    create();
    delegate->launch();
    QCoreApplication::processEvents();
    EXPECT_TRUE(visibleBoxes(QStringLiteral("hotKeyConflict")).isEmpty());

    // Never told at a launch that came to capture, nor over an open capture.
    toldHeldKey(dir, true);
    delegate.reset();
    create({QStringLiteral("--capture")});
    delegate->launch();
    delegate->toggleCapture();
    QCoreApplication::processEvents();
    EXPECT_TRUE(visibleBoxes(QStringLiteral("hotKeyConflict")).isEmpty());
    // The next ordinary launch tells it.
    delegate.reset();
    create();
    delegate->launch();
    EXPECT_EQ(visibleBoxes(QStringLiteral("hotKeyConflict")).size(), 1);
    for (QMessageBox *b : visibleBoxes(QStringLiteral("hotKeyConflict")))
        b->close();

    // Free again: the memory goes, so a later hold is told anew.
    delegate.reset();
    hotKeys.answer = platform::HotKeyBackend::Grab::Grabbed;
    create();
    delegate->launch();
    EXPECT_FALSE(platform::hotKeyHeld());
    EXPECT_EQ(platform::words::captureHelp(), QStringLiteral("담아두기 (Alt + Space)"));
    EXPECT_FALSE(toldHeldKey(dir));
}

TEST_F(DelegateTest, TheHeldKeyMessageWaitsWhileACaptureIsOpen)
{
    toldHeldKey(dir, true);
    hotKeys.answer = platform::HotKeyBackend::Grab::Conflict;
    seed([](AppState &s) { s.onboarded = false; });
    create();
    tour->present = true; // the window is not shown at launch
    delegate->launch();
    edit([](AppState &s) { s.onboarded = true; });
    capture->show(); // the floating capture is open when the window comes
    delegate->showWindow();
    QCoreApplication::processEvents();
    EXPECT_TRUE(visibleBoxes(QStringLiteral("hotKeyConflict")).isEmpty());
    capture->hide();
    delegate->showWindow();
    EXPECT_EQ(visibleBoxes(QStringLiteral("hotKeyConflict")).size(), 1);
    for (QMessageBox *b : visibleBoxes(QStringLiteral("hotKeyConflict")))
        b->close();
}

TEST_F(DelegateTest, AboutItemShowsNameAndVersion)
{
    seed([](AppState &s) { s.onboarded = true; });
    launch();
    delegate->action(QStringLiteral("menuAbout"))->trigger();
    delegate->action(QStringLiteral("menuAbout"))->trigger(); // the same panel, not a second one
    const QList<QMessageBox *> boxes = visibleBoxes(QStringLiteral("aboutVarno"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.first()->windowTitle(), QStringLiteral("varno 정보"));
    EXPECT_TRUE(boxes.first()->text().contains(QStringLiteral("varno")));
    EXPECT_TRUE(boxes.first()->informativeText().contains(QStringLiteral(VARNO_VERSION)));
    boxes.first()->close();
}

TEST_F(DelegateTest, HotKeyPressRoutesCapture)
{
    seed([](AppState &s) { s.onboarded = true; });
    launch();
    delegate->window()->hide();
    // Another application in front: the floating panel, a second press hides it.
    hotKeys.press(delegate->hotKey()->id());
    EXPECT_TRUE(capture->panelVisible());
    hotKeys.press(delegate->hotKey()->id());
    EXPECT_FALSE(capture->panelVisible());
    EXPECT_FALSE(capture->lastPreset);

    // Typing in the main window: the in-window overlay with the works folder preset.
    edit([](AppState &s) { s.folderOrder = {QStringLiteral("집")}; });
    ui().go(Pane::works);
    ui().setWorksSeg(QStringLiteral("집"));
    ASSERT_TRUE(focusMainWindow());
    delegate->toggleCapture();
    EXPECT_TRUE(capture->inApp());
    EXPECT_TRUE(ui().captureOpen());
    ASSERT_TRUE(capture->lastPreset);
    EXPECT_EQ(capture->lastPreset->folder, QStringLiteral("집"));
    delegate->toggleCapture();
    EXPECT_FALSE(capture->inApp());
    EXPECT_FALSE(ui().captureOpen());
}

TEST_F(DelegateTest, SilentCopyIgnoresThePress)
{
    seed([](AppState &s) { s.onboarded = true; });
    launch();
    delegate->window()->hide();
    copies.self = clock.currentTime();
    copies.list = {{4242, clock.currentTime().addSecs(-100), false}};
    delegate->toggleCapture();
    EXPECT_FALSE(capture->panelVisible());
}

TEST_F(DelegateTest, HotKeyBeforeOnboardingAndDuringTheTour)
{
    launch();
    delegate->toggleCapture();
    EXPECT_TRUE(delegate->window()->isVisible());
    EXPECT_FALSE(capture->panelVisible());

    tour->setActive(true);
    tour->setStep(TourPort::Step::keys);
    delegate->toggleCapture();
    EXPECT_EQ(tour->sheetsOpened, 1);
    capture->show();
    tour->setStep(TourPort::Step::sheet);
    delegate->toggleCapture();
    EXPECT_FALSE(capture->panelVisible());
    EXPECT_EQ(tour->sheetsOpened, 1);

    delegate->showCapture(std::nullopt);
    EXPECT_EQ(tour->sheetsOpened, 2);
}

TEST_F(DelegateTest, ScreenPresetTable)
{
    seed([](AppState &s) { s.onboarded = true; });
    launch();
    Team t;
    t.id = QUuid::createUuid();
    TeamFolder f;
    f.name = QStringLiteral("기획");
    t.folders = {f};
    edit([&](AppState &s) { s.folderOrder = {QStringLiteral("집")}; });

    ui().go(Pane::works);
    ui().setWorksSeg(QStringLiteral("모아둔 일"));
    EXPECT_FALSE(delegate->screenPreset());
    ui().setWorksSeg(QStringLiteral("없는 폴더"));
    EXPECT_FALSE(delegate->screenPreset());
    ui().setWorksSeg(QStringLiteral("집"));
    EXPECT_EQ(delegate->screenPreset(), (CapturePreset{Store::CaptureTarget::me(), QStringLiteral("집")}));
    ui().go(Pane::archive);
    EXPECT_FALSE(delegate->screenPreset());
    ui().go(Pane::team);
    EXPECT_FALSE(delegate->screenPreset()); // no team yet

    edit([&](AppState &s) {
        s.teamEnabled = true;
        s.teams = {t};
    });
    ui().setTeamSeg(QStringLiteral("기획"));
    EXPECT_EQ(delegate->screenPreset(), (CapturePreset{Store::CaptureTarget::team(t.id), std::nullopt}));
    ui().go(Pane::teamhome);
    EXPECT_EQ(delegate->screenPreset(), (CapturePreset{Store::CaptureTarget::team(t.id), QStringLiteral("기획")}));
    ui().setTeamSeg(QStringLiteral("기획2"));
    EXPECT_EQ(delegate->screenPreset(), (CapturePreset{Store::CaptureTarget::team(t.id), std::nullopt}));
}

TEST_F(DelegateTest, ViewsOpenCaptureWithAPreset)
{
    seed([](AppState &s) { s.onboarded = true; });
    launch();
    delegate->window()->hide();
    const CapturePreset p{Store::CaptureTarget::me(), QStringLiteral("집")};
    ui().onOpenCapture(p);
    EXPECT_TRUE(capture->panelVisible());
    EXPECT_EQ(capture->lastPreset, p);
}

// ---- check-in card

class CheckInTest : public DelegateTest {
protected:
    void SetUp() override
    {
        const QDateTime now = clock.currentTime();
        seed([&](AppState &s) {
            onboardedWithNow(s, now.addSecs(-3000), now);
            s.inbox = {card(QStringLiteral("하나")), card(QStringLiteral("둘"))};
        });
        launch();
    }
    void raise() { delegate->showElapsed(*store().s().now, 62); }
};

TEST_F(CheckInTest, RaisingShowsTheAskFaceAndDropsAnOldUndo)
{
    store().takeUndoSnapshot();
    const qint64 token = store().undoToken();
    checkIn->setPressedKeep(true);
    raise();
    EXPECT_TRUE(checkIn->visible());
    EXPECT_EQ(checkIn->stage(), Stage::ask);
    EXPECT_EQ(checkIn->title(), QStringLiteral("보고서 쓰기"));
    EXPECT_EQ(checkIn->since(), QStringLiteral("1시간째"));
    EXPECT_FALSE(checkIn->pressedKeep());
    EXPECT_FALSE(store().hasUndoSnapshot());
    // Dropping moves the token on, so an undo link shown elsewhere goes stale.
    EXPECT_GT(store().undoToken(), token);
}

TEST_F(CheckInTest, BackoffIsOfferedOnceAfterTwoKeeps)
{
    QList<bool> offered;
    for (int i = 0; i < 4; ++i) {
        raise();
        offered.append(checkIn->showBackoff());
        checkIn->callbacks.onKeep();
        checkIn->callbacks.onKeep(); // a double press counts once
        scheduler.advance(0.4);
    }
    EXPECT_EQ(offered, (QList<bool>{false, false, true, false}));
    EXPECT_EQ(delegate->reminder()->keepStreak, 4);
    EXPECT_EQ(checkIn->dismissedUpward, 4);
}

TEST_F(CheckInTest, StopAskingMutesTheItem)
{
    raise();
    checkIn->setShowBackoff(true);
    checkIn->callbacks.onStopToday();
    EXPECT_EQ(delegate->reminder()->mutedTitle, QStringLiteral("보고서 쓰기"));
    EXPECT_FALSE(checkIn->showBackoff());
    EXPECT_FALSE(checkIn->visible());
}

TEST_F(CheckInTest, FinishThenNextThenUndo)
{
    raise();
    checkIn->callbacks.onFinish();
    EXPECT_FALSE(store().s().now);
    EXPECT_EQ(checkIn->stage(), Stage::done);
    EXPECT_EQ(checkIn->doneOrdinal, 1);
    scheduler.advance(1.6);
    EXPECT_EQ(checkIn->stage(), Stage::next);
    EXPECT_EQ(checkIn->picks().size(), 2);

    // Choosing from next takes no snapshot of its own: the finish stays the undoable step.
    const qint64 token = store().undoToken();
    checkIn->callbacks.onChoose(0);
    EXPECT_EQ(checkIn->stage(), Stage::started);
    ASSERT_TRUE(store().s().now);
    EXPECT_NE(store().s().now->title, QStringLiteral("보고서 쓰기"));
    EXPECT_EQ(store().undoToken(), token);
    EXPECT_TRUE(store().hasUndoSnapshot());
    checkIn->callbacks.onUndo();
    EXPECT_FALSE(store().hasUndoSnapshot());
    EXPECT_EQ(checkIn->stage(), Stage::ask);
    // The finished item is back as the now item; the chosen card waits in its place again.
    ASSERT_TRUE(store().s().now);
    EXPECT_EQ(store().s().now->title, QStringLiteral("보고서 쓰기"));
    scheduler.advance(3); // the 2.6 s step finds another stage and leaves the card
    EXPECT_TRUE(checkIn->visible());
}

TEST_F(CheckInTest, UndoWithin16SecondsNeverLoadsTheList)
{
    raise();
    checkIn->callbacks.onFinish();
    checkIn->callbacks.onUndo();
    scheduler.advance(2);
    EXPECT_EQ(checkIn->stage(), Stage::ask);
    EXPECT_TRUE(checkIn->picks().isEmpty());
}

TEST_F(CheckInTest, SwitchPicksAndUndoRestoresThePreviousItem)
{
    raise();
    checkIn->callbacks.onSwitch();
    EXPECT_TRUE(checkIn->pressedSwitch());
    scheduler.advance(0.18);
    EXPECT_FALSE(checkIn->pressedSwitch());
    EXPECT_EQ(checkIn->stage(), Stage::picking);
    ASSERT_EQ(checkIn->picks().size(), 2);
    checkIn->callbacks.onChoose(5); // out of range: nothing
    EXPECT_EQ(checkIn->stage(), Stage::picking);
    checkIn->callbacks.onChoose(1);
    EXPECT_EQ(store().s().now->title, checkIn->picks().at(1).name);
    EXPECT_EQ(delegate->reminder()->keepStreak, 0); // a new item restarts the counter's streak
    scheduler.advance(2.6);
    EXPECT_FALSE(checkIn->visible());
    checkIn->callbacks.onUndo();
    EXPECT_EQ(store().s().now->title, QStringLiteral("보고서 쓰기"));
}

TEST_F(CheckInTest, CancelInPickingReturnsToAskWithWallClockMinutes)
{
    raise();
    checkIn->callbacks.onSwitch();
    scheduler.advance(0.2);
    checkIn->callbacks.onCancel();
    EXPECT_EQ(checkIn->stage(), Stage::ask);
    EXPECT_EQ(checkIn->since(), QStringLiteral("50분째")); // 3000 s since start, not the 62 active minutes
    checkIn->callbacks.onCancel();
    EXPECT_FALSE(checkIn->visible());
}

TEST_F(CheckInTest, RestPickAgainAndOpenAll)
{
    raise();
    checkIn->callbacks.onRest();
    EXPECT_EQ(store().s().resting, true);
    EXPECT_EQ(checkIn->stage(), Stage::resting);
    checkIn->callbacks.onPickAgain();
    EXPECT_EQ(checkIn->stage(), Stage::next);
    ui().go(Pane::works);
    checkIn->callbacks.onOpenAll();
    EXPECT_FALSE(checkIn->visible());
    EXPECT_EQ(ui().pane(), Pane::now);
    EXPECT_TRUE(ui().pickOpen());
    EXPECT_TRUE(delegate->window()->isVisible());
}

TEST_F(CheckInTest, FinishWithoutANowItemDoesNothing)
{
    raise();
    store().finishNow();
    checkIn->callbacks.onFinish();
    EXPECT_EQ(checkIn->stage(), Stage::ask);
}

TEST_F(CheckInTest, CounterTriggerRaisesTheCard)
{
    edit([](AppState &s) { s.remindAfterMinutes = 15; });
    ElapsedReminder *r = delegate->reminder();
    r->step();
    for (int i = 0; i < 31; ++i) {
        clock.advanceSecs(30);
        r->step();
    }
    EXPECT_TRUE(checkIn->visible());
    EXPECT_EQ(checkIn->since(), QStringLiteral("15분째"));
}

// ---- resume prompt

class ResumeTest : public DelegateTest {
protected:
    void start(qint64 awaySeconds)
    {
        const QDateTime now = clock.currentTime();
        seed([&](AppState &s) { onboardedWithNow(s, now.addSecs(-90000), now); });
        launch();
        ASSERT_EQ(resume->shown, 0);
        // The user was last seen awaySeconds ago.
        store().setLastActiveAt(clock.currentTime().addSecs(-awaySeconds));
    }
};

TEST_F(ResumeTest, AbsenceThresholdOnWake)
{
    const std::pair<qint64, int> cases[] = {{4 * 3600 - 60, 0}, {4 * 3600, 1}, {9 * 3600, 1}};
    for (const auto &[away, shown] : cases) {
        delegate.reset();
        start(away);
        delegate->maybeResume(std::nullopt);
        EXPECT_EQ(resume->shown, shown) << away;
    }
}

TEST_F(ResumeTest, SeveralWakeNotificationsShowItOnce)
{
    start(5 * 3600);
    delegate->maybeResume(std::nullopt);
    delegate->maybeResume(std::nullopt);
    scheduler.advance(30);
    delegate->maybeResume(std::nullopt);
    EXPECT_EQ(resume->shown, 1);
}

TEST_F(ResumeTest, OtherCardsKeepItBack)
{
    start(5 * 3600);
    checkIn->show();
    delegate->maybeResume(std::nullopt);
    EXPECT_EQ(resume->shown, 0);
    checkIn->hide();
    updateCard->setVisible(true);
    delegate->maybeResume(std::nullopt);
    EXPECT_EQ(resume->shown, 0);
    updateCard->setVisible(false);
    delegate->maybeResume(std::nullopt);
    EXPECT_EQ(resume->shown, 1);
}

TEST_F(ResumeTest, NoNowItemNoPrompt)
{
    start(5 * 3600);
    store().finishNow();
    delegate->maybeResume(std::nullopt);
    EXPECT_EQ(resume->shown, 0);
}

TEST_F(ResumeTest, FadesAfterTwentySecondsUnlessHovered)
{
    start(5 * 3600);
    delegate->maybeResume(std::nullopt);
    resume->prompt->hover(true);
    scheduler.advance(20);
    EXPECT_TRUE(resume->visible());
    scheduler.advance(5);
    EXPECT_TRUE(resume->visible());
    resume->prompt->hover(false);
    scheduler.advance(4.9);
    EXPECT_TRUE(resume->visible());
    scheduler.advance(0.2);
    EXPECT_FALSE(resume->visible());
}

TEST_F(ResumeTest, ContinueAndSwitchAnswers)
{
    start(5 * 3600);
    ui().go(Pane::works);
    delegate->maybeResume(std::nullopt);
    resume->prompt->resume();
    EXPECT_FALSE(resume->visible());
    EXPECT_EQ(ui().pane(), Pane::now);
    EXPECT_TRUE(delegate->window()->isVisible());

    clock.advanceSecs(120);
    store().setLastActiveAt(clock.currentTime().addSecs(-5 * 3600));
    delegate->maybeResume(std::nullopt);
    ASSERT_EQ(resume->shown, 2);
    resume->prompt->switchTask();
    EXPECT_FALSE(resume->visible());
    EXPECT_TRUE(checkIn->visible());
    EXPECT_EQ(checkIn->stage(), Stage::picking);
    checkIn->callbacks.onCancel();
    EXPECT_EQ(checkIn->stage(), Stage::ask);
}

TEST_F(ResumeTest, AStampJustBeforeTheUnlockDoesNotHideTheAbsence)
{
    start(6 * 3600);
    // The screen is unlocked: the password typing makes the counter's tick see
    // an active user and stamp the activity time before the unlock is handled.
    idle.seconds = 3;
    ElapsedReminder *r = delegate->reminder();
    r->step();
    clock.advanceSecs(30);
    r->step();
    ASSERT_EQ(store().lastActiveAt(), clock.currentTime());
    clock.advanceSecs(2);
    delegate->maybeResume(std::nullopt);
    ASSERT_EQ(resume->shown, 1);
    EXPECT_EQ(resume->prompt->lastActive, clock.currentTime().addSecs(-2 - 30 - 6 * 3600));
}

TEST_F(ResumeTest, WindowBecomingKeyBeforeTheUnlockDoesNotHideTheAbsence)
{
    start(6 * 3600);
    delegate->showWindow(); // stamps activity
    clock.advanceSecs(1);
    delegate->maybeResume(std::nullopt);
    EXPECT_EQ(resume->shown, 1);
}

// Locked is away: input on the lock screen neither counts nor stamps, so an
// unlock after a long lock always finds the absence, however late it comes.
TEST_F(ResumeTest, LockedSessionCountsAsAwayUntilTheUnlock)
{
    struct Case {
        const char *name;
        qint64 locked;        // seconds from the lock to the unlock
        bool lockScreenInput; // mouse nudges and password typing while locked
        bool prompt;
    };
    const Case cases[] = {
        {"five hours, input on the lock screen all along", 5 * 3600, true, true},
        {"five hours, nothing touched", 5 * 3600, false, true},
        {"four hours with input", 4 * 3600, true, true},
        {"three hours with input", 3 * 3600, true, false},
    };
    for (const Case &c : cases) {
        delegate.reset();
        start(0);
        // No bus: the lock and unlock are driven by hand.
        platform::SystemEvents events(QDBusConnection(QStringLiteral("none-a")),
                                      QDBusConnection(QStringLiteral("none-b")));
        delegate->observe(&events);
        ElapsedReminder *r = delegate->reminder();
        idle.seconds = 1;
        r->step();
        clock.advanceSecs(30);
        r->step();
        const QDateTime lockedAt = clock.currentTime();
        const double counted = r->activeSeconds();
        ASSERT_EQ(store().lastActiveAt(), lockedAt) << c.name;

        ASSERT_TRUE(QMetaObject::invokeMethod(&events, "onSessionLock"));
        ASSERT_TRUE(delegate->sessionLocked());
        idle.seconds = c.lockScreenInput ? 2 : 4000;
        for (qint64 t = 0; t < c.locked; t += 30) {
            clock.advanceSecs(30);
            r->step();
        }
        delegate->showWindow(); // a window raised behind the lock screen is no sign of the user
        EXPECT_EQ(store().lastActiveAt(), lockedAt) << c.name;
        EXPECT_EQ(r->activeSeconds(), counted) << c.name;

        ASSERT_TRUE(QMetaObject::invokeMethod(&events, "onSessionUnlock"));
        QCoreApplication::processEvents(); // the queued resume check
        ASSERT_EQ(resume->shown, c.prompt ? 1 : 0) << c.name;
        if (c.prompt) {
            EXPECT_EQ(resume->prompt->lastActive, lockedAt) << c.name;
        }
        // Unlocked again: the next active tick counts and stamps.
        idle.seconds = 2;
        clock.advanceSecs(30);
        r->step();
        EXPECT_EQ(store().lastActiveAt(), clock.currentTime()) << c.name;
        EXPECT_EQ(r->activeSeconds(), counted + 30) << c.name;
    }
}

// ---- update card

TEST_F(DelegateTest, UpdateCardWaitsOnceForTheOtherCards)
{
    launch();
    update->onFound();
    EXPECT_EQ(updateCard->shown, 1);

    updateCard->setVisible(false);
    checkIn->show();
    update->onFound();
    EXPECT_EQ(updateCard->shown, 1);
    scheduler.advance(299);
    EXPECT_EQ(updateCard->shown, 1);
    checkIn->hide();
    scheduler.advance(1);
    EXPECT_EQ(updateCard->shown, 2);

    checkIn->show();
    update->onFound();
    scheduler.advance(300);
    scheduler.advance(600);
    EXPECT_EQ(updateCard->shown, 2); // blocked twice: not shown for this find

    update->onProgress(); // a download started: at once
    EXPECT_EQ(updateCard->shown, 3);
}

TEST_F(DelegateTest, CaptureCallbacksReachTheStatusItemAndTheNavigation)
{
    launch();
    auto *status = static_cast<HeadlessStatusItem *>(delegate->status());
    capture->onLaunch();
    capture->onLaunch();
    capture->onLanded();
    EXPECT_EQ(status->inFlight, 1);
    capture->onInAppChange(true);
    EXPECT_TRUE(ui().captureOpen());
    EXPECT_EQ(capture->inAppWindow(), delegate->window());
    EXPECT_EQ(tour->appWindow(), delegate->window());
    tour->openWorkspace(Pane::archive);
    EXPECT_EQ(ui().pane(), Pane::archive);
}

} // namespace

#if VARNO_HAVE_TEXT
#include "ui/text/MemoTextView.h"

namespace {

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
    EXPECT_NE(memo->toPlainText(), before);
    h2->trigger(); // a second-level heading turns back into plain text
    EXPECT_EQ(memo->toPlainText(), before);

    // Escape in a memo editor closes the panels (unlike a title field).
    ui().setNowDetail(true);
    QTest::keyClick(memo, Qt::Key_Escape);
    EXPECT_FALSE(ui().nowDetail());
}

TEST_F(DelegateTest, EditMenuUndoTakesAMemoEditAndItsRenumberingTogether)
{
    seed([](AppState &s) { s.onboarded = true; });
    launch();
    auto *memo = new text::MemoTextView(delegate->window()->centralWidget());
    memo->setPlainText(QStringLiteral("1. a\n2. b"));
    memo->resize(300, 100);
    memo->show();
    ASSERT_TRUE(focusMainWindow());
    memo->setFocus();
    QTextCursor c = memo->textCursor();
    c.setPosition(4);
    memo->setTextCursor(c);
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, QStringLiteral("x"));
    ASSERT_EQ(memo->toPlainText(), QStringLiteral("1. a\n2. x\n3. b"));

    delegate->action(QStringLiteral("menuUndo"))->trigger();
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("1. a\n2. b"));
    delegate->action(QStringLiteral("menuRedo"))->trigger();
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("1. a\n2. x\n3. b"));
}

} // namespace
#endif
