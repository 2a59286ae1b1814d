#pragma once
// The screens of the resting-pointer table: each fills the store, opens itself, names the items
// whose controls it shows and where, and says which items a click acted on.
#include "SizedApp.h"

#include <QAbstractScrollArea>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QStringList>

#include <functional>
#include <vector>

namespace restingtest {

using testapp::SizedApp;

// What changes what lies under the resting pointer.
enum class Change {
    add,         // an outside add above the aimed item (an assistant's, else a sync's)
    remove,      // a sync's or a teammate's remove of an item above the aimed one
    lastRemoved, // the list scrolled to its end loses its last item
    start,       // an assistant starts an item (above the aimed one, or another than the now item)
    finish,      // an assistant finishes the now item
    keyEnd,      // the person's End in the list
    keyPageDown, // the person's PageDown in the list
    typed,       // the person types into the search above the list
    press,       // the person's own press on the aimed item
};
const char *nameOf(Change c);

enum class Start { top, middle };

struct Screen {
    const char *what;
    Start start;
    std::vector<Change> changes;
    // Fills the store and opens the screen (again: each case starts afresh).
    std::function<void(SizedApp &)> open;
    // The scrolled area the items are in (none: nothing scrolls).
    std::function<QAbstractScrollArea *(SizedApp &)> area;
    // The items the screen shows controls for, from the top (or the left).
    std::function<QStringList(SizedApp &)> items;
    // Where the control acting on an item is drawn, globally (null: not shown).
    std::function<QRect(SizedApp &, const QString &)> rect;
    // Where the hand rests to aim at an item's control, globally.
    std::function<QPoint(SizedApp &, const QString &)> spot;
    // The items acted on so far.
    std::function<QSet<QString>(SizedApp &)> acted;
    // Makes an outside change (the driver makes the person's keys and presses); `above` is an
    // item shown above the aimed one, `last` the list's last. Returns the items it took away.
    std::function<QSet<QString>(SizedApp &, Change, const QString &aimed, const QString &above, const QString &last)> change;
    // The aimed item among those shown (default: the third shown, or at the end the one two above the last).
    int aimAt = 2;
};

std::vector<Screen> screens();

} // namespace restingtest
