#pragma once
// The real tray item for the application delegate: the tray the desktop offers, the popover's
// actions wired to the delegate and the update check.
#include "app/Ports.h"

#include <memory>

class Store;

namespace varno {

class AppDelegate;

namespace update {
class UpdateCheck;
}

namespace menubar {
// `check`, when there is one, gives the popover its update row and keeps it current.
std::unique_ptr<StatusItemPort> makeStatusItem(Store &store, AppDelegate &app, UpdatePort &update,
                                               update::UpdateCheck *check = nullptr);
} // namespace menubar

} // namespace varno
