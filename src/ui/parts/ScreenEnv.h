#pragma once

// What every screen reads: the long-lived objects of the application, handed down by the
// composition root. Pointers that may be null say so.
class Store;

namespace varno::kit {
class OverlayLayer;
class AnchorRegistry;
class Ticker;
} // namespace varno::kit

namespace varno {

class UIState;
class CaptureModel;
class Tour;
namespace team {
class TeamSync;
}
namespace update {
class UpdateCheck;
}

struct ScreenEnv {
    Store *store = nullptr;
    UIState *ui = nullptr;
    team::TeamSync *team = nullptr;       // null in tests without team sync
    update::UpdateCheck *updates = nullptr; // null until the update check exists
    Tour *tour = nullptr;                 // null while no tour runs
    CaptureModel *capture = nullptr;      // the quick-capture model, shared by panel and overlay
    kit::OverlayLayer *overlay = nullptr; // the main window's overlay layer
    kit::AnchorRegistry *anchors = nullptr;
    kit::Ticker *ticker = nullptr; // minute, midnight and wake ticks for time-based texts
};

} // namespace varno
