#pragma once

#include <QString>

// Whether the global capture key works in this session. Many window managers hold Alt+Space
// for their window menu; then the key never reaches us, and the places that name it say how
// capture is reached here instead (the window's Ctrl+N, the tray, a key the desktop binds to
// `varno --capture`).
namespace varno::platform {

// True once the shell has tried to grab Alt+Space and another program holds it. False before
// the attempt, where the key works, and where no global keys exist at all.
bool hotKeyHeld();
// Set by the shell with the outcome of its grab.
void setHotKeyHeld(bool held);

// The chord on which the desktop itself runs `varno --capture` (GNOME's custom binding that the
// user let the app add), as a person reads it ("Ctrl+Alt+Space"); empty without one. Main thread.
QString desktopCaptureChord();
void setDesktopCaptureChord(const QString &chord);

} // namespace varno::platform
