/*
 * Drives the tour's controller through fakes for the tray item and the capture sheet, with a
 * scheduler the test moves by hand. A test launches a tour, sets a step or walks to it, acts
 * through the controller or a fake, and then reads the tour, the store and the fakes. Timed
 * changes need m_scheduler.advance(), and drawing and tip moves need turn(), so a check made too
 * early sees the old state. Tables launch again for each row to begin a new run, while the fakes
 * are shared within a test.
 */
#include "TourFakes.h"
#include "ui/tour/TourCoach.h"

using namespace tourtest;
using S = TourStep;
using M = TourMode;

// The whole personal road, from the welcome card to the last tip.
TEST_F(TourTest, PersonalTourEndToEnd)
{
    launch();
    turn();
    EXPECT_TRUE(ctl->ownsDesktop());
    EXPECT_TRUE(status.hidden); // the pill hides its content under the welcome card
    status.press();
    EXPECT_FALSE(status.open) << "a press at welcome is swallowed";

    ctl->start();
    EXPECT_EQ(tour.step(), S::leaving);
    // start() only enters leaving; the change to keys waits on the scheduler.
    m_scheduler.advance(0.68);
    EXPECT_EQ(tour.step(), S::keys);
    EXPECT_FALSE(status.hidden);

    capture1(QStringLiteral("장보기"));
    EXPECT_EQ(tour.step(), S::saved);
    EXPECT_FALSE(capture.panelVisible());
    EXPECT_EQ(capture.flights, 1);
    const auto inbox = store().cards(QStringLiteral("모아둔 일"));
    ASSERT_FALSE(inbox.isEmpty());
    // The suggestion carries the id of the stored card, which is how the choice below can start
    // that very card. The saved record names no folder, although the card lies in the inbox: an
    // untagged line is not reported as filed into a folder.
    EXPECT_EQ(tour.suggest(), (Tour::Suggest{inbox.first().id, QStringLiteral("장보기"), QStringLiteral("모아둔 일")}));
    EXPECT_EQ(tour.last(), (Tour::Saved{QStringLiteral("장보기"), std::nullopt, false, false}));
    turn();
    EXPECT_TRUE(status.highlight);

    // The same press that was swallowed at welcome now opens the popover with the suggestion in
    // it.
    status.press();
    EXPECT_EQ(tour.step(), S::picking);
    ASSERT_TRUE(status.pick);
    EXPECT_EQ(status.pick->label, QStringLiteral("방금 담아둔 것"));
    EXPECT_EQ(status.pick->title, QStringLiteral("장보기"));
    EXPECT_TRUE(status.open);
    const auto choose = status.pick->choose; // choosing takes the pick away
    choose();
    EXPECT_EQ(tour.step(), S::pinned);
    EXPECT_FALSE(status.open);
    // The pick goes with the card at once: a double click's second press on the fading card is
    // the kit's press rule's to refuse.
    EXPECT_FALSE(status.pick);
    ASSERT_TRUE(store().s().now);
    EXPECT_EQ(store().s().now->title, QStringLiteral("장보기"));
    EXPECT_EQ(store().s().now->cardID, inbox.first().id);

    ctl->next();
    EXPECT_EQ(tour.step(), S::folder);
    ctl->openSheet();
    ASSERT_TRUE(capture.config);
    EXPECT_TRUE(capture.config->folderStep);
    EXPECT_FALSE(capture.config->team);
    // Typed and submitted by hand because the open sheet was examined first. Without a tag the
    // sheet closes back to folder, not on to folderSaved.
    type(QStringLiteral("아무 태그 없음"));
    capture.submit();
    EXPECT_EQ(tour.step(), S::folder) << "the second capture must name a folder";

    capture1(QStringLiteral("여권 챙기기 #출장"));
    EXPECT_EQ(tour.step(), S::folderSaved);
    EXPECT_EQ(tour.last(), (Tour::Saved{QStringLiteral("여권 챙기기"), QStringLiteral("출장"), true, false}));
    EXPECT_TRUE(store().s().folderOrder.contains(QStringLiteral("출장")));
    EXPECT_EQ(store().cards(QStringLiteral("출장")).size(), 1);

    // openApp() gives the desktop back and marks the person onboarded before the tips begin; the
    // tour itself stays active until onFinish().
    ctl->openApp();
    EXPECT_EQ(tour.step(), S::appTips);
    EXPECT_TRUE(store().s().onboarded);
    EXPECT_FALSE(ctl->ownsDesktop());
    EXPECT_EQ(opened, QList<Pane>{Pane::now});

    // Each personal tip moves on in its own way: the first when the detail opens, the second by
    // its button, the third when the works pane is shown. The first and third need a turn, the
    // button does not.
    ui.setNowDetail(true);
    turn();
    EXPECT_EQ(tour.tip(), 1);
    tour.onNextTip();
    EXPECT_EQ(tour.tip(), 2);
    ui.setPane(Pane::works);
    turn();
    // Tip 3 is one past the table of three, so there is no tip to show, yet the tour is still
    // active and not ended by this alone.
    EXPECT_EQ(tour.tip(), 3);
    EXPECT_FALSE(tour.currentTip());
    tour.onFinish();
    EXPECT_FALSE(tour.active());
    EXPECT_EQ(store().s().tours, QStringList{QStringLiteral("personal")});
    turn();
    EXPECT_FALSE(status.hidden);
    EXPECT_FALSE(status.highlight);
}

