#pragma once
// The tour behind the delegate's TourPort. Until the delegate's screens are attached and the
// tour's windows say they are built, it is unavailable and never takes the desktop: a first
// launch then opens the main window, and an invitation is kept for the team overlay.

#include "ui/tour/TourController.h"
#include "ui/tour/TourWindows.h"

#include <memory>

namespace varno::tour {

class TourRun final : public TourPort {
public:
    struct Screens {
        Store *store = nullptr;
        UIState *ui = nullptr;
        StatusItemPort *status = nullptr;
        CapturePort *capture = nullptr;
        TourSheetModel *sheet = nullptr;
        std::unique_ptr<TourTeam> team;
        Scheduler *scheduler = nullptr; // null: real timers
    };

    TourRun();
    ~TourRun() override;

    void attach(Screens screens);
    // Set by the tour's windows once their panels exist.
    std::function<bool()> windowsReady;
    // Builds the tour's windows over the attached controller; from then on the tour is
    // available. Null without a controller (no team sync, no capture).
    TourWindows *openWindows(TourWindows::JoinSheets sheets, std::function<bool()> trayShown,
                             std::function<bool()> hotKeyHeld = {});
    TourWindows *windows() const { return windows_.get(); }

    bool active() const override;
    Step step() const override;
    void setStep(Step step) override;
    void reset(Mode mode) override;
    void openSheet() override;
    void complete() override;
    void beginInvite(const QString &link, bool demo) override;
    bool available() const override;

    Tour &tour() { return *tour_; }
    TourController *controller() const { return controller_.get(); }

private:
    std::unique_ptr<Tour> tour_;
    UIState *ui_ = nullptr;
    Store *store_ = nullptr;
    StatusItemPort *status_ = nullptr;
    std::unique_ptr<TourTeam> team_;
    std::unique_ptr<Scheduler> ownScheduler_;
    std::unique_ptr<TourController> controller_;
    std::unique_ptr<TourWindows> windows_;
};

std::unique_ptr<TourRun> makeTourRun();

// Hands the delegate's screens to the tour when `port` is a TourRun; the composition root calls
// it once capture, team sync and the tray item exist. Without team sync the tour stays idle.
// `sheet` reads the practice sheet in quick capture; it must outlive the tour.
// `scheduler` runs the tour's delays; null: real timers.
void attachTour(TourPort &port, Store &store, UIState &ui, StatusItemPort &status, CapturePort *capture,
                team::TeamSync *sync, TourSheetModel *sheet = nullptr, Scheduler *scheduler = nullptr);

} // namespace varno::tour
