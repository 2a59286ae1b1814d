#include "ui/text/PendingEdits.h"

#include <QPointer>

#include <utility>
#include <vector>

namespace varno::text {

namespace {
struct Entry {
    QPointer<QObject> editor;
    std::function<void()> flush;
};
std::vector<Entry> &entries()
{
    static std::vector<Entry> list;
    return list;
}
std::size_t g_live = 0; // entries after the last prune
void prune()
{
    std::erase_if(entries(), [](const Entry &e) { return e.editor.isNull(); });
    g_live = entries().size();
}
} // namespace

void PendingEdits::watch(QObject *editor, std::function<void()> flush)
{
    // Editors come and go with panels: gone ones are dropped once the list has doubled.
    if (entries().size() >= 2 * g_live + 32)
        prune();
    entries().push_back({editor, std::move(flush)});
}

void PendingEdits::flushAll()
{
    prune();
    // A flush may make or drop editors (a title commit refreshes its panel): walk a copy.
    const std::vector<Entry> now = entries();
    for (const Entry &e : now) {
        if (e.editor)
            e.flush();
    }
}

} // namespace varno::text
