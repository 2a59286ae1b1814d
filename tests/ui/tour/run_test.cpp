#include "TourFakes.h"

#include "ui/tour/TourRun.h"

using namespace tourtest;

namespace {

// A team stand-in that reports to the test after the run takes ownership of it.
class SharedTeam final : public TourTeam {
public:
    explicit SharedTeam(FakeTeam &to) : to_(to) {}
    std::optional<QString> email() const override { return to_.email(); }
    bool busy() const override { return false; }
    std::optional<QString> error() const override { return to_.error(); }
    void setError(const std::optional<QString> &e) override { to_.setError(e); }
    void setRememberedInvite(const QString &c) override { to_.setRememberedInvite(c); }
    void resetLogin() override { to_.resetLogin(); }
    void preview(const QString &c, std::function<void(std::optional<team::InvitePreview>)> d) override
    {
        to_.preview(c, std::move(d));
    }
    void joinTeam(const QString &c, std::function<void(std::optional<Team>)> d) override { to_.joinTeam(c, std::move(d)); }
    void whenSignedIn(const QString &c, std::function<void()> t, std::function<void(bool)> d) override
    {
        to_.whenSignedIn(c, std::move(t), std::move(d));
    }

private:
    FakeTeam &to_;
};

} // namespace

class TourRunTest : public TourTest {
protected:
    void attach(TourRun &run)
    {
        TourRun::Screens s;
        s.store = &store();
        s.ui = &ui;
        s.status = &status;
        s.capture = &capture;
        s.sheet = &sheet;
        s.team = std::make_unique<SharedTeam>(team);
        s.scheduler = &m_scheduler;
        run.attach(std::move(s));
    }
};

// Without its windows the tour must not take the desktop: the delegate then shows the main
// window on a first launch, and the hot key and captures keep their usual road.
TEST_F(TourRunTest, WithoutWindowsTheTourStaysOutOfTheWay)
{
    ctl.reset(); // the run makes its own controller
    TourRun run;
    EXPECT_FALSE(run.available());
    attach(run);
    EXPECT_FALSE(run.available()) << "screens attached, no windows yet";

    run.reset(TourPort::Mode::personal);
    run.setStep(TourPort::Step::welcome);
    EXPECT_FALSE(run.active());
    EXPECT_FALSE(run.ownsDesktop());
    run.openSheet();
    EXPECT_FALSE(capture.config);

    run.beginInvite(QStringLiteral("https://example.invalid/j/abcd1234?t=x"), false);
    EXPECT_FALSE(run.active());
    EXPECT_EQ(team.remembered, QStringLiteral("ABCD1234")) << "the invitation is kept, not lost";

    // Screens holding the model cannot start a run either.
    team.remembered.reset();
    run.tour().onInvite(QStringLiteral("wxyz9876"));
    run.tour().onReplay();
    run.tour().onInviteCopied(QUuid::createUuid());
    EXPECT_FALSE(run.active());
    EXPECT_EQ(team.remembered, QStringLiteral("WXYZ9876"));

    bool built = false;
    run.windowsReady = [&built] { return built; };
    EXPECT_FALSE(run.available());
    built = true;
    EXPECT_TRUE(run.available());
    run.reset(TourPort::Mode::personal);
    run.setStep(TourPort::Step::welcome);
    EXPECT_TRUE(run.ownsDesktop());
    run.complete();
    EXPECT_FALSE(run.active());
    EXPECT_TRUE(store().s().onboarded);
}

TEST_F(TourRunTest, ControllerOpensTheWorkspaceThroughTheDelegateHook)
{
    ctl.reset();
    TourRun run;
    attach(run);
    run.windowsReady = [] { return true; };
    QList<Pane> panes;
    run.openWorkspace = [&panes](Pane p) { panes.append(p); };
    run.reset(TourPort::Mode::personal);
    run.setStep(TourPort::Step::welcome);
    run.controller()->skip();
    EXPECT_EQ(panes, QList<Pane>{Pane::now});
}
