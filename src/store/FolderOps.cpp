// Personal folders: create, rename, remove and reorder. A folder is its name,
// so a rename or removal is carried into every place that names it.

#include "model/Text.h"
#include "store/Store.h"
#include "store/StoreText.h"

using storetext::indexIn;
using storetext::kTrashName;
using storetext::listed;
using storetext::same;

namespace {

// Names that never become a folder.
bool reservedName(const QString &n)
{
    return same(n, kInboxName) || same(n, kFormerInboxName) || same(n, kTrashName);
}

// Personal items only: a team item or entry that shares the name belongs to
// its team's folder, not to this one.
void renamePersonalItems(AppState &w, const QString &from, const QString &to)
{
    if (w.now && !w.now->isTeam() && same(w.now->folder, from))
        w.now->folder = to;
    for (qsizetype i = 0; i < w.history.size(); ++i) {
        const HistoryItem &h = w.history.at(i);
        if (!h.isTeam() && same(h.folder, from))
            w.history[i].folder = to;
    }
}

} // namespace

bool Store::canAddFolder(const QString &name) const
{
    const QString n = Text::trimSpaces(name);
    return !n.isEmpty() && storetext::isCleanName(n) && !reservedName(n) && !listed(m_s.folderOrder, n);
}

bool Store::addFolder(const QString &name, const QString &desc, bool shared)
{
    if (!canAddFolder(name))
        return false;
    const QString n = storetext::composedName(Text::trimSpaces(name));
    AppState w = m_s;
    w.folderOrder.append(n);
    // Cards left under this key by a damaged state stay with the new folder.
    w.folders[n];
    w.folderMeta.insert(n, FolderMeta{Text::trimSpacesAndNewlines(desc), false});
    if (shared && !listed(w.sharedFolders, n))
        w.sharedFolders.append(n);
    setS(std::move(w));
    return true;
}

bool Store::renameFolder(const QString &from, const QString &to)
{
    const QString n = storetext::composedName(Text::trimSpaces(to));
    if (n.isEmpty() || !storetext::isCleanName(n) || same(n, from) || listed(m_s.folderOrder, n)
        || reservedName(n))
        return false;
    const qsizetype at = indexIn(m_s.folderOrder, from);
    if (at < 0)
        return false;
    const QString old = m_s.folderOrder.at(at);

    AppState w = m_s;
    w.folderOrder[at] = n;

    QList<Card> cards = w.folders.value(old);
    cards.append(w.folders.value(n)); // stray cards already under the new name are kept
    w.folders.remove(old);
    w.folders.remove(n);
    w.folders.insert(n, cards);

    const std::optional<FolderMeta> meta = w.folderMeta.contains(old)
        ? std::optional<FolderMeta>(w.folderMeta.value(old)) : std::nullopt;
    w.folderMeta.remove(n);
    w.folderMeta.remove(old);
    if (meta)
        w.folderMeta.insert(n, *meta);

    for (QString &shared : w.sharedFolders)
        if (same(shared, old))
            shared = n;
    renamePersonalItems(w, old, n);
    setS(std::move(w));
    return true;
}

qint64 Store::removeFolder(const QString &name)
{
    const qsizetype at = indexIn(m_s.folderOrder, name);
    if (at < 0)
        return 0;
    const QString old = m_s.folderOrder.at(at);

    AppState w = m_s;
    QList<Card> cards = w.folders.value(old);
    w.folderOrder.removeIf([&](const QString &x) { return same(x, old); });
    w.folders.remove(old);
    w.folderMeta.remove(old);
    w.sharedFolders.removeIf([&](const QString &x) { return same(x, old); });
    for (Card &c : cards)
        c.filedAt.reset();
    w.inbox = cards + w.inbox;
    renamePersonalItems(w, old, kInboxName);
    setS(std::move(w));
    return cards.size();
}

void Store::moveFolder(const QString &name, const QString &before)
{
    const qsizetype i = indexIn(m_s.folderOrder, name);
    const qsizetype j = indexIn(m_s.folderOrder, before);
    if (i < 0 || j < 0 || i == j)
        return;
    AppState w = m_s;
    w.folderOrder.move(i, j);
    setS(std::move(w));
}
