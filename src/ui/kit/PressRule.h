#pragma once
// One press per gesture. A person's double click, or a second impatient click at the same spot,
// must not act twice: the first press often changes what is under the pointer ("지금 하기"
// becomes "끝냈어요", a row slides up into the place of the one just handled). So a guarded
// control refuses
//   - the second press of a double click (Qt's double-click interval and distance, measured
//     from the previous press anywhere in the app, so it holds across the control that left and
//     the one that took its place), and
//   - a press on it while it came under a still pointer: it was not what was under the pointer
//     when the pointer last moved; it takes presses again once the pointer moves.
// Presses through assistive technology or the keyboard are deliberate and never refused.
#include <QtGlobal>

class QWidget;

namespace varno::kit {

enum class Presses {
    OncePerGesture, // the rule above
    Every,          // every press acts: a control whose repeated presses are the point
};

// Puts `control` under the rule (an event filter on it); a later call changes its mode.
void guardPresses(QWidget *control, Presses mode = Presses::OncePerGesture);

// Forgets where the pointer was and the last press (a test starting afresh).
void forgetPointer();

} // namespace varno::kit
