#include "ui/now/PickModel.h"

#include "store/StoreText.h"

namespace varno::now {

namespace {
QString trimSpacesTabs(const QString &s)
{
    int a = 0, b = int(s.size());
    while (a < b && (s[a] == QLatin1Char(' ') || s[a] == QLatin1Char('\t')))
        ++a;
    while (b > a && (s[b - 1] == QLatin1Char(' ') || s[b - 1] == QLatin1Char('\t')))
        --b;
    return s.mid(a, b - a);
}

QString folded(const QString &s)
{
    return s.normalized(QString::NormalizationForm_C).toLower();
}

void addGroup(QList<PickGroup> &out, const QString &name, bool base, const QList<Card> &cards,
              const std::optional<QUuid> &excluded, const QString &needle)
{
    PickGroup g{name, base, {}};
    const bool nameMatches = !needle.isEmpty() && folded(name).contains(needle);
    for (const Card &c : cards) {
        if (excluded && c.id == *excluded)
            continue;
        if (needle.isEmpty() || nameMatches || folded(c.text).contains(needle))
            g.items.append(c);
    }
    if (!g.items.isEmpty())
        out.append(std::move(g));
}
} // namespace

QString pickNeedle(const QString &query)
{
    // Control characters never reach a stored title, so they find nothing: they are left out.
    return folded(trimSpacesTabs(Text::dropControls(query)));
}

QList<PickGroup> pickGroups(const AppState &s, const QString &needle)
{
    QList<PickGroup> out;
    const std::optional<QUuid> excluded = s.now ? s.now->cardID : std::nullopt;
    addGroup(out, kInboxName, true, s.inbox, excluded, needle);
    const qsizetype limit = needle.isEmpty() ? kPickFolderLimit : s.folderOrder.size();
    for (qsizetype i = 0; i < s.folderOrder.size() && i < limit; ++i) {
        const QString &name = s.folderOrder[i];
        addGroup(out, name, false, s.folders.value(name), excluded, needle);
    }
    return out;
}

QList<PickEntry> pickFlat(const QList<PickGroup> &groups)
{
    QList<PickEntry> out;
    for (const PickGroup &g : groups)
        for (const Card &c : g.items)
            out.append({c, g.name});
    return out;
}

std::optional<QString> pickTypedTitle(const QString &query)
{
    // The title as the store keeps it: control characters dropped, then trimmed.
    const QString t = storetext::titleText(query);
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

QString pickEmptyText(const QString &query)
{
    // Says the title that Return would start, as it will be kept: a control character is no gap.
    const QString q = storetext::titleText(query);
    if (q.isEmpty())
        return QStringLiteral("고를 카드가 없어요");
    return QLatin1Char('"') + q + QStringLiteral("\" 카드가 없어요 — ⏎ 새로 만들고 시작");
}

} // namespace varno::now
