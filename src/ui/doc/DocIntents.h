#pragma once
// What the document panel asks of the store and of its host, in one place: its own edits (the
// title, the memo, a folder move, dropping a card) and the host's start/finish family. The panel
// reads the store and its value; it writes only through this object.
#include "ui/doc/DocModel.h"

#include <functional>

namespace varno::doc {

// The host's callbacks: navigation and the start/finish family of state changes.
struct DocActions {
    std::function<void()> close;
    std::function<void(const Card &)> start;
    std::function<void(const QUuid &)> finishCard;
    // The now item drawn as the press came (NowItem::key): nothing once another is under way.
    std::function<void(const QString &item)> setAside;
    std::function<void(const QString &item)> finishNow;
    std::function<void(const HistoryItem &)> resume;
    std::function<void(const HistoryItem &)> markDone;
    std::function<void(const HistoryItem &)> redo;
};

class DocIntents
{
public:
    DocIntents(Store &store, DocActions actions) : m_store(&store), m_actions(std::move(actions)) {}
    void setActions(DocActions a) { m_actions = std::move(a); }

    // To the item they were typed for (see DocModel's rename and writeMemo).
    void rename(const DocShown &forItem, const QString &text) const { doc::rename(*m_store, forItem, text); }
    void writeMemo(const DocShown &forItem, const QString &text) const { doc::writeMemo(*m_store, forItem, text); }
    // Into another folder, quietly (no toast).
    void moveTo(const QUuid &card, const QString &folder) const { m_store->file(card, folder, true); }
    // The panel closes, then the card goes to the trash (with its toast).
    void dropCard(const QUuid &card) const;

    void close() const { call(m_actions.close); }
    void start(const Card &c) const { call(m_actions.start, c); }
    void finishCard(const QUuid &id) const { call(m_actions.finishCard, id); }
    void setAside(const QString &item) const { call(m_actions.setAside, item); }
    void finishNow(const QString &item) const { call(m_actions.finishNow, item); }
    void resume(const HistoryItem &h) const { call(m_actions.resume, h); }
    void markDone(const HistoryItem &h) const { call(m_actions.markDone, h); }
    void redo(const HistoryItem &h) const { call(m_actions.redo, h); }

private:
    template <class F, class... A>
    static void call(const F &f, const A &...a)
    {
        if (f)
            f(a...);
    }
    Store *m_store;
    DocActions m_actions;
};

} // namespace varno::doc
