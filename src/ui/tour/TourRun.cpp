#include "ui/tour/TourRun.h"

#include "app/UIState.h"
#include "ui/parts/InviteCode.h"

namespace varno::tour {

TourRun::TourRun() : tour_(std::make_unique<Tour>()) {}

TourRun::~TourRun()
{
    windows_.reset(); // before the controller they draw
    controller_.reset(); // before the team adapter and scheduler it holds
}

TourWindows *TourRun::openWindows(TourWindows::JoinSheets sheets, std::function<bool()> trayShown,
                                  std::function<bool()> hotKeyHeld)
{
    if (!controller_ || windows_)
        return windows_.get();
    TourWindows::Deps d;
    d.controller = controller_.get();
    d.store = store_;
    d.status = status_;
    d.team = team_.get();
    d.sheets = std::move(sheets);
    d.trayShown = std::move(trayShown);
    d.hotKeyHeld = std::move(hotKeyHeld);
    windows_ = std::make_unique<TourWindows>(std::move(d));
    TourWindows *w = windows_.get();
    windowsReady = [w] { return w != nullptr; };
    return w;
}

void TourRun::attach(Screens s)
{
    Q_ASSERT(!controller_);
    ui_ = s.ui;
    store_ = s.store;
    status_ = s.status;
    team_ = std::move(s.team);
    Scheduler *scheduler = s.scheduler;
    if (!scheduler) {
        ownScheduler_ = std::make_unique<QtScheduler>();
        scheduler = ownScheduler_.get();
    }
    if (!s.store || !s.ui || !s.status || !s.capture || !team_)
        return;
    TourController::Deps d;
    d.tour = tour_.get();
    d.store = s.store;
    d.ui = s.ui;
    d.status = s.status;
    d.capture = s.capture;
    d.sheet = s.sheet;
    d.team = team_.get();
    d.scheduler = scheduler;
    controller_ = std::make_unique<TourController>(d);
    controller_->openWorkspace = [this](Pane pane) {
        if (openWorkspace)
            openWorkspace(pane);
    };
    controller_->appWindow = [this]() -> QWidget * { return appWindow ? appWindow() : nullptr; };

    // Screens that hold the tour model reach the controller through its callbacks; without the
    // tour's windows those must not start a run either.
    Tour &t = *tour_;
    t.onInvite = [this, f = t.onInvite](const QString &link) {
        if (available())
            f(link);
        else
            beginInvite(link, false);
    };
    t.onTeamCreated = [this, f = t.onTeamCreated](const QUuid &id) {
        if (available())
            f(id);
    };
    t.onInviteCopied = [this, f = t.onInviteCopied](const QUuid &id) {
        if (available())
            f(id);
    };
    t.onReplay = [this, f = t.onReplay] {
        if (available())
            f();
    };
}

bool TourRun::available() const
{
    return controller_ && windowsReady && windowsReady();
}

bool TourRun::active() const
{
    return tour_->active();
}

TourPort::Step TourRun::step() const
{
    return tour_->step();
}

void TourRun::setStep(Step step)
{
    if (tour_->active() || available())
        tour_->setStep(step);
}

// Without windows a running tour would hold the hot key with nothing on screen.
void TourRun::reset(Mode mode)
{
    if (available())
        controller_->reset(mode);
}

void TourRun::openSheet()
{
    if (controller_ && tour_->active())
        controller_->openSheet();
}

void TourRun::complete()
{
    if (controller_ && tour_->active())
        controller_->complete();
}

void TourRun::beginInvite(const QString &link, bool demo)
{
    if (available()) {
        controller_->beginInvite(link, demo);
        return;
    }
    // Kept for the team overlay, which offers a remembered invitation when it opens; without the
    // tour's windows the invitation opens that overlay in the main window.
    if (team_)
        if (const auto code = parts::inviteCode(link)) {
            team_->setRememberedInvite(code->toUpper()); // as the server writes codes
            if (openWorkspace)
                openWorkspace(Pane::now);
            if (ui_)
                ui_->setTeamFlow(TeamFlow::of(TeamFlow::Kind::joinCode));
        }
}

std::unique_ptr<TourRun> makeTourRun()
{
    return std::make_unique<TourRun>();
}

void attachTour(TourPort &port, Store &store, UIState &ui, StatusItemPort &status, CapturePort *capture,
                team::TeamSync *sync, TourSheetModel *sheet, Scheduler *scheduler)
{
    auto *run = dynamic_cast<TourRun *>(&port);
    if (!run || run->controller() || !capture || !sync)
        return;
    TourRun::Screens s;
    s.store = &store;
    s.ui = &ui;
    s.status = &status;
    s.capture = capture;
    s.sheet = sheet;
    s.scheduler = scheduler;
    s.team = tourTeamOver(*sync);
    run->attach(std::move(s));
}

} // namespace varno::tour
