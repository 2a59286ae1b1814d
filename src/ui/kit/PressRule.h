#pragma once
// One press per gesture. A person's double click, or a shaky one, must not act twice: the first
// press often changes what is under the pointer ("지금 하기" becomes "끝냈어요", a row slides up
// into the place of the one just handled, a confirmation takes the place of the button just
// pressed). So a guarded control refuses a press that comes within the desktop's double-click
// interval and distance of the previous press anywhere in the app (measured across the control
// that left and the one that took its place): the second or third press of the gesture that
// changed the screen. Nothing more: a later press acts, moved or not. People type between two
// clicks, use touchpads, and click a confirmation that appeared where they just clicked.
// Presses through assistive technology or the keyboard are deliberate and never refused.
#include <QtGlobal>

class QMouseEvent;
class QWidget;

namespace varno::kit {

enum class Presses {
    OncePerGesture, // the rule above
    Every,          // every press acts: a control whose repeated presses are the point
};

// Puts `control` under the rule (an event filter on it); a later call changes its mode.
void guardPresses(QWidget *control, Presses mode = Presses::OncePerGesture);

// The rule for a control that takes presses itself (the painted buttons of a list's rows): whether
// the press `press` may act. Ask when it comes; a double click's own event (MouseButtonDblClick,
// which may come in place of its second press) never acts.
bool pressActs(const QMouseEvent *press);

// How many presses the rule refused in this process: a test's sign that a press it made was
// handled, and refused.
int refusedPresses();

// Forgets the last presses (a test starting afresh, as a new process would).
void forgetPointer();

} // namespace varno::kit
