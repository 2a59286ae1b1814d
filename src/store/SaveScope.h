#pragma once

// Marks an operation whose result the screen shows as settled at once (a start, a finish, a
// set-aside, an undo): when the outermost one returns, the state is handed to the save worker
// right away instead of after the debounce, so a crash a moment later cannot take it back.
// Nested operations write once.

#include "store/Store.h"

class Store::SaveScope
{
public:
    explicit SaveScope(Store &store) : m_store(store) { ++m_store.m_durableDepth; }
    ~SaveScope()
    {
        if (--m_store.m_durableDepth == 0)
            m_store.saveNow();
    }
    SaveScope(const SaveScope &) = delete;
    SaveScope &operator=(const SaveScope &) = delete;

private:
    Store &m_store;
};
