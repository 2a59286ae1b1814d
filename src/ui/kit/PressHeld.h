#pragma once
// A press being held: a view that would replace the control under it (a sheet rebuilt when an
// answer comes in from the server) waits for its release, so that the click reaches the control
// the press began on instead of nothing. The presses are the ones PressRule sees at the windows.
#include <functional>

class QObject;
class QWidget;

namespace varno::kit {

// Starts watching the application's presses, once: a view that asks about held presses calls it
// before any comes (the press rule's own controls start it too).
void watchPresses();
// Whether a press of the left button that began on `area` (or inside it) is still held.
bool pressHeldIn(const QWidget *area);
// Runs `then` right after the held press is released (once the release reached its control);
// at once when none is held. Dropped with `context`.
void afterRelease(QObject *context, std::function<void()> then);

} // namespace varno::kit