TEST_F(TourTest, PressOnTheTrayItemPerStep)
{
    struct Case {
        S step;
        bool swallowed;
    };
    // The table leaves out saved and picking, where a press offers the pick; the tests around it
    // cover them. A swallowed press returns true, and in no row here may a pick appear.
    const Case cases[] = {
        {S::welcome, true},  {S::leaving, true},  {S::joinSheet, true}, {S::joinedChoice, true},
        {S::login, true},    {S::keys, false},    {S::pinned, false},   {S::folder, false},
        {S::folderSaved, false}, {S::appTips, false}, {S::invite, false},
    };
    for (const auto &c : cases) {
        launch();
        tour.setStep(c.step);
        // The rows share one fake tray item, so a popover opened in one row must not carry over
        // into the next.
        status.open = false;
        EXPECT_EQ(ctl->statusClicked(), c.swallowed) << int(c.step);
        EXPECT_FALSE(status.pick);
    }
    // Welcome swallowed the press in the first row; with the tour inactive the same step must let
    // it through.
    tour.setActive(false);
    tour.setStep(S::welcome);
    EXPECT_FALSE(ctl->statusClicked()) << "no tour, no swallowing";
}

TEST_F(TourTest, PickingPopoverClosedAnotherWayComesBack)
{
    launch();
    tour.setStep(S::keys);
    capture1(QStringLiteral("한 줄"));
    status.press();
    ASSERT_EQ(tour.step(), S::picking);
    // Setting the flag directly closes the popover without telling the controller, so the step is
    // still picking. The next press has to offer the pick again, or the tour would be stuck there.
    status.open = false; // the popover went away without a choice
    status.press();
    EXPECT_TRUE(status.open);
    EXPECT_EQ(tour.step(), S::picking);
    EXPECT_TRUE(status.pick);
}

TEST_F(TourTest, SheetOpensOnlyFromItsSteps)
{
    // These two lists decide where the hot key may open the sheet. The sheet step itself is in
    // neither.
    const S open[] = {S::keys, S::saved, S::pinned, S::folder, S::folderSaved, S::invite};
    const S closed[] = {S::welcome, S::leaving, S::picking, S::appTips, S::joinSheet, S::joinedChoice, S::login};
    for (S s : open) {
        launch();
        tour.setStep(s);
        ctl->openSheet();
        EXPECT_EQ(tour.step(), S::sheet);
        // Opening stores the step it came from in prev(), and hiding the sheet reads it back. That
        // is what makes Esc return to six different steps.
        EXPECT_EQ(tour.prev(), s);
        capture.hide(); // Esc: back where it came from
        EXPECT_EQ(tour.step(), s);
    }
    for (S s : closed) {
        launch();
        tour.setStep(s);
        ctl->openSheet();
        EXPECT_EQ(tour.step(), s);
        EXPECT_FALSE(capture.config);
    }
}

