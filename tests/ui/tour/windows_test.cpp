// The tour's windows offscreen: which panels each step shows, where, and that re-renders keep
// their cards (typed text, entrances) while a new signature rebuilds them.
#include "TourFakes.h"

#include "ui/text/RuledField.h"
#include "ui/tour/TourWindows.h"
#include "ui/tour/views/KeysArt.h"
#include "ui/tour/views/CoachCard.h"
#include "ui/tour/views/WelcomeCard.h"
#include "support/Wait.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

using namespace varno;
using namespace varno::tour;

using namespace tourtest;
using S = TourStep;
using M = TourMode;

namespace {

// Runs the real TourWindows against the fakes of TourTest. A test changes the model through the
// tour, the controller or the status fake, calls turn() so that the queued render runs, and then
// inspects the panels: visibility, place, signature and build count. The tray and hot key flags
// are read through lambdas, so a test can flip them after the windows exist. The compositing
// answer is global to the process, so tests that switch it on call rebuild() before going to a
// step.
class TourWindowsTest : public TourTest {
protected:
    void SetUp() override
    {
        // The base comes first: rebuild() hands out pointers to the controller, store, status and
        // team that it sets up.
        TourTest::SetUp();
        rebuild();
    }
    // New windows, made under the current compositing answer.
    void rebuild()
    {
        // The old windows go before the new ones are made, so two sets never follow the same
        // controller at once.
        windows.reset();
        TourWindows::Deps d;
        d.controller = ctl.get();
        d.store = &store();
        d.status = &status;
        d.team = &team;
        d.trayShown = [this] { return tray; };
        d.hotKeyHeld = [this] { return hotKeyHeld; };
        windows = std::make_unique<TourWindows>(d);
    }
    void TearDown() override
    {
        // The windows hold raw pointers to the fixture's objects, so they go first. Clearing the
        // compositing override keeps it from leaking into the next test.
        windows.reset();
        setTourCompositing(std::nullopt);
    }
    // The state at `step` after the queued render ran.
    void at(S step, M mode = M::personal)
    {
        launch(mode);
        // The step is set before turn(), so the render already sees the wanted step.
        tour.setStep(step);
        turn();
    }
    QStringList visible() const
    {
        QStringList out;
        // This order is also the order of the names in the expected lists, for example coach
        // before mate.
        const std::pair<const char *, TourPanel *> panels[] = {{"welcome", &windows->welcome()},
                                                               {"coach", &windows->coach()},
                                                               {"join", &windows->join()},
                                                               {"mate", &windows->mate()},
                                                               {"toast", &windows->toast()}};
        for (const auto &[name, p] : panels)
            if (p->visible())
                out.append(QString::fromLatin1(name));
        return out;
    }
    static QRect screenArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }
    // The card's place on screen (where its entrance settles).
    static QRect cardRect(TourPanel &p)
    {
        // The window may be larger than the card by a shadow margin; the inset leads from the
        // window's corner to the card's. Without margins both corners are the same.
        return QRect(p.window()->geometry().topLeft() + p.window()->inset(), p.card()->size());
    }

    bool tray = true;

    bool hotKeyHeld = false;
    std::unique_ptr<TourWindows> windows;
};

} // namespace

