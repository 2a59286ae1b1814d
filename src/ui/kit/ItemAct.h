#pragma once
// A control that acts on an item is made with the item it is drawn for. Its press hands that item
// to the act, which acts on it, or on nothing once it is no longer there: never on whatever is
// current at the press. And the press rule names the control by it (kRestSubject), so the same
// control left in place while its item changed is another one under a resting pointer.
//
// The acts that change an item take the item's name (an id, an invite code); a control reaches
// one only through an ItemAct, so a control that acts on an item declares which where it is made:
// `kit::acting(new Pill(…), kit::ItemAct(item, act))`.
#include "ui/kit/PointerRest.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

namespace varno::kit {

class ItemAct
{
public:
    ItemAct(QString item, std::function<void(const QString &item)> act) : m_item(std::move(item)), m_act(std::move(act)) {}
    const QString &item() const { return m_item; }
    void act() const
    {
        if (m_act)
            m_act(m_item);
    }
    // Names `control` by the item for the press rule; the press to run on it.
    std::function<void()> bind(QWidget *control) const
    {
        control->setProperty(kRestSubject, m_item);
        return [self = *this] { self.act(); };
    }

private:
    QString m_item;
    std::function<void(const QString &)> m_act;
};

// `control` (a button with setAction) made to act on `act`'s item; returned for the layout.
template <class Control>
Control *acting(Control *control, const ItemAct &act)
{
    control->setAction(act.bind(control));
    return control;
}

} // namespace varno::kit