TEST_F(TourTest, EmptySaveShakesAndStays)
{
    launch();
    tour.setStep(S::keys);
    // A lone "#" parses to empty text and no folder, so there is nothing to file. The sheet stays
    // open, and the shake is a flag the scheduler clears, here within 0.45.
    capture1(QStringLiteral("#"));
    EXPECT_EQ(tour.step(), S::sheet);
    EXPECT_TRUE(sheet.shake);
    EXPECT_TRUE(capture.panelVisible());
    m_scheduler.advance(0.45);
    EXPECT_FALSE(sheet.shake);
    EXPECT_TRUE(store().cards(QStringLiteral("모아둔 일")).isEmpty());
}

TEST_F(TourTest, FirstCaptureIntoANewFolderSuggestsThatFolder)
{
    launch();
    tour.setStep(S::keys);
    // No folder of this name exists yet, so the capture makes it. The suggestion must then point
    // at the card in the new folder, not at the inbox.
    capture1(QStringLiteral("장보기 #여름"));
    ASSERT_TRUE(tour.last());
    EXPECT_TRUE(tour.last()->isNew);
    ASSERT_TRUE(tour.suggest());
    EXPECT_EQ(tour.suggest()->folder, QStringLiteral("여름"));
    EXPECT_EQ(tour.suggest()->id, store().cards(QStringLiteral("여름")).first().id);
}

// A name the store refuses must not be reported as made, nor suggested.
TEST_F(TourTest, RefusedFolderFilesIntoTheInbox)
{
    launch();
    tour.setStep(S::keys);
    // The store does not take this name, so the card falls back to the inbox and the record shows
    // neither a folder nor a new one. The suggestion has to follow the card there, or its id and
    // folder would not match.
    capture1(QStringLiteral("장보기 #기본"));
    EXPECT_EQ(tour.last(), (Tour::Saved{QStringLiteral("장보기"), std::nullopt, false, false}));
    const auto inbox = store().cards(QStringLiteral("모아둔 일"));
    ASSERT_EQ(inbox.size(), 1);
    EXPECT_EQ(tour.suggest(), (Tour::Suggest{inbox.first().id, QStringLiteral("장보기"), QStringLiteral("모아둔 일")}));
    // The pick then starts the real card, no phantom.
    status.press();
    const auto choose = status.pick->choose; // choosing takes the pick away
    choose();
    EXPECT_EQ(store().s().now->cardID, inbox.first().id);

    // At the folder step a refused name is no folder either, and the step says why.
    tour.setStep(S::folder);
    capture1(QStringLiteral("다른 일 #휴지통"));
    EXPECT_EQ(tour.step(), S::folder);
    EXPECT_FALSE(tour.last()->folder);
    EXPECT_EQ(tour.refused(), QStringLiteral("휴지통"));
    // The input is filled by hand and passed straight to coachSpec(), so the wording is checked
    // without drawing a card.
    CoachInput in;
    in.step = S::folder;
    in.last = tour.last();
    in.refused = tour.refused();
    const auto card = coachSpec(in);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->content.title, QStringLiteral("#휴지통은 쓸 수 없는 폴더 이름이에요."));
    // The two inputs differ in refused alone, so the signature must take that field in.
    CoachInput before = in;
    before.refused.reset();
    EXPECT_NE(coachSignature(in), coachSignature(before)) << "the card is drawn anew with the reason";

    // A name that works next time files the card and the reason goes.
    capture1(QStringLiteral("다른 일 #출장"));
    EXPECT_EQ(tour.step(), S::folderSaved);
    EXPECT_FALSE(tour.refused());
}