TEST_F(TourWindowsTest, EachStepShowsItsPanels)
{
    // Made before the table because a setup lambda below captures its id.
    const Team design = addTeam(QStringLiteral("디자인"), false);
    struct Case {
        const char *name;
        S step;
        M mode;
        std::function<void()> setup;
        QStringList panels;
    };
    // The neighbouring rows differ in one thing only: an open popover takes the coach card away at
    // saved, and an invited tour with a team id adds the mate's screen at pinned.
    const Case cases[] = {
        {"welcome", S::welcome, M::personal, {}, {"welcome"}},
        {"leaving", S::leaving, M::personal, {}, {}},
        {"keys", S::keys, M::personal, {}, {"coach"}},
        {"saved", S::saved, M::personal, {}, {"coach"}},
        {"saved, popover open", S::saved, M::personal, [this] { status.open = true; }, {}},
        {"picking", S::picking, M::personal, [this] { status.open = true; }, {}},
        {"pinned, personal", S::pinned, M::personal, {}, {"coach"}},
        {"pinned, invited", S::pinned, M::invited, [&] { tour.setTeamID(design.id); }, {"coach", "mate"}},
        {"folder", S::folder, M::invited, {}, {"coach"}},
        {"invite, mate in", S::invite, M::creator, [this] { tour.setMateIn(true); }, {"coach", "mate"}},
        {"sign-in prompt", S::joinSheet, M::invited, {}, {"join"}},
        {"confirm", S::joinSheet, M::invited, [this] { team.m_email = QStringLiteral("a@b.c"); }, {"join"}},
        {"joined", S::joinedChoice, M::joined, {}, {"join"}},
        {"login", S::login, M::invited, {}, {"join"}},
        {"tips", S::appTips, M::personal, {}, {}},
    };
    for (const auto &c : cases) {
        // The cases share one fixture, so an open popover or a signed-in address from an earlier
        // case has to be undone before the next.
        status.open = false;
        team.m_email.reset();
        launch(c.mode);
        // Runs after launch and before the render, so the first pass already sees the case's whole
        // state.
        if (c.setup)
            c.setup();
        tour.setStep(c.step);
        turn();
        EXPECT_EQ(visible(), c.panels) << c.name;
    }
    ctl->complete();
    turn();
    EXPECT_EQ(visible(), QStringList{}) << "an ended tour leaves nothing on screen";
}

TEST_F(TourWindowsTest, WelcomeSitsOnTheScreenAndKeepsTypedCode)
{
    at(S::welcome);
    TourPanel &w = windows->welcome();
    ASSERT_TRUE(w.visible());
    EXPECT_EQ(w.signature(), QStringLiteral("welcome:personal"));
    const QRect area = screenArea();
    const QRect card = cardRect(w);
    EXPECT_EQ(card.width(), 440);
    // Centred by half the card's width: in an area 1000 wide the left edge is at 500 - 220 = 280.
    // The top is at 26.8 % of the height, so 268 in an area 1000 high.
    EXPECT_EQ(card.left(), area.left() + qRound(area.width() / 2.0 - 220));
    EXPECT_EQ(card.top(), area.top() + qRound(area.height() * 0.268));
    EXPECT_TRUE(w.window()->takesFocus()) << "the code field needs the keyboard";

    auto *welcome = qobject_cast<tourviews::WelcomeCard *>(w.card());
    ASSERT_NE(welcome, nullptr);
    tour.setCodeEntry(true);
    turn();
    EXPECT_TRUE(welcome->codeEntry());
    // The text is put into the field only, not into the model, so a rebuilt card would come up
    // without it.
    welcome->codeField()->setText(QStringLiteral("varno.app/j/ab"));
    const int builds = w.builds();
    for (int i = 0; i < 3; ++i) {
        // Gives true, false, true, so the value differs from the pass before and each turn has a
        // change to react to.
        tour.setCopied(i % 2 == 0); // any change of the model: a pass that only moves the card
        turn();
    }
    EXPECT_EQ(w.card(), welcome);
    EXPECT_EQ(w.builds(), builds);
    EXPECT_EQ(welcome->code(), QStringLiteral("varno.app/j/ab"));
    // Compared with the place measured before the code entry opened: the card grows downwards and
    // is not centred again.
    EXPECT_EQ(cardRect(w).topLeft(), card.topLeft()) << "a taller card keeps its top-left";

    tour.setCodeError(true);
    turn();
    EXPECT_EQ(w.card(), welcome) << "the error shows on the same card";

    // Hidden and shown again: a fresh card.
    tour.setStep(S::keys);
    turn();
    EXPECT_FALSE(w.visible());
    EXPECT_TRUE(w.signature().isEmpty());
    tour.setStep(S::welcome);
    turn();
    // Exactly one more build: hiding clears the signature, so the same step counts as new when it
    // returns, while the hidden pass builds nothing.
    EXPECT_EQ(w.builds(), builds + 1);
}

