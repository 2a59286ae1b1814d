// What a painted list tells assistive technology about a row: its role, its text, its state,
// its links and a press that is a click on it.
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

} // namespace varno::kit