TEST_F(TourTest, ExistingFolderIsNotNew)
{
    launch();
    tour.setStep(S::folder);
    // This folder exists already: the record says it is not new, but the step still moves to
    // folderSaved, since naming any usable folder is enough.
    capture1(QStringLiteral("짐 싸기 #여행"));
    EXPECT_EQ(tour.step(), S::folderSaved);
    EXPECT_EQ(tour.last(), (Tour::Saved{QStringLiteral("짐 싸기"), QStringLiteral("여행"), false, false}));
}

// A personal tour's line sent to one of the person's teams (the sheet's chip named it): the
// saved card says the team it went to, never the person's cloud; one kept for the person says
// the cloud again.
TEST_F(TourTest, SavedCardNamesTheTeamTheLineWentTo)
{
    launch();
    const Team t = addTeam(QStringLiteral("디자인팀"), false);
    tour.setStep(S::keys);
    capture1(QStringLiteral("시안 정리"), Store::CaptureTarget::team(t.id));
    EXPECT_EQ(tour.step(), S::saved);
    EXPECT_EQ(tour.savedTeam(), QStringLiteral("디자인팀"));
    // The team must be named and the cloud left out both with a tray item and without one.
    for (const bool noTray : {false, true}) {
        CoachInput in;
        in.step = tour.step();
        in.mode = tour.mode();
        in.last = tour.last();
        in.savedTeam = tour.savedTeam();
        in.noTray = noTray;
        const auto spec = coachSpec(in);
        ASSERT_TRUE(spec);
        EXPECT_TRUE(spec->content.body.contains(QStringLiteral("디자인팀"))) << spec->content.body.toStdString();
        EXPECT_FALSE(spec->content.body.contains(QStringLiteral("구름"))) << spec->content.body.toStdString();
        EXPECT_FALSE(spec->content.btn) << "no button opens the person's cloud";
    }

    // The second line has no team target, so savedTeam() must be emptied; a name left from the
    // first capture would make the card tell of the wrong place.
    tour.setStep(S::saved);
    capture1(QStringLiteral("장보기"));
    EXPECT_FALSE(tour.savedTeam());
}

TEST_F(TourTest, SaveFromLaterStepsReturnsThere)
{
    // From keys and folder a good capture moves the tour on; from these three steps it goes back
    // to where the sheet was opened. The steps are set directly, so no earlier capture has left a
    // suggestion.
    for (S s : {S::saved, S::pinned, S::folderSaved}) {
        launch();
        tour.setStep(s);
        capture1(QStringLiteral("또 하나"));
        EXPECT_EQ(tour.step(), s);
        EXPECT_FALSE(tour.suggest()) << "only the first capture makes the suggestion";
    }
}

TEST_F(TourTest, HotKeyTwiceOpensAndClosesTheSheet)
{
    launch();
    tour.setStep(S::keys);
    ctl->openSheet();
    EXPECT_EQ(tour.step(), S::sheet);
    capture.hide(); // what the delegate does with the hot key at sheet
    EXPECT_EQ(tour.step(), S::keys);
}

// A sheet left open across a restart must not save into the new run.
TEST_F(TourTest, ResetAndCompleteHideTheSheet)
{
    launch();
    tour.setStep(S::keys);
    ctl->openSheet();
    type(QStringLiteral("예전 것"));
    // reset() closes the sheet and files its text but leaves the step alone, so the test sets
    // welcome itself, as a caller has to.
    ctl->reset(M::personal);
    tour.setStep(S::welcome);
    EXPECT_FALSE(capture.panelVisible());
    EXPECT_FALSE(capture.config);
    // What the sheet held is filed as an ordinary card, once; the gone sheet saves nothing.
    const auto inbox = [this] { return store().cards(QStringLiteral("모아둔 일")); };
    ASSERT_EQ(inbox().size(), 1);
    EXPECT_EQ(inbox().first().text, QStringLiteral("예전 것"));
    // The sheet is gone, so this save must change neither the step, the last record nor the inbox;
    // otherwise the text just filed would be filed twice.
    ctl->save();
    EXPECT_EQ(tour.step(), S::welcome);
    EXPECT_FALSE(tour.last());
    EXPECT_EQ(inbox().size(), 1);

    tour.setStep(S::keys);
    ctl->openSheet();
    type(QString());
    // complete() has to close an open sheet as reset() does, and it also ends the tour.
    ctl->complete();
    EXPECT_FALSE(capture.panelVisible());
    EXPECT_FALSE(tour.active());
    ctl->save();
    EXPECT_EQ(inbox().size(), 1) << "an empty sheet files nothing";
}