TEST_F(TourWindowsTest, CoachRebuildsOnlyForANewSignature)
{
    at(S::invite, M::creator);
    TourPanel &c = windows->coach();
    QWidget *first = c.card();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(c.window()->takesFocus()) << "typing stays with the application in front";
    EXPECT_EQ(cardRect(c).width(), 420);
    const int builds = c.builds();
    // The signature does not depend on the store's toast, so the pass leaves the very same widget
    // in place.
    store().showToast(QStringLiteral("x"), 1); // a store change: a pass, same card
    turn();
    EXPECT_EQ(c.card(), first);
    tour.setCopied(true);
    turn();
    // At this step the copied state is part of what the card shows, so it forces a build. On the
    // welcome card the same change does not.
    EXPECT_EQ(c.builds(), builds + 1);
    // Asked of the panel again, because the card held in first has just been replaced.
    QList<QAbstractButton *> buttons = c.card()->findChildren<QAbstractButton *>();
    auto next = std::find_if(buttons.begin(), buttons.end(), [](QAbstractButton *b) {
        return b->text() == QStringLiteral("팀 할 일 먼저 만들기");
    });
    ASSERT_NE(next, buttons.end());
    (*next)->click();
    // The click moves the step at once; no render has to run in between.
    EXPECT_EQ(tour.step(), S::folder);
}

TEST_F(TourWindowsTest, CoachSavedWithoutTrayOpensThePick)
{
    tray = false;
    at(S::saved);
    ASSERT_TRUE(windows->coach().visible());
    QList<QAbstractButton *> buttons = windows->coach().card()->findChildren<QAbstractButton *>();
    // Without a tray the card offers a single button, so the first one can be taken without
    // looking at its text.
    ASSERT_EQ(buttons.size(), 1);
    buttons.front()->click();
    // Step, popover and pick are all set within the click. The coach card goes only with the next
    // render, which is why turn() comes after these checks.
    EXPECT_EQ(tour.step(), S::picking);
    EXPECT_TRUE(status.open);
    ASSERT_TRUE(status.pick.has_value());
    turn();
    EXPECT_FALSE(windows->coach().visible()) << "the card never covers the popover";
}

// Without a tray the status item's corner is where the popover opens, not an item: the cards
// hang from the placement's own stand-in, 220 from the right edge.
TEST_F(TourWindowsTest, WithoutTrayCardsHangFromThePlacementsStandIn)
{
    const QRect area = screenArea();
    // A rectangle of no height in the top right corner: a place to open from rather than an item
    // with an area.
    status.item = QRect(area.x() + area.width() - 100, area.y(), 100, 0);
    tray = false;
    at(S::saved);
    ASSERT_TRUE(windows->coach().visible());
    EXPECT_EQ(cardRect(windows->coach()).topLeft(), QPoint(area.x() + area.width() - 370, area.y() + 17));
    // With a tray the item itself is the anchor.
    tray = true;
    // Hidden first, so the next pass shows the card afresh and places it by the item.
    windows->coach().hide();
    at(S::saved);
    // The item's centre is 50 from the right edge, so a centred card 300 wide would run off the
    // screen. With its left edge at 312 it ends 312 - 300 = 12 short of the edge.
    EXPECT_EQ(cardRect(windows->coach()).topLeft(), QPoint(area.x() + area.width() - 312, area.y() + 17));
}

// Where another program holds Alt+Space the key never reaches us: the keys card says so, and its
// key picture opens the guided sheet.
TEST_F(TourWindowsTest, KeyHeldElsewhereThePictureOpensTheSheet)
{
    hotKeyHeld = true;
    at(S::keys);
    ASSERT_TRUE(windows->coach().visible());
    auto *art = windows->coach().card()->findChild<tourviews::KeysArt *>();
    ASSERT_NE(art, nullptr);
    QTest::mouseClick(art, Qt::LeftButton, {}, art->rect().center());
    EXPECT_EQ(tour.step(), S::sheet);
    // The step left behind is remembered along with the move to the sheet.
    EXPECT_EQ(tour.prev(), S::keys);
}

