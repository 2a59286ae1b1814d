#pragma once
// What the tray item shows: the now item's title, today's captured thoughts and the flights
// still under way, plus the flags the popover and the tour set. Setters publish only real
// changes; `metricsChanged` fires when something that changes the pill's size changed.
#include "model/AppState.h"

#include <QObject>
#include <QString>

#include <optional>

namespace varno::menubar {

class StatusModel final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<QString> &title() const { return m_title; }
    int count() const { return m_count; }
    bool pop() const { return m_pop; }
    bool open() const { return m_open; }
    int inFlight() const { return m_inFlight; }
    bool hidden() const { return m_hidden; }
    bool highlight() const { return m_highlight; }

    // The number the pill shows: a thought counts once its "+1" has landed, never below 0.
    int shownCount() const { return shownCountOf(m_count, m_inFlight); }
    static int shownCountOf(int count, int inFlight) { return count - inFlight > 0 ? count - inFlight : 0; }

    void setTitle(const std::optional<QString> &t);
    void setCount(int c);
    void setPop(bool on);
    void setOpen(bool on);
    void setInFlight(int n);
    void setHidden(bool on);
    void setHighlight(bool on);

Q_SIGNALS:
    void changed();        // any field
    void metricsChanged(); // title, count or inFlight: the pill's size may differ

private:
    void publish(bool metrics);

    std::optional<QString> m_title;
    int m_count = 0;
    bool m_pop = false;
    bool m_open = false;
    int m_inFlight = 0;
    bool m_hidden = false;
    bool m_highlight = false;
};

// What one store state means for the item.
struct StatusFacts {
    std::optional<QString> title; // none without a now item or while resting
    int count = 0;
    QString tooltip;
    bool operator==(const StatusFacts &) const = default;
};

// `todayCount`: the number of today's thoughts (Store::todayCloud). Titles are flattened to one
// line: they come from team-mates and assistants too, and the tray shows one line.
StatusFacts statusFacts(const AppState &s, int todayCount);

// A title as one plain line: breaks and other control characters become spaces (bidi controls
// go), runs of white space one space, the ends trimmed.
QString oneLine(const QString &text);

} // namespace varno::menubar
