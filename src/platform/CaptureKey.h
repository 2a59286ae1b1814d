#pragma once

#include <QString>
#include <QStringList>

// Whether the global capture key works in this session. Many window managers hold Alt+Space
// for their window menu; then the key never reaches us, and the places that name it say how
// capture is reached here instead (the window's Ctrl+N, the tray, a key the desktop binds to
// `varno --capture`).
namespace varno::platform {

// Why the key is out of reach, for the sentences that say so: another program holds it (X11),
// or a Wayland session that gives it to no program.
enum class KeyGap { none, heldByOther, waylandSession };
KeyGap captureKeyGap();
// Set by the shell with the outcome of its grab.
void setCaptureKeyGap(KeyGap gap);

// True once the shell has tried to grab Alt+Space and it is out of reach. False before the
// attempt, where the key works, and where no global keys exist at all.
bool hotKeyHeld();
// Held by another program (true) or free (false).
void setHotKeyHeld(bool held);

// The chord that opens capture from anywhere when it is not Alt+Space, as a person reads it: the
// one on which the desktop runs `varno --capture` (GNOME's custom binding that the user let the
// app add), or the key the desktop gave the app's action ("Meta+Space", chosen in Plasma's
// settings); empty without one. Main thread.
QString desktopCaptureChord();
void setDesktopCaptureChord(const QString &chord);

// The program the desktop says holds Alt+Space ("KRunner"), where the app's action got no key;
// empty where it does not say. Main thread.
QString captureKeyHolder();
void setCaptureKeyHolder(const QString &holder);

// Plasma's shortcut settings, where the desktop action "담아두기" is bound by hand: the program and
// its arguments; empty where none is installed.
QStringList kdeShortcutSettings();

} // namespace varno::platform
