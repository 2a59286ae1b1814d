#pragma once
// The real tray item for the application delegate: the tray the desktop offers, the popover's
// actions wired to the delegate and the update check.
#include "app/Ports.h"

#include <memory>

class Store;

namespace varno {

class AppDelegate;

namespace menubar {
std::unique_ptr<StatusItemPort> makeStatusItem(Store &store, AppDelegate &app, UpdatePort &update);
} // namespace menubar

} // namespace varno
