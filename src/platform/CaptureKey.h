#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// Whether the global capture key works in this session. Many window managers hold Alt+Space
// for their window menu; then the key never reaches us, and the places that name it say how
// capture is reached here instead (the window's Ctrl+N, the tray, a key the desktop binds to
// `varno --capture`).
namespace varno::platform {

// Why the key is out of reach, for the sentences that say so: another program holds it (X11),
// or a Wayland session that gives it to no program.
// Or the key was held and what held it ended and could not be had again (lost).
enum class KeyGap { none, heldByOther, waylandSession, lost };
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

// The latest a window opened by the capture key may come, as the system's monotonic clock in ms
// (wrapping), while the key's press is acted on; none otherwise. Main thread.
void setShowingDeadline(std::optional<uint32_t> monotonicMs);
// A window asked for by the key's press now would come after its deadline: over the program the
// person went on in, the keys they typed gone there. It opens nothing.
bool showingLate();

} // namespace varno::platform
