#pragma once
// Accessibility for what Qt cannot see by itself: painted controls (a widget that reacts to
// clicks), painted rows and the links painted inside them. One factory makes their interfaces,
// so a screen reader (through AT-SPI) and a test (through QAccessible) find each by its role and
// name and press it as a click would. Hidden widgets are left out of the tree.
#include <QAccessible>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace varno::kit {

// A painted control. Unset parts fall back to the widget's own: its accessible name, else its
// tooltip (an icon button is named by its help text).
struct AccessibleControl {
    QAccessible::Role role = QAccessible::Button;
    // The whole text, even where the widget shows it elided.
    std::function<QString()> name;
    // Checked, selected, expanded…, added to the widget's own state.
    std::function<QAccessible::State()> state;
    // What a click does, run by the press action on the next turn of the event loop (a press
    // may open a dialog; the assistive technology's call returns first). Empty: no action.
    std::function<void()> press;
    // What the pointer does otherwise (a drag), offered after the press under names of its
    // own, with the keys that do the same; run like the press.
    struct Action {
        QString name;
        QString keys; // as QKeySequence text, "Alt+Up"
        std::function<void()> run;
    };
    std::vector<Action> actions = {};
    // Where the control is on the screen (global, logical pixels) when the toolkit cannot know:
    // a window another program placed and moves (a docked tray item). Unset or none: the
    // widget's own rectangle.
    std::function<std::optional<QRect>()> where = {};
};

// Exposes `w` as `c`; a later call replaces it.
void setAccessible(QWidget *w, AccessibleControl c);

// A painted text: read whole (even where it is shown elided), as static text.
void setAccessibleText(QWidget *w, std::function<QString()> text);

// A widget's tooltip as plain words (a tooltip may be markup that shows text as it is).
QString plainToolTip(const QWidget *w);
// Gives `w` the tooltip `text`, shown as the text it is (never read as markup), and a screen
// reader the same words as its description, without the markup that keeps Qt from guessing.
void setToolTip(QWidget *w, const QString &text);

// Shorthand: a named control (button by default) whose press runs `press`.
void setAccessible(QWidget *w, QAccessible::Role role, std::function<void()> press);

// A painted row, or a link painted inside one.
struct AccessibleItem {
    QAccessible::Role role = QAccessible::ListItem;
    QString name;
    QString description;
    QRect rect; // in the coordinates of the rows' widget
    QAccessible::State state;
    std::function<void()> press; // empty: nothing to press
    std::vector<AccessibleItem> links; // its pressable parts, in reading order (rows only)
};

// A link painted in a row.
AccessibleItem accessibleLink(QString name, QRect rect, std::function<void()> press,
                              QAccessible::Role role = QAccessible::Link);

// The painted rows of a widget, one child each, after its shown child widgets.
struct AccessibleRows {
    // The keys of the rows shown now, in order.
    std::function<QStringList()> keys;
    // A row by key; nullopt once it is gone.
    std::function<std::optional<AccessibleItem>(const QString &key)> item;
    // The widget whose coordinates the rows' rectangles are in; null: the owner.
    QWidget *coordinates = nullptr;
};

// Gives `owner` painted rows (and the List role unless it is a control already).
void setAccessibleRows(QWidget *owner, AccessibleRows rows);

// Leaves `container`'s hidden children out of the tree (done by itself for our own classes and
// for plain containers inside them; needed for a plain container under a Qt widget).
void setShownChildrenOnly(QWidget *container);

// Tells assistive technology that `owner`'s rows changed, and forgets rows that are gone.
void accessibleRowsChanged(QWidget *owner);

// The factory is installed by the first call above, or on the first turn of the event loop.
void installAccessibility();

} // namespace varno::kit
