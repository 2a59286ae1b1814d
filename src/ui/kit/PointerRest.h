#pragma once
// A press acts on what has been shown under the pointer, with the same subject, for at least
// half a second. Whatever changes what lies under a resting pointer (an assistant adds a card
// above, a teammate removes one, a sync, a timer, the person's own keys, wheel or press) starts
// that half second again; a press inside it acts on nothing, and one after it acts on what is
// drawn there. Moving the pointer onto something is no change: the hand moved onto what it saw
// (with what its arrival shows there, a row's hover controls).
// Nothing waits for the hand to move. The scrolled areas keep what lies under a resting pointer
// still where they can (see ScrollAnchor.h and PaintedList.h), so the change is rare.
// The rule watches every press the window system gives the application, ahead of any control
// or view, so a view that reads its list's presses itself is under it too.
#include <QString>

#include <functional>

class QPoint;
class QWidget;

namespace varno::kit {

enum class RestBy {
    // Rows told apart by a name (`under`): the row is the subject under the pointer.
    Rows,
    // Widgets: the control under the pointer, by its name and place (as everywhere else).
    Widgets,
};

// Puts presses inside `viewport` (a scrolled area's) under the rule. For rows, `under` names
// what lies at a point of the viewport (empty: nothing).
void watchRest(QWidget *viewport, RestBy by, std::function<QString(const QPoint &)> under = {});

// The dynamic property naming the item a control acts on (its id): a control that stays in place
// while its item changes (the now row's "끝냈어요", a chip whose folder changed) counts as changed.
inline constexpr const char *kRestSubject = "varnoSubject";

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

// How long what lies under a resting pointer must have been shown before a press acts on it.
inline constexpr int kRestSettleMs = 500;
// The rule's clock in ms (a test's own; empty: the monotonic clock).
void setRestClock(std::function<qint64()> clock);

} // namespace varno::kit
