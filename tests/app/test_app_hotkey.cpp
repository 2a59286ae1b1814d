// The hot key and capture routing: which copy answers, where a press opens capture, the
// message where another program holds Alt+Space, and what the screens then call the key.
#include "app/DelegateFixture.h"
#include "app/HeldKeyNotice.h"
#include "platform/CaptureKey.h"
#include "platform/GnomeBinding.h"
#include "platform/PlatformWords.h"
#include "support/Gsettings.h"
#include "support/Wait.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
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

// The notice comes once, at a moment of its own: never beside the guided tour's cards, never
// before GNOME's settings are read (the offer depends on them), never over a capture or to a
// hidden window. A first start then gives the same, single notice however the tour, the window
// and GNOME's answer interleave.
TEST(HeldKeyNotice, ItsMoment)
{
    using M = HeldKeyMoment;
    const struct {
        const char *name;
        HeldKeyFacts facts;
        M moment;
    } cases[] = {
        {"shown window, nothing over it", {true, false, false, true, false, true, false, false}, M::now},
        {"our key works", {false, false, false, true, false, true, false, false}, M::never},
        {"told at an earlier launch", {true, true, false, true, false, true, false, false}, M::never},
        {"GNOME's binding made", {true, false, true, true, false, true, false, false}, M::never},
        {"GNOME's settings not read yet", {true, false, false, false, false, true, false, false}, M::wait},
        {"the tour is up", {true, false, false, true, true, false, false, false}, M::wait},
        {"the tour is up over the shown window", {true, false, false, true, true, true, false, false}, M::wait},
        {"the window is hidden (a first start before its tour)", {true, false, false, true, false, false, false, false}, M::wait},
        {"started by varno --capture", {true, false, false, true, false, true, true, false}, M::wait},
        {"a capture is open", {true, false, false, true, false, true, false, true}, M::wait},
    };
    for (const auto &c : cases)
        EXPECT_EQ(heldKeyMoment(c.facts), c.moment) << c.name;
}

// What the notice says on each desktop: on Wayland no program holds the key, so it never says
// one does; GNOME's offers its binding; on Plasma, whose portal did not bind, the desktop
// action "담아두기" in System Settings, with a button that opens them where they are installed.
TEST(HeldKeyNotice, WordsForEachDesktop)
{
    const HeldKeyMessage x11 = heldKeyMessage(HeldKeyDesktop::x11);
    EXPECT_TRUE(x11.text.contains(QStringLiteral("다른 프로그램이")));
    EXPECT_TRUE(x11.informative.contains(QStringLiteral("varno --capture")));
    EXPECT_TRUE(x11.offer.isEmpty());
    for (const HeldKeyDesktop d : {HeldKeyDesktop::wayland, HeldKeyDesktop::gnome, HeldKeyDesktop::kde}) {
        const HeldKeyMessage m = heldKeyMessage(d, true);
        EXPECT_TRUE(m.text.contains(QStringLiteral("Wayland"))) << int(d);
        EXPECT_FALSE((m.text + m.informative).contains(QStringLiteral("다른 프로그램"))) << int(d);
        EXPECT_TRUE(m.informative.contains(QStringLiteral("Ctrl+N"))) << int(d);
    }
    EXPECT_EQ(heldKeyMessage(HeldKeyDesktop::gnome).offer, QStringLiteral("GNOME에 단축키 만들기(&G)"));
    const HeldKeyMessage kde = heldKeyMessage(HeldKeyDesktop::kde, true);
    EXPECT_TRUE(kde.informative.contains(QStringLiteral("KDE 시스템 설정의 단축키"))) << kde.informative.toStdString();
    EXPECT_TRUE(kde.informative.contains(QStringLiteral("담아두기")));
    EXPECT_FALSE(kde.offer.isEmpty());
    EXPECT_TRUE(heldKeyMessage(HeldKeyDesktop::kde, false).offer.isEmpty()) << "no settings to open";
    // Plasma's daemon named the holder: the notice names it, and the app's own action to give a key.
    const HeldKeyMessage held = heldKeyMessage(HeldKeyDesktop::kde, true, QStringLiteral("KRunner"));
    EXPECT_EQ(held.text, QStringLiteral("KRunner에서 Alt+Space를 쓰고 있어요."));
    EXPECT_FALSE(held.text.contains(QStringLiteral("Wayland")));
    EXPECT_TRUE(held.informative.contains(QStringLiteral("‘varno 담아두기’"))) << held.informative.toStdString();
    EXPECT_FALSE(held.offer.isEmpty());
}