TEST_F(TourWindowsTest, MarginsInputRegionAndRaiseOrderWithACompositor)
{
    setTourCompositing(true);
    rebuild();
    // Being signed in gives the confirm card at this step; without an address it would be the
    // sign-in prompt.
    team.m_email = QStringLiteral("a@b.c");
    at(S::joinSheet, M::invited);
    TourPanel &j = windows->join();
    ASSERT_TRUE(j.visible());
    const QRect card = cardRect(j);
    // The window is the card plus 96 on each side for the shadow: a card of 300 by 200 would sit
    // in a window of 492 by 392.
    EXPECT_EQ(j.window()->geometry(), card.marginsAdded(QMargins(96, 96, 96, 96)));
    // Only the card's own area, in window coordinates, takes input. Without this the wide
    // transparent margin would swallow clicks meant for the windows below.
    EXPECT_EQ(j.window()->inputRegion(), QRegion(QRect(QPoint(96, 96), card.size())));
    ASSERT_NE(windows->dim(), nullptr);
    EXPECT_TRUE(windows->dim()->isVisible());
    // Listed from the bottom up: the tint has to be raised before the card, or it would cover it.
    EXPECT_EQ(windows->lastRaise(), (QStringList{"dim", "join"}));

    ctl->memberJoined(QStringLiteral("바다"), QStringLiteral("디자인"));
    turn();
    EXPECT_EQ(windows->lastRaise(), (QStringList{"dim", "join", "toast"})) << "toast on top, re-raised as it comes";
    const QRect toast = cardRect(windows->toast());
    EXPECT_EQ(toast.width(), 300);
    // QRect::right() is one less than the real edge, so both sides add 1; the gap is 12.
    EXPECT_EQ(toast.right() + 1, screenArea().right() + 1 - 12);
    EXPECT_EQ(toast.top(), screenArea().top() + 9);

    // Another application in front: the join card stands aside and the tint goes.
    windows->setAside(true);
    turn();
    EXPECT_FALSE(windows->dim()->isVisible());
    EXPECT_TRUE(j.aside());
    // A press on the card brings both back.
    QTest::mousePress(j.window()->windowHandle(), Qt::LeftButton, {}, QPoint(120, 120));
    turn();
    EXPECT_FALSE(windows->aside());
    EXPECT_TRUE(windows->dim()->isVisible());
}

TEST_F(TourWindowsTest, NoCompositorNoMarginsNoDimNoFlight)
{
    setTourCompositing(false);
    at(S::login, M::invited);
    TourPanel &j = windows->join();
    ASSERT_TRUE(j.visible());
    // Equal rectangles mean that the inset is zero as well.
    EXPECT_EQ(j.window()->geometry(), cardRect(j));
    // The tint window may never have been made here, so null counts as not shown.
    EXPECT_TRUE(windows->dim() == nullptr || !windows->dim()->isVisible());

    at(S::welcome);
    ctl->start();
    EXPECT_EQ(windows->flyPanel(), nullptr);
    // Checked without a turn(): with no flight to show, the card is gone as soon as start()
    // returns.
    EXPECT_FALSE(windows->welcome().visible());
}

