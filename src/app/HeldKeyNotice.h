#pragma once

#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

// The window's one notice that the capture key is out of reach: what it says on each desktop,
// when it comes, and the box that says it.
namespace varno {

// The desktop the notice speaks of.
enum class HeldKeyDesktop {
    x11,     // another program holds Alt+Space
    wayland, // a Wayland session that gives the key to no program
    gnome,   // GNOME on Wayland: the app can add a binding of GNOME's own
    kde,     // Plasma on Wayland whose portal did not bind: the desktop action, in System Settings
};

struct HeldKeyMessage {
    QString text;
    QString informative; // plain text; a command stands on a line of its own
    QString offer;       // a button (GNOME's binding, KDE's shortcut settings); empty: none
};
// `settingsFound`: KDE's shortcut settings can be opened from here. `holder`: the program the
// desktop says holds Alt+Space (KRunner on Plasma), named instead of the Wayland reason; the app's
// action is then listed under varno in Plasma's settings, waiting for a key.
HeldKeyMessage heldKeyMessage(HeldKeyDesktop desktop, bool settingsFound = false, const QString &holder = {});

// On X11 the process that held the key ended and no new one could hold it: the key is not held,
// and the app asks for it again now and then.
HeldKeyMessage lostKeyMessage();

// When the notice is shown. It never comes while the guided tour is up (its cards say it in their
// own words, and a box beside them would take the keyboard from them), before GNOME's settings are
// read (the offer depends on them), over a capture, or to a hidden window: it waits for a showing
// of its own, after the tour. Told once, remembered across launches.
enum class HeldKeyMoment { wait, now, never };
struct HeldKeyFacts {
    bool held = false;          // the capture key is out of reach
    bool toldBefore = false;    // told at an earlier launch
    bool bindingMade = false;   // capture has a key of the desktop's own (GNOME's binding)
    bool bindingKnown = true;   // GNOME's settings read, or none to read
    bool tourActive = false;
    bool windowShown = false;
    bool captureLaunch = false; // started by `varno --capture`: the capture comes first
    bool captureOpen = false;
};
HeldKeyMoment heldKeyMoment(const HeldKeyFacts &facts);

// The box, non-modal over `window`, with the offer's button when there is one; `onOffer` runs on
// its press (the consent). Raised and given the keyboard: it is shown only when nothing of ours
// stands over the window.
QMessageBox *showHeldKeyNotice(const HeldKeyMessage &message, QWidget *window, std::function<void()> onOffer);

// Shows a message box's text and informative text as plain text: they carry paths and the
// settings tool's own error words, which Qt would otherwise take for rich text if they looked so.
void keepPlain(QMessageBox *box);

} // namespace varno
