// The hot key and capture routing: which copy answers, where a press opens capture, the
// message where another program holds Alt+Space, and what the screens then call the key.
#include "app/DelegateFixture.h"
#include "platform/CaptureKey.h"
#include "platform/PlatformWords.h"

#include <QMessageBox>
#include <QSettings>

using namespace varno;

namespace {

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

} // namespace

// A Wayland session: the key is asked of the desktop (the portal answers later). Until it answers
// nothing promises Alt+Space; bound, it works; refused or missing, the window says so once, in
// words about this desktop, not about another program.
TEST_F(DelegateTest, OnWaylandTheKeyCountsOnlyOnceTheDesktopBindsIt)
{
    qputenv("XDG_SESSION_TYPE", "wayland");
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    for (const auto answer : {platform::HotKeyBackend::Grab::Grabbed, platform::HotKeyBackend::Grab::Unavailable}) {
        const bool bound = answer == platform::HotKeyBackend::Grab::Grabbed;
        toldHeldKey(dir, true);
        delegate.reset();
        hotKeys.grabbed.clear();
        hotKeys.answer = platform::HotKeyBackend::Grab::Pending;
        seed([](AppState &s) { s.onboarded = true; });
        create();
        delegate->launch();
        ASSERT_EQ(hotKeys.grabbed.size(), 1);
        EXPECT_EQ(delegate->hotKey()->status(), HotKey::Status::pending);
        EXPECT_TRUE(platform::hotKeyHeld()) << "no promise of Alt+Space while the desktop asks";
        QCoreApplication::processEvents();
        EXPECT_TRUE(visibleBoxes(QStringLiteral("hotKeyConflict")).isEmpty());

        Q_EMIT hotKeys.settled(hotKeys.grabbed.first().first, answer);
        EXPECT_EQ(delegate->hotKey()->status(), bound ? HotKey::Status::registered : HotKey::Status::unavailable);
        EXPECT_EQ(platform::hotKeyHeld(), !bound);
        QCoreApplication::processEvents();
        const QList<QMessageBox *> boxes = visibleBoxes(QStringLiteral("hotKeyConflict"));
        ASSERT_EQ(boxes.size(), bound ? 0 : 1);
        if (!bound) {
            EXPECT_TRUE(boxes.first()->text().contains(QStringLiteral("Wayland")));
            EXPECT_TRUE(boxes.first()->informativeText().contains(QStringLiteral("varno --capture")));
            boxes.first()->close();
        }
        if (bound)
            hotKeys.press(hotKeys.grabbed.first().first); // the portal's presses reach capture
    }
    qunsetenv("XDG_SESSION_TYPE");
    qunsetenv("XDG_CURRENT_DESKTOP");
}

TEST(CaptureKeyMissing, AnXGrabNeverCountsOnWayland)
{
    using S = HotKey::Status;
    EXPECT_FALSE(captureKeyMissing(S::registered, false));
    EXPECT_TRUE(captureKeyMissing(S::conflict, false));
    EXPECT_FALSE(captureKeyMissing(S::unavailable, false)) << "offscreen: no global keys, nothing to tell";
    EXPECT_FALSE(captureKeyMissing(S::registered, true)) << "bound by the desktop's portal";
    EXPECT_TRUE(captureKeyMissing(S::unavailable, true));
    EXPECT_TRUE(captureKeyMissing(S::pending, true));
    EXPECT_TRUE(heldKeyMessage(false, false).offer.isEmpty());
    EXPECT_FALSE(heldKeyMessage(true, true).offer.isEmpty());
}
