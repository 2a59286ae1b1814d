#pragma once
// A press that reshapes a scrolled pane (a switch that hides the rows under it, a section that
// folds) leaves the control it pressed where it was, under the pointer: a second click at the
// same spot presses it again, never whatever the reshape would have moved there. Content that
// shrinks under the view does not pull the view down (the pane keeps room at its bottom for it,
// and gives that room back as the person scrolls up); content that changes above the control
// moves the scroll with it. A wheel turn, a key or a scroll of the person's own lets go.
// The same holds for a pointer resting over the content while anything else changes it (an
// assistant, a teammate, a sync): the control under it stays under it until the hand moves.
// A drag is the person's own motion: from its start the view follows the hand, not the control.

#include <QScrollArea>

namespace varno::kit {

// Puts the presses inside `area`'s content under the rule above (room below is kept where the
// content has a layout). The content may be set, or replaced, later.
void anchorPresses(QScrollArea *area);

// The kit's scroll area: every scrolled area a person presses in is one, anchored from the start.
class ScrollArea : public QScrollArea
{
public:
    explicit ScrollArea(QWidget *parent = nullptr);
};

} // namespace varno::kit