TEST_F(TourWindowsTest, WelcomeFliesAwayAndItsPanelGoes)
{
    setTourCompositing(true);
    rebuild();
    at(S::welcome);
    ctl->start();
    // The flight window removes itself when it ends. QPointer turns null then, where a plain
    // pointer would dangle.
    QPointer<QWidget> fly = windows->flyPanel();
    ASSERT_NE(fly, nullptr);
    EXPECT_TRUE(fly->isVisible());
    EXPECT_FALSE(windows->welcome().visible());
    // The whole screen, not just the area free of desktop panels, unlike the placement of the
    // cards.
    EXPECT_EQ(fly->geometry(), QGuiApplication::primaryScreen()->geometry());

    // Started again while the first still flies: the old one goes at once, the new one stays
    // past the old one's removal.
    at(S::welcome);
    ctl->start();
    QPointer<QWidget> second = windows->flyPanel();
    ASSERT_NE(second, fly.data());
    EXPECT_TRUE(waitFor([&] { return fly.isNull() || !fly->isVisible(); }, 5000));
    // Waits for the second flight to end by itself, after the first is gone; only then may
    // flyPanel() be null.
    WAIT_FOR(second.isNull(), 2000);
    EXPECT_EQ(windows->flyPanel(), nullptr);
}

TEST_F(TourWindowsTest, ReturnStartsOnlyFromTheWelcomeCardsKeyboard)
{
    at(S::welcome);
    QWidget other;
    other.show();
    other.activateWindow();
    // Activation is asynchronous, so the key is sent only once the other window really has the
    // focus.
    WAIT_FOR(QGuiApplication::focusWindow() == other.windowHandle(), 2000);
    QTest::keyClick(&other, Qt::Key_Return);
    EXPECT_EQ(tour.step(), S::welcome) << "Return in another window is not the tour's";

    QWindow *w = windows->welcome().window()->windowHandle();
    w->requestActivate();
    WAIT_FOR(QGuiApplication::focusWindow() == w, 2000);
    // Sent to the window and not to a widget, so Qt routes it the way it routes a real key press.
    QTest::keyClick(w, Qt::Key_Return);
    EXPECT_EQ(tour.step(), S::leaving);
}

TEST_F(TourWindowsTest, ToastFollowsEachArrival)
{
    // No launch comes before this: arrivals are announced by the controller on their own.
    ctl->memberJoined(QStringLiteral("한결"), QStringLiteral("디자인"));
    turn();
    TourPanel &t = windows->toast();
    ASSERT_TRUE(t.visible()) << "shown whether or not the tour runs";
    QWidget *first = t.card();
    ctl->memberJoined(QStringLiteral("바다"), QStringLiteral("디자인"));
    turn();
    EXPECT_NE(t.card(), first) << "a second arrival in the same team shows its own name";
    // Moves the fake scheduler on, so the toast's time runs out without a real wait.
    m_scheduler.advance(4.6);
    turn();
    EXPECT_FALSE(t.visible());
}

// An invitation link while signed out: the sign-in prompt, rebuilt when the preview tells more.
TEST_F(TourWindowsTest, InviteLinkSignedOutShowsTheSignInPrompt)
{
    QString seenTeam;
    int built = 0;
    TourWindows::Deps d;
    d.controller = ctl.get();
    d.store = &store();
    d.status = &status;
    d.team = &team;
    // Stands in for the sign-in sheet: it records the team name it was given and counts the
    // builds. It captures locals by reference while the windows live until TearDown, so nothing
    // may render after the test body ends.
    d.sheets.signIn = [&](const std::optional<team::InvitePreview> &, const QString &teamName, std::function<void()>,
                          std::function<void()>) -> QWidget * {
        seenTeam = teamName;
        ++built;
        auto *w = new QWidget;
        w->setFixedSize(530, 300);
        return w;
    };
    windows.reset();
    windows = std::make_unique<TourWindows>(d);

    ctl->beginInvite(QStringLiteral("varno://j/abcd1234?t=%EB%94%94%EC%9E%90%EC%9D%B8"), false);
    turn();
    EXPECT_EQ(visible(), QStringList{"join"});
    EXPECT_EQ(windows->join().signature(), QStringLiteral("preview:0"));
    // The name comes from the link's t parameter, percent-encoded UTF-8, before any preview has
    // answered.
    EXPECT_EQ(seenTeam, QStringLiteral("디자인"));
    EXPECT_TRUE(windows->join().window()->takesFocus());
    const QRect area = screenArea();
    EXPECT_EQ(cardRect(windows->join()).top(), area.top() + qRound(area.height() * 0.2));

    ASSERT_EQ(team.previews.size(), 1);
    team::InvitePreview p;
    p.name = QStringLiteral("디자인");
    p.count = 2;
    // The fake keeps each request together with its callback; calling it plays the answer. The
    // count then turns the signature from preview:0 into preview:2, which forces the second build.
    team.previews.front().second(p);
    turn();
    EXPECT_EQ(windows->join().signature(), QStringLiteral("preview:2"));
    EXPECT_EQ(built, 2);
}

