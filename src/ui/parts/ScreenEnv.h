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
}
namespace varno::capture {
class CaptureModel;
}
namespace varno::team {
class TeamSync;
}
namespace varno::tour {
class Tour;
}
namespace varno::update {
class UpdateCheck;
}
namespace varno::parts {


struct ScreenEnv {
    Store *store = nullptr;
    UIState *ui = nullptr;
    team::TeamSync *team = nullptr;       // null in tests without team sync
    update::UpdateCheck *updates = nullptr; // null until the update check exists
    tour::Tour *tour = nullptr;                 // null while no tour runs
    capture::CaptureModel *capture = nullptr;      // the quick-capture model, shared by panel and overlay
    kit::OverlayLayer *overlay = nullptr; // the main window's overlay layer
    kit::AnchorRegistry *anchors = nullptr;
    kit::Ticker *ticker = nullptr; // minute, midnight and wake ticks for time-based texts
};

} // namespace varno::parts
