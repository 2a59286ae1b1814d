#pragma once
// What a click acts on is what lay under the pointer when the hand last put it there. A list
// that changes under a resting pointer (an assistant adds a card above, a teammate removes one, a
// sync, a timer) may slide another row into its place; a click that comes before the hand moves
// again was aimed at the row that was there. The scrolled areas keep that row still where they
// can (see ScrollAnchor.h and PaintedList.h); where they cannot, the click acts on nothing.
// The rule watches every press the window system gives the application, ahead of any control
// or view, so a view that reads its list's presses itself is under it too.
#include <QString>

#include <functional>

class QPoint;
class QWidget;

namespace varno::kit {

enum class RestBy {
    // Rows told apart by a name: a press on another row than the one under the resting pointer
    // acts on nothing.
    Rows,
    // Widgets: a press acts on nothing when the widget that was under the resting pointer is
    // still shown but has moved away from it. One that went (a control replaced in place by
    // its confirmation) leaves the press to whatever took its place.
    Widgets,
};

// Puts presses inside `viewport` (a scrolled area's) under the rule. For rows, `under` names
// what lies at a point of the viewport (empty: nothing).
void watchRest(QWidget *viewport, RestBy by, std::function<QString(const QPoint &)> under = {});

// A widget's name for the rule, from it up to (not including) `root`: what it and its parents
// are called, so a list rebuilt with new widgets still names the same control the same way.
QString restName(const QWidget *w, const QWidget *root);
// The one shown widget inside `root` so named, or null (none, or more than one).
QWidget *findRestName(QWidget *root, const QString &name);

// Where the window system last put the pointer, globally (the cursor's place until it has).
QPoint lastPointer();

// How many presses the rule made act on nothing in this process (a test's sign that a press
// came and was held back).
int restRefusedPresses();

} // namespace varno::kit
