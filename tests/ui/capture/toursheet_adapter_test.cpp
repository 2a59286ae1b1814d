// The tour reading quick capture's practice sheet through the composition root's adapter: the
// line, destination and shake of the live model, the store's own folder list, and the whole
// road from the real panel's Return to what the tour records.
#include "root/TourSheetAdapter.h"
#include "ui/capture/CaptureField.h"
#include "ui/capture/CapturePanel.h"
#include "ui/capture/CaptureSheet.h"
#include "ui/capture/TourSheet.h"
#include "ui/support.h"
#include "ui/tour/TourFakes.h"

#include <gtest/gtest.h>

using namespace varno;
using namespace varno::capture;
using namespace varno::tour;
using namespace tourtest;

namespace {

class SheetTour : public StoreTest {
protected:
    void SetUp() override
    {
        AppState s = fresh();
        s.folderOrder = {QStringLiteral("여행")};
        s.folders[QStringLiteral("여행")];
        Team t = Team::create(QStringLiteral("디자인팀"));
        t.folders = {TeamFolder{QStringLiteral("스프린트"), {}}};
        s.teams = {t};
        s.teamEnabled = true;
        make(s);
        teamID = t.id;
        panel = std::make_unique<CapturePanel>(store());
        adapter = std::make_unique<TourSheetAdapter>(&panel->model(), &store());
        TourController::Deps d;
        d.tour = &tour;
        d.store = &store();
        d.ui = &ui;
        d.status = &status;
        d.capture = panel.get();
        d.sheet = adapter.get();
        d.team = &team;
        d.scheduler = &m_scheduler;
        ctl = std::make_unique<TourController>(d);
        ctl->reset(TourMode::personal);
        tour.setStep(TourStep::keys);
    }
    void TearDown() override
    {
        ctl.reset();
        panel.reset();
    }
    CaptureField *field() { return panel->sheet()->field(); }
    void typeAndReturn(const QString &text)
    {
        typeText(field(), text);
        QTest::keyClick(field(), Qt::Key_Return);
    }

    QUuid teamID;
    Tour tour;
    UIState ui;
    FakeStatus status;
    FakeTeam team;
    std::unique_ptr<CapturePanel> panel;
    std::unique_ptr<TourSheetAdapter> adapter;
    std::unique_ptr<TourController> ctl;
};

TEST_F(SheetTour, TheAdapterReadsTheLiveModelAndTheStoresFolders)
{
    ctl->openSheet();
    CaptureModel &m = panel->model();
    typeText(field(), QStringLiteral("초안"));
    EXPECT_EQ(adapter->text(), QStringLiteral("초안"));
    adapter->setShake(true);
    EXPECT_TRUE(m.shake());
    adapter->setShake(false);

    // Right after Shift+Tab the panel has not reloaded the model's folders yet; the tour's save
    // must still see the team's own.
    QTest::keyClick(field(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(adapter->target(), Store::CaptureTarget::team(teamID));
    EXPECT_NE(m.folders(), QStringList{QStringLiteral("스프린트")});
    EXPECT_EQ(adapter->folders(), QStringList{QStringLiteral("스프린트")});

    // Capture gone first (quitting): empty answers, no crash.
    ctl.reset();
    panel.reset();
    EXPECT_EQ(adapter->text(), QString());
    EXPECT_TRUE(adapter->folders().isEmpty());
    EXPECT_TRUE(adapter->target().isMe());
    adapter->setShake(true);
}

TEST_F(SheetTour, AnEmptyLineShakesTheSheetAndKeepsIt)
{
    ctl->openSheet();
    typeAndReturn(QStringLiteral("#여행"));
    EXPECT_TRUE(panel->model().shake());
    EXPECT_EQ(kit::PlainText::wholeText(panel->sheet()->tourSheet()->shown().hint), QStringLiteral("한 글자라도 적어야 저장돼요"));
    EXPECT_EQ(tour.step(), TourStep::sheet);
    EXPECT_EQ(panel->model().text(), QStringLiteral("#여행"));
    m_scheduler.advance(0.45);
    EXPECT_FALSE(panel->model().shake());
}

// A folder name the store refuses ("기본" is the former inbox): the card lands where the store
// put it, and the tour reports no new folder.
TEST_F(SheetTour, ARefusedFolderIsReportedAsTheStoreAnswered)
{
    ctl->openSheet();
    ASSERT_TRUE(panel->panelVisible());
    typeAndReturn(QStringLiteral("장보기 #기본"));
    ASSERT_TRUE(tour.last().has_value());
    EXPECT_EQ(tour.last()->title, QStringLiteral("장보기"));
    EXPECT_EQ(tour.last()->folder, std::nullopt);
    EXPECT_FALSE(tour.last()->isNew);
    EXPECT_FALSE(store().s().folderOrder.contains(QStringLiteral("기본")));
    ASSERT_EQ(store().s().inbox.size(), 1);
    EXPECT_EQ(store().s().inbox.first().text, QStringLiteral("장보기"));
    EXPECT_EQ(tour.step(), TourStep::saved);
    EXPECT_FALSE(panel->panelVisible());
    EXPECT_EQ(panel->model().tour(), std::nullopt);
    // The practice card is what the tray offers to pick.
    ASSERT_TRUE(tour.suggest().has_value());
    EXPECT_EQ(tour.suggest()->id, store().s().inbox.first().id);
}

TEST_F(SheetTour, ANewFolderIsMadeAndReported)
{
    ctl->openSheet();
    typeAndReturn(QStringLiteral("장보기 #개인"));
    ASSERT_TRUE(tour.last().has_value());
    EXPECT_EQ(tour.last()->folder, QStringLiteral("개인"));
    EXPECT_TRUE(tour.last()->isNew);
    EXPECT_EQ(store().cards(QStringLiteral("개인")).size(), 1);
}

// Replaying or finishing the tour while the practice sheet is open closes it, and nothing the
// old sheet does afterwards moves the new run.
TEST_F(SheetTour, ResetAndCompleteHideThePracticeSheet)
{
    ctl->openSheet();
    ASSERT_NE(panel->sheet()->tourSheet(), nullptr);
    ctl->reset(TourMode::personal);
    tour.setStep(TourStep::welcome);
    EXPECT_FALSE(panel->panelVisible());
    EXPECT_EQ(panel->model().tour(), std::nullopt);
    panel->onTourSave();
    EXPECT_EQ(tour.step(), TourStep::welcome);
    EXPECT_TRUE(store().s().inbox.isEmpty());

    tour.setStep(TourStep::keys);
    ctl->openSheet();
    ASSERT_TRUE(panel->panelVisible());
    ctl->complete();
    EXPECT_FALSE(panel->panelVisible());
    EXPECT_EQ(panel->model().tour(), std::nullopt);
}

TEST_F(SheetTour, EscapeReturnsToTheStepItCameFrom)
{
    tour.setStep(TourStep::pinned);
    ctl->openSheet();
    EXPECT_EQ(tour.step(), TourStep::sheet);
    QTest::keyClick(field(), Qt::Key_Escape);
    EXPECT_EQ(tour.step(), TourStep::pinned);
    EXPECT_FALSE(panel->panelVisible());
}

} // namespace