TEST_F(TourTest, ResetKeepsTheStepAndCancelsTimers)
{
    launch();
    ctl->start();
    ctl->reset(M::personal);
    EXPECT_EQ(tour.step(), S::leaving) << "reset leaves the step to its caller";
    // 1 is well past the 0.68 the end-to-end test waits for keys, so a timer that outlived the
    // reset would show here.
    m_scheduler.advance(1);
    EXPECT_EQ(tour.step(), S::leaving) << "the hot-key step of the old run is cancelled";
}

TEST_F(TourTest, StartOnlyAtWelcome)
{
    launch();
    tour.setStep(S::keys);
    // A start that arrives late must not throw a running tour back to leaving.
    ctl->start();
    EXPECT_EQ(tour.step(), S::keys);
}

TEST_F(TourTest, MateAvoidsTheUsersOwnName)
{
    AppState s = store().s();
    // The white space around the name matters: compared untrimmed, it would not equal the default
    // mate "한결", and the person would meet a mate with their own name. It is stored before
    // launch(), so it is there when the mate is picked.
    s.userName = QStringLiteral(" 한결\t");
    store().setS(s);
    launch();
    EXPECT_EQ(tour.mate, QStringLiteral("새봄"));
}

TEST_F(TourTest, SkipOpensThePaneOfTheMode)
{
    launch();
    // One call does what the full road does through openApp() and onFinish(): it opens the pane,
    // marks the person onboarded and records the mode among the finished tours.
    ctl->skip();
    EXPECT_EQ(opened, QList<Pane>{Pane::now});
    EXPECT_TRUE(store().s().onboarded);
    EXPECT_EQ(store().s().tours, QStringList{QStringLiteral("personal")});
}

// Repeated announcements of one opening move one tip.
TEST_F(TourTest, DeferredTipMovesOnce)
{
    launch();
    tour.setStep(S::folderSaved);
    ctl->openApp();
    // The detail opens twice before the turn, but the move is deferred and made once, so the tip
    // goes from 0 to 1 and not to 2.
    ui.setNowDetail(true);
    ui.setNowDetail(false);
    ui.setNowDetail(true);
    turn();
    EXPECT_EQ(tour.tip(), 1);

    // The third tip waits for the works pane. It is shown twice within one turn with other panes
    // between, and the tip still ends at 3.
    tour.setTip(2);
    ui.setPane(Pane::archive);
    ui.setPane(Pane::works);
    ui.setPane(Pane::now);
    ui.setPane(Pane::works);
    turn();
    EXPECT_EQ(tour.tip(), 3);
}

TEST_F(TourTest, PaneTipsMatchTheirTargets)
{
    struct Case {
        M mode;
        int tip;
        Pane pane;
        bool moves;
    };
    // A pane moves the tip only if the current tip waits for it. Personal tip 1 has a button, so
    // even the works pane leaves it alone, and the first joined tip points at teamworks, so the
    // team pane does not count.
    const Case cases[] = {
        {M::personal, 2, Pane::works, true},   {M::personal, 2, Pane::team, false},
        {M::personal, 1, Pane::works, false},  {M::invited, 2, Pane::team, true},
        {M::invited, 3, Pane::teamhome, true}, {M::joined, 0, Pane::team, false},
        {M::creator, 0, Pane::team, true},
    };
    for (const auto &c : cases) {
        // No row uses the account pane, so the setPane() below is a real change even when the last
        // row ended on the same pane, as the joined and creator rows do.
        ui.setPane(Pane::account);
        launch(c.mode);
        tour.setStep(S::appTips);
        tour.setTip(c.tip);
        ui.setPane(c.pane);
        turn();
        EXPECT_EQ(tour.tip(), c.tip + (c.moves ? 1 : 0)) << tourModeName(c.mode).toStdString() << c.tip;
    }
}

