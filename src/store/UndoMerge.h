#pragma once

// One-level undo that reverts only what the undone action changed.
//
// `before` is the state just before the action, `after` the state right after
// it, `current` the state now. What differs between before and after is the
// action's footprint; it is put back in `current` only where `current` still
// shows the action's result, so everything changed later (captures, memos,
// settings, team data from sync) stays.

#include "model/AppState.h"
#include "store/Store.h"

#include <optional>
#include <utility>
#include <vector>

struct Store::UndoRecord
{
    AppState before;
    std::optional<AppState> after; // bound when the action's operation returns
    // Follow-ups joined to the action, each as (before, after) around its own run.
    std::vector<std::pair<AppState, AppState>> joined;
    QString told; // the toast once undone
};

namespace undomerge {

// `restored`, when given, gets the team cards put back into their team.
AppState revert(const AppState &before, const AppState &after, const AppState &current,
                QList<QUuid> *restored = nullptr);

} // namespace undomerge

// Marks a store operation that can be the undone action: when the outermost
// one returns, an open undo snapshot is bound to the state it left.
class Store::UndoScope
{
public:
    explicit UndoScope(Store &store) : m_store(store) { ++m_store.m_opDepth; }
    ~UndoScope()
    {
        if (--m_store.m_opDepth == 0)
            m_store.bindUndo();
    }
    UndoScope(const UndoScope &) = delete;
    UndoScope &operator=(const UndoScope &) = delete;

private:
    Store &m_store;
};
