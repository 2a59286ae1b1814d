// What a painted list tells assistive technology: which rows it is given, and of a row its role,
// its text, its state, its links and a press that is a click on it.
#include "ui/kit/PaintedList.h"

namespace varno::kit {

std::optional<AccessibleItem> PaintedList::accessibleRow(const QString &key) const
{
    const int i = indexOf(key);
    if (i < 0)
        return std::nullopt;
    const PaintedRow &r = row(i);
    AccessibleItem item;
    item.role = accessibleRole ? accessibleRole(r) : r.selectable ? QAccessible::ListItem : QAccessible::Heading;
    item.name = accessibleText ? accessibleText(r) : QString();
    if (accessibleDescription)
        item.description = accessibleDescription(r);
    item.rect = rowRect(i);
    if (accessibleState)
        item.state = accessibleState(r);
    item.state.selectable = r.selectable;
    item.state.focusable = r.selectable;
    item.state.selected = r.selectable && r.key == m_selected;
    item.state.focused = item.state.selected && hasFocus();
    item.state.hotTracked = r.key == m_hover;
    if (r.selectable) {
        QPointer<PaintedList> self(const_cast<PaintedList *>(this));
        item.press = [self, key] {
            if (self && self->indexOf(key) >= 0)
                self->pressRow(key);
        };
    }
    if (accessibleLinks)
        item.links = accessibleLinks(r, item.rect);
    return item;
}

// The rows a screen reader is given: those on screen, less the widget rows (their widgets are
// children of their own) and spacers, which say nothing. Kept until the rows or the view move.
QStringList PaintedList::accessibleKeys() const
{
    if (m_keysValid && !m_fit) // a fitted list learns nothing of the outer area's scrolling
        return m_keysCache;
    QStringList keys;
    const auto [first, last] = visibleRange();
    for (int i = first; i <= last; ++i) {
        const PaintedRow &r = row(i);
        if (r.widget)
            continue;
        if (!r.selectable && (!accessibleText || accessibleText(r).isEmpty())
            && (!accessibleLinks || accessibleLinks(r, rowRect(i)).empty()))
            continue;
        keys.append(r.key);
    }
    m_keysCache = keys;
    m_keysValid = true;
    return keys;
}

} // namespace varno::kit
