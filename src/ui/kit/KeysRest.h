#pragma once
// Where the keyboard rests when no control of a window holds it: with the window itself, which a
// screen reader names, never a part that is no control (an unnamed scroll area) where the words
// typed next go nowhere.
class QWidget;

namespace varno::kit {

// Call on the window's activation: a window activated with no part of its own holding the
// keyboard keeps it itself, rather than Qt handing it to the first part of its focus chain.
void keepKeysOnWindow(QWidget *window);
// A scrolled area that is only a view takes no keyboard, by a click or by Tab.
void takesNoKeys(QWidget *area);

} // namespace varno::kit