// The command in the notice is never broken over two lines, whatever width the box takes.
TEST(HeldKeyNotice, TheCommandStaysOnOneLine)
{
    for (const HeldKeyDesktop d : {HeldKeyDesktop::x11, HeldKeyDesktop::wayland}) {
        QMessageBox *box = showHeldKeyNotice(heldKeyMessage(d), nullptr, {});
        auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_TRUE(label);
        QTextDocument doc;
        doc.setDefaultFont(label->font());
        if (label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
            doc.setHtml(label->text());
        else
            doc.setPlainText(label->text());
        const QString command = QStringLiteral("varno --capture");
        const int at = int(doc.toPlainText().indexOf(command));
        ASSERT_GE(at, 0);
        // From the narrowest box the command fits in at all.
        const int fits = QFontMetrics(label->font()).horizontalAdvance(command) + int(2 * doc.documentMargin()) + 8;
        for (int width = fits; width <= 720; width += 4) {
            doc.setTextWidth(width);
            doc.documentLayout()->documentSize();
            const QTextBlock block = doc.findBlock(at);
            QTextLayout *layout = block.layout();
            const QTextLine first = layout->lineForTextPosition(at - block.position());
            const QTextLine last = layout->lineForTextPosition(at - block.position() + int(command.size()) - 1);
            ASSERT_TRUE(first.isValid() && last.isValid());
            EXPECT_EQ(first.lineNumber(), last.lineNumber()) << "broken at width " << width;
        }
        box->close();
    }
}

// A path or a settings tool's error that looks like markup is shown as it reads, never as rich text.
TEST(HeldKeyNotice, ItsTextsArePlainText)
{
    const HeldKeyMessage m{QStringLiteral("<b>varno</b>"), QStringLiteral("<i>/home/a&lt;b/varno --capture</i>"), {}};
    QMessageBox *box = showHeldKeyNotice(m, nullptr, {});
    for (const char *name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
        auto *label = box->findChild<QLabel *>(QString::fromLatin1(name));
        ASSERT_TRUE(label) << name;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << name;
    }
    box->close();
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
            // Plasma's portal did not bind: the desktop action, bound in System Settings.
            EXPECT_TRUE(boxes.first()->informativeText().contains(QStringLiteral("KDE 시스템 설정")));
            EXPECT_TRUE(boxes.first()->informativeText().contains(QStringLiteral("담아두기")));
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
}

// A first start on GNOME over Wayland, with the tour: whether GNOME's settings are read before
// the tour comes up or while it runs, no notice stands beside the tour's cards; when the tour
// hands over to the window the notice comes once, with GNOME's offer, on top and holding the
// keyboard, and the next start says nothing.
TEST_F(DelegateTest, OnAGnomeFirstStartTheOfferComesOnceAfterTheTour)
{
    if (!test::KeyfileGsettings::available())
        GTEST_SKIP() << "GNOME's media-keys schema is not installed";
    test::KeyfileGsettings settings;
    qputenv("XDG_SESSION_TYPE", "wayland");
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    using State = platform::GnomeCaptureBinding::State;
    for (const bool readBeforeTheTour : {true, false}) {
        SCOPED_TRACE(readBeforeTheTour ? "settings read before the tour" : "settings read during the tour");
        toldHeldKey(dir, true);
        delegate.reset();
        hotKeys.answer = platform::HotKeyBackend::Grab::Unavailable; // no portal on GNOME 43
        seed([](AppState &s) { s.onboarded = false; });
        create();
        delegate->launch();
        platform::GnomeCaptureBinding *binding = platform::GnomeCaptureBinding::shared();
        ASSERT_TRUE(binding);
        if (readBeforeTheTour) {
            ASSERT_TRUE(waitFor([&] { return binding->state() == State::absent; }, 15000));
        }
        EXPECT_TRUE(visibleBoxes(QStringLiteral("hotKeyConflict")).isEmpty()) << "before the welcome card";
        scheduler.advance(1); // the welcome card
        ASSERT_TRUE(tour->active());
        if (!readBeforeTheTour) {
            ASSERT_TRUE(waitFor([&] { return binding->state() == State::absent; }, 15000));
        }
        QCoreApplication::processEvents();
        EXPECT_TRUE(visibleBoxes(QStringLiteral("hotKeyConflict")).isEmpty()) << "beside the welcome card";
        EXPECT_EQ(platform::words::captureKeyReason(), QStringLiteral("이 데스크톱(Wayland)은 Alt+Space를 앱에 넘겨주지 않아요."));

        // The tour ends (as "건너뛰기" does): onboarded, the tour gone, the window opened.
        tour->complete();
        edit([](AppState &s) { s.onboarded = true; });
        delegate->openWorkspace(Pane::now);
        QCoreApplication::processEvents();
        const QList<QMessageBox *> boxes = visibleBoxes(QStringLiteral("hotKeyConflict"));
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes.first()->findChild<QPushButton *>(QStringLiteral("heldKeyOffer")));
        // Return dismisses it, and the offer takes a press of its own.
        EXPECT_EQ(boxes.first()->defaultButton(), boxes.first()->button(QMessageBox::Ok));
        EXPECT_TRUE(QTest::qWaitForWindowActive(boxes.first(), 2000)) << "the notice holds the keyboard";
        boxes.first()->close();
        delegate->window()->hide();
        delegate->showWindow();
        QCoreApplication::processEvents();
        EXPECT_TRUE(visibleBoxes(QStringLiteral("hotKeyConflict")).isEmpty());
    }
    qunsetenv("XDG_SESSION_TYPE");
    qunsetenv("XDG_CURRENT_DESKTOP");
}

