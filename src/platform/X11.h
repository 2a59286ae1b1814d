#pragma once

#include <cstdint>

struct xcb_connection_t;

// Access to the X server connection that Qt already holds. Everything in this
// layer that talks to X goes through here, so running on another Qt platform
// (offscreen in unit tests, Wayland) simply finds no connection.
namespace varno::platform::x11 {

// Qt's own xcb connection, or null when Qt does not run on xcb.
xcb_connection_t *connection();

// Root window of the default screen; 0 without a connection.
uint32_t rootWindow();

// Looks up an atom by name (created when missing); 0 on failure.
uint32_t atom(const char *name);

} // namespace varno::platform::x11
