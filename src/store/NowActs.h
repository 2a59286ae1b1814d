#pragma once
// The acts on the now item that a control drawn for it makes: on the item it was drawn for (its
// key), or on nothing once another item, or none, is under way. Never on whatever is current.
#include "store/Store.h"

#include <QString>

#include <optional>

namespace varno {

// Which now item this is, as a control drawn for it names it: its team card's or card's id, else
// when it started and what it was called.
inline QString nowKey(const NowItem &n)
{
    if (const std::optional<QUuid> &id = n.teamCardID ? n.teamCardID : n.cardID)
        return id->toString(QUuid::WithoutBraces);
    return n.at.toString(Qt::ISODateWithMs) + n.title;
}

inline bool nowIs(const Store &store, const QString &item)
{
    return store.s().now && nowKey(*store.s().now) == item;
}

// The person's undoable finish of `item`; none (and no snapshot) when it is not the now item.
inline std::optional<HistoryItem> finishNowIf(Store &store, const QString &item)
{
    return nowIs(store, item) ? store.finishNowWithUndo() : std::nullopt;
}

// Sets `item` aside while it is the now item; false (nothing done) otherwise.
inline bool setAsideIf(Store &store, const QString &item)
{
    if (!nowIs(store, item))
        return false;
    store.setAside();
    return true;
}

} // namespace varno