// The invitation's preview coming in while the person's press on the sign-in card is held (the
// card is built again for it): the press's click reaches the button it began on, and the new card
// comes after the release. Without a press the new card comes at once.
TEST_F(TourWindowsTest, APreviewComingInDuringAPressLeavesTheClickToItsButton)
{
    int clicked = 0, built = 0;
    TourWindows::Deps d;
    d.controller = ctl.get();
    d.store = &store();
    d.status = &status;
    d.team = &team;
    d.sheets.signIn = [&](const std::optional<team::InvitePreview> &, const QString &, std::function<void()>,
                          std::function<void()>) -> QWidget * {
        ++built;
        auto *w = new QWidget;
        w->setFixedSize(530, 300);
        auto *method = new QPushButton(QStringLiteral("이메일로 계속하기"), w);
        method->setObjectName(QStringLiteral("method"));
        method->setGeometry(300, 100, 200, 32);
        QObject::connect(method, &QPushButton::clicked, [&clicked] { ++clicked; });
        return w;
    };
    windows.reset();
    windows = std::make_unique<TourWindows>(d);
    // The second round is the control: the same preview with no press held.
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "a press held" : "no press");
        ctl->beginInvite(QStringLiteral("varno://j/abcd1234?t=%EB%94%94%EC%9E%90%EC%9D%B8"), false);
        turn();
        TourWindow *win = windows->join().window();
        // The events go in at window level, so the window must be exposed before it can receive
        // them.
        ASSERT_TRUE(win && QTest::qWaitForWindowExposed(win));
        QWidget *first = windows->join().card();
        ASSERT_TRUE(first);
        auto *method = first->findChild<QPushButton *>(QStringLiteral("method"));
        ASSERT_TRUE(method);
        QWindow *h = win->windowHandle();
        const QPoint at = method->mapTo(win, method->rect().center());
        ulong clock = held ? 500000 : 900000;
        auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
            // Goes in where the platform's own events do, so Qt keeps track of the held button and
            // the widget that was pressed. The time moves on by 80 per event, keeping the release
            // later than the press.
            qt_handleMouseEvent(h, at, h->mapToGlobal(at), buttons, Qt::LeftButton, type, Qt::NoModifier, int(clock += 80));
            QCoreApplication::processEvents();
        };
        const int clickedBefore = clicked, builtBefore = built;
        if (held)
            send(QEvent::MouseButtonPress, Qt::LeftButton);
        team::InvitePreview p;
        p.name = QStringLiteral("디자인");
        p.count = 2;
        ASSERT_FALSE(team.previews.empty());
        // The newest request: the first round's request is still at the front of the list in the
        // second.
        team.previews.back().second(p);
        turn();
        // The new card is built even while the press is held; only putting it in place is put off.
        EXPECT_EQ(built, builtBefore + 1);
        if (held) {
            EXPECT_EQ(windows->join().card(), first) << "the card went from under the press";
            send(QEvent::MouseButtonRelease, Qt::NoButton);
            EXPECT_EQ(clicked, clickedBefore + 1) << "the press's click went nowhere";
        }
        // The exchange after the release may take further turns of the event loop, so it is
        // polled.
        ASSERT_TRUE(testwait::until([&] { return windows->join().card() && windows->join().card() != first; }, 3000));
        EXPECT_TRUE(windows->join().card()->isVisible());
        EXPECT_EQ(windows->join().signature(), QStringLiteral("preview:2"));
        // Leaves the panel empty, so the second round starts with a first card of its own.
        windows->join().hide();
    }
}