TEST_F(TourTest, ManyChangesOneRender)
{
    launch();
    // This turn uses up the render that launch() asked for, so the count taken next is a steady
    // base.
    turn();
    const int before = ctl->renders();
    for (int i = 0; i < 20; ++i) {
        // Twenty rounds touch both the tour and the store, and their requests must fold into the
        // single render of the next turn.
        tour.setCodeError(i % 2);
        store().showToast(QStringLiteral("x"), 1);
    }
    turn();
    EXPECT_EQ(ctl->renders(), before + 1);
}

TEST_F(TourTest, PillIsWrittenOnlyOnChange)
{
    launch();
    turn();
    // Code entry is tour state that the pill does not show. Switching it on and off, with a turn
    // after each, must not write the pill again.
    const int writes = status.pillWrites;
    tour.setCodeEntry(true);
    turn();
    tour.setCodeEntry(false);
    turn();
    EXPECT_EQ(status.pillWrites, writes);
}

TEST_F(TourTest, HandlersOutliveTheController)
{
    launch();
    ctl->start();
    // This is the smart pointer's reset(), which destroys the controller, not the controller's own
    // reset(mode). The timer from start() and the handlers in the tour, the tray item and the
    // sheet are still there to be called, and each must do nothing once the controller is gone;
    // the step therefore stays at leaving.
    ctl.reset();
    m_scheduler.advance(1);
    tour.onFinish();
    EXPECT_FALSE(status.tourClick());
    capture.onTourSave();
    EXPECT_EQ(tour.step(), S::leaving);
}

// Return belongs to the welcome card only while it has the keyboard and no syllable is being
// composed; anywhere else (the main window, a Hangul commit) the key passes through.
TEST_F(TourTest, ReturnStartsOnlyFromTheWelcomeCard)
{
    struct Case {
        S step;
        bool codeEntry, keyboard, composing, starts;
    };
    // The first row meets every condition, and each later row breaks just one: code entry open, no
    // keyboard, a syllable being composed, another step. The result also tells the caller whether
    // the key was used.
    const Case cases[] = {
        {S::welcome, false, true, false, true},  {S::welcome, true, true, false, false},
        {S::welcome, false, false, false, false}, {S::welcome, false, true, true, false},
        {S::keys, false, true, false, false},
    };
    for (const auto &c : cases) {
        launch();
        tour.setStep(c.step);
        tour.setCodeEntry(c.codeEntry);
        EXPECT_EQ(ctl->returnPressed(c.keyboard, c.composing), c.starts);
        EXPECT_EQ(tour.step(), c.starts ? S::leaving : c.step);
    }
    // The keyboard and composing arguments match the row that starts, so it is the inactive tour
    // that refuses.
    tour.setActive(false);
    tour.setStep(S::welcome);
    EXPECT_FALSE(ctl->returnPressed(true, false));
}

// The folder card's skip link jumps to the app; elsewhere openApp changes nothing.
TEST_F(TourTest, SkipAtFolderOpensTheApp)
{
    launch();
    tour.setStep(S::keys);
    ctl->openApp();
    EXPECT_EQ(tour.step(), S::keys);
    EXPECT_TRUE(opened.isEmpty());

    // No second capture was made here: the skip link goes from folder straight to the tips and
    // still marks the person onboarded.
    tour.setStep(S::folder);
    ctl->openApp();
    EXPECT_EQ(tour.step(), S::appTips);
    EXPECT_EQ(opened, QList<Pane>{Pane::now});
    EXPECT_TRUE(store().s().onboarded);
}