// On X11 the process that held the key ended and no new one could hold it: the key is not held
// (the pane and the capture key's words say so, capture is reached in the window) without a
// notice naming another program; held again, it is Alt+Space once more.
TEST_F(DelegateTest, AKeyLostWithItsHolderIsNotHeldUntilHeldAgain)
{
    toldHeldKey(dir, true); // a user who was never told of a held key
    seed([](AppState &s) { s.onboarded = true; });
    launch();
    ASSERT_EQ(hotKeys.grabbed.size(), 1);
    ASSERT_EQ(delegate->hotKey()->status(), HotKey::Status::registered);
    ASSERT_FALSE(platform::hotKeyHeld());
    const quint32 id = hotKeys.grabbed.first().first;
    Q_EMIT hotKeys.settled(id, platform::HotKeyBackend::Grab::Lost);
    EXPECT_EQ(delegate->hotKey()->status(), HotKey::Status::lost);
    EXPECT_TRUE(platform::hotKeyHeld());
    EXPECT_EQ(platform::captureKeyGap(), platform::KeyGap::lost);
    EXPECT_EQ(platform::words::captureShortcut(), QStringLiteral("Ctrl+N"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(visibleBoxes(QStringLiteral("hotKeyConflict")).isEmpty()) << "no other program holds it";
    Q_EMIT hotKeys.settled(id, platform::HotKeyBackend::Grab::Grabbed);
    EXPECT_EQ(delegate->hotKey()->status(), HotKey::Status::registered);
    EXPECT_FALSE(platform::hotKeyHeld());
    EXPECT_EQ(platform::words::captureShortcut(), QStringLiteral("Alt+Space"));
}

// The key lost with its holder: the person is told once, by a notice of its own (no other
// program is named), and the key is asked for again 10 s, 30 s and 60 s on, then every 5
// minutes; held again, the pane says Alt+Space, the notice goes and the tries stop. Lost again
// later in the same run: asked for again from the start, and not told twice.
TEST_F(DelegateTest, ALostKeyIsToldOnceAndAskedForAgainUntilHeld)
{
    toldHeldKey(dir, true);
    seed([](AppState &s) { s.onboarded = true; });
    launch();
    ASSERT_EQ(hotKeys.grabbed.size(), 1);
    const quint32 id = hotKeys.grabbed.first().first;
    Q_EMIT hotKeys.settled(id, platform::HotKeyBackend::Grab::Lost);
    QCoreApplication::processEvents();
    QList<QMessageBox *> boxes = visibleBoxes(QStringLiteral("hotKeyLost"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first()->text().contains(QStringLiteral("Alt+Space")));
    EXPECT_TRUE(boxes.first()->informativeText().contains(QStringLiteral("Ctrl+N")));
    EXPECT_TRUE(visibleBoxes(QStringLiteral("hotKeyConflict")).isEmpty()) << "no other program holds it";
    QPointer<QMessageBox> notice = boxes.first();

    const struct {
        double seconds; // moved on from the step before
        int tries;
    } steps[] = {{9.9, 0}, {0.2, 1}, {29.8, 1}, {0.2, 2}, {59.8, 2}, {0.2, 3}, {299.8, 3}, {0.2, 4}, {300, 5}};
    double at = 0;
    for (const auto &step : steps) {
        at += step.seconds;
        scheduler.advance(step.seconds);
        EXPECT_EQ(hotKeys.retries.size(), step.tries) << at << " s after the loss";
    }
    EXPECT_EQ(delegate->hotKey()->status(), HotKey::Status::lost);
    delegate->window()->hide();
    delegate->showWindow();
    QCoreApplication::processEvents();
    EXPECT_EQ(visibleBoxes(QStringLiteral("hotKeyLost")).size(), 1) << "told once";

    hotKeys.retryAnswer = platform::HotKeyBackend::Grab::Grabbed;
    scheduler.advance(300);
    EXPECT_EQ(hotKeys.retries.size(), 6);
    EXPECT_EQ(delegate->hotKey()->status(), HotKey::Status::registered);
    EXPECT_FALSE(platform::hotKeyHeld());
    EXPECT_EQ(platform::words::captureShortcut(), QStringLiteral("Alt+Space"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(!notice || !notice->isVisible()) << "the notice says what is no longer so";
    scheduler.advance(3600);
    EXPECT_EQ(hotKeys.retries.size(), 6) << "asked for while held";

    Q_EMIT hotKeys.settled(id, platform::HotKeyBackend::Grab::Lost);
    QCoreApplication::processEvents();
    EXPECT_TRUE(visibleBoxes(QStringLiteral("hotKeyLost")).isEmpty()) << "told twice in one run";
    EXPECT_EQ(platform::captureKeyGap(), platform::KeyGap::lost);
    scheduler.advance(10.1);
    EXPECT_EQ(hotKeys.retries.size(), 7) << "the back-off starts again";
    EXPECT_EQ(delegate->hotKey()->status(), HotKey::Status::registered);
}
