/*
 * Holds the tray item's state and boils an AppState down to what the item shows. The setters
 * ignore a value equal to the stored one; otherwise they store first and publish last, so a slot
 * reads the new state. Titles pass through oneLine on their way into StatusFacts.
 */
#include "ui/menubar/StatusModel.h"

#include "ui/kit/PlainText.h"

namespace varno::menubar {

void StatusModel::publish(bool metrics)
{
    // Goes first: the pill view lays itself out on it, so its size hint is current when
    // metricsChanged fires.
    Q_EMIT changed();
    if (metrics)
        Q_EMIT metricsChanged();
}

void StatusModel::setTitle(const std::optional<QString> &t)
{
    if (t == m_title)
        return;
    m_title = t;
    publish(true);
}

void StatusModel::setCount(int c)
{
    if (c == m_count)
        return;
    m_count = c;
    publish(true);
}

void StatusModel::setPop(bool on)
{
    if (on == m_pop)
        return;
    m_pop = on;
    publish(false);
}

void StatusModel::setOpen(bool on)
{
    if (on == m_open)
        return;
    m_open = on;
    publish(false);
}

void StatusModel::setInFlight(int n)
{
    // A landing with no flight under way asks for -1; it becomes 0, equals the stored value and
    // publishes nothing.
    n = n < 0 ? 0 : n;
    if (n == m_inFlight)
        return;
    m_inFlight = n;
    publish(true);
}

void StatusModel::setHidden(bool on)
{
    if (on == m_hidden)
        return;
    m_hidden = on;
    publish(false);
}

void StatusModel::setHighlight(bool on)
{
    if (on == m_highlight)
        return;
    m_highlight = on;
    publish(false);
}

QString oneLine(const QString &text)
{
    return kit::PlainText::flatten(text).simplified();
}

StatusFacts statusFacts(const AppState &s, int todayCount)
{
    StatusFacts f;
    f.count = todayCount;
    if (s.now) {
        const QString title = oneLine(s.now->title);
        if (!s.resting.value_or(false))
            f.title = title;
        // The tooltip names the item even while resting: the pill has hidden it, the tip has not.
        f.tooltip = QStringLiteral("지금 · ") + title;
    } else {
        f.tooltip = QStringLiteral("오늘 떠오른 생각");
    }
    return f;
}

} // namespace varno::menubar
