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

} // namespace

QString pickNeedle(const QString &query)
{
    // Control characters never reach a stored title, so they find nothing: they are left out.
    return folded(trimSpacesTabs(Text::dropControls(query)));
}

QList<PickGroup> pickGroups(const AppState &s, const QString &needle)
{
    PickSearch search;
    search.setCards(s);
    search.setNeedle(needle);
    search.scan();
    return search.groups();
}

bool PickSearch::setCards(const AppState &s)
{
    // The same lists as before (the store's state is shared, not copied): the search goes on.
    const std::optional<QUuid> excluded = s.now ? s.now->cardID : std::nullopt;
    auto same = [](const Source &src, const QString &name, const QList<Card> &cards) {
        return src.name == name && src.cards.constData() == cards.constData() && src.cards.size() == cards.size();
    };
    if (m_started && excluded == m_excluded && m_sources.size() == size_t(s.folderOrder.size()) + 1
        && same(m_sources[0], kInboxName, s.inbox)) {
        bool all = true;
        for (qsizetype i = 0; all && i < s.folderOrder.size(); ++i)
            all = same(m_sources[size_t(i) + 1], s.folderOrder[i], s.folders.value(s.folderOrder[i]));
        if (all)
            return false;
    }
    // The sources in the list's order: the inbox, then every folder (an empty needle lists the
    // first ones only). A folder whose cards are the same list keeps its folded titles.
    std::vector<Source> next;
    next.reserve(size_t(s.folderOrder.size()) + 1);
    auto add = [&](const QString &name, bool base, const QList<Card> &cards) {
        Source src{name, base, cards, folded(name), {}};
        for (Source &old : m_sources)
            if (same(old, name, cards)) {
                src.titles = std::move(old.titles);
                break;
            }
        if (src.titles.size() != size_t(cards.size()))
            src.titles.assign(size_t(cards.size()), std::nullopt);
        next.push_back(std::move(src));
    };
    add(kInboxName, true, s.inbox);
    for (const QString &name : s.folderOrder)
        add(name, false, s.folders.value(name));
    m_sources = std::move(next);
    m_excluded = excluded;
    startOver();
    return true;
}

void PickSearch::setNeedle(const QString &needle)
{
    if (m_started && needle == m_needle)
        return;
    // What the new needle can match lies among the cards the previous one matched or had not
    // looked at: a text holding the new needle holds the old one.
    const bool narrows = m_started && !m_needle.isEmpty() && needle.contains(m_needle);
    m_needle = needle;
    if (!narrows) {
        startOver();
        return;
    }
    std::vector<Slot> next = std::move(m_found);
    next.insert(next.end(), m_candidates.begin() + m_next, m_candidates.end());
    m_candidates = std::move(next);
    m_found.clear();
    m_next = 0;
    for (size_t g = 0; g < m_sources.size(); ++g)
        m_nameMatches[g] = m_sources[g].folded.contains(m_needle);
}

void PickSearch::startOver()
{
    m_started = true;
    m_candidates.clear();
    m_found.clear();
    m_next = 0;
    const size_t limit = m_needle.isEmpty() ? size_t(kPickFolderLimit) + 1 : m_sources.size();
    m_nameMatches.assign(m_sources.size(), false);
    for (size_t g = 0; g < m_sources.size() && g < limit; ++g) {
        const Source &src = m_sources[g];
        m_nameMatches[g] = !m_needle.isEmpty() && src.folded.contains(m_needle);
        for (int c = 0; c < src.cards.size(); ++c)
            if (!m_excluded || src.cards[c].id != *m_excluded)
                m_candidates.push_back({int(g), c});
    }
}

bool PickSearch::matches(const Slot &slot)
{
    if (m_needle.isEmpty() || m_nameMatches[size_t(slot.group)])
        return true;
    Source &src = m_sources[size_t(slot.group)];
    std::optional<QString> &title = src.titles[size_t(slot.card)];
    if (!title)
        title = folded(src.cards[slot.card].text);
    return title->contains(m_needle);
}

void PickSearch::scan(qsizetype total)
{
    while (m_next < qsizetype(m_candidates.size()) && found() < total) {
        const Slot &slot = m_candidates[size_t(m_next++)];
        if (matches(slot))
            m_found.push_back(slot);
    }
}

void PickSearch::look(qsizetype count)
{
    for (; count > 0 && m_next < qsizetype(m_candidates.size()); --count) {
        const Slot &slot = m_candidates[size_t(m_next++)];
        if (matches(slot))
            m_found.push_back(slot);
    }
}

QList<PickGroup> PickSearch::groups(qsizetype limit) const
{
    QList<PickGroup> out;
    int group = -1;
    for (const Slot &slot : m_found) {
        if (limit-- <= 0)
            break;
        const Source &src = m_sources[size_t(slot.group)];
        if (slot.group != group) {
            group = slot.group;
            out.append(PickGroup{src.name, src.base, {}});
        }
        out.last().items.append(src.cards[slot.card]);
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
    return pickEmptyLine(query).text();
}

kit::PlainText::NamedLine pickEmptyLine(const QString &query)
{
    // Says the title that Return would start, as it will be kept: a control character is no gap.
    const QString q = storetext::titleText(query);
    if (q.isEmpty())
        return {QStringLiteral("고를 카드가 없어요"), {}, {}};
    return {QStringLiteral("\""), q, QStringLiteral("\" 카드가 없어요 — ⏎ 새로 만들고 시작")};
}

} // namespace varno::now
