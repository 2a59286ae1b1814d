#pragma once
// Where a window's controls stand, for what floats over the window and must leave them free.

#include <QRect>

#include <vector>

class QWidget;

namespace varno::kit {

// Where `window`'s controls stand now, in global coordinates: everything shown that a person
// presses or types into (buttons, links, fields, rows with a press), read from the same tree a
// screen reader reads.
std::vector<QRect> controlRects(QWidget *window);

} // namespace varno::kit
