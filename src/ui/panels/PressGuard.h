#pragma once
// Guards the buttons of rows that leave their list when pressed ("정말 버리기", "남기기",
// "휴지통"): a second click of a double click, or a click at the same spot a moment later, would
// land on the row that slid up into the place of the one just handled. After a press acts, the
// row it acted on takes no further press, and no row takes one until the pointer has moved. A
// hand is not still: moves within the desktop's double-click distance during its double-click
// interval are the same gesture and do not count.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QStyleHints>

namespace varno::panels {

class PressGuard
{
public:
    // Whether a press on the row `key` at the global position `at` may act.
    bool allows(const QString &key, QPoint at) const
    {
        if (m_going.contains(key))
            return false;
        if (!m_still || !near(at))
            return true;
        // Near the last press: the same spot never, a shaky second click of the double click
        // neither; a later press after a small move is a new one.
        return at != m_at && m_since.elapsed() > interval();
    }
    // A press on `key` at `at` acted: its row is going away.
    void acted(const QString &key, QPoint at)
    {
        m_going.insert(key);
        m_still = true;
        m_at = at;
        m_since.start();
    }
    // The pointer is at `at` (a move event): once it left the spot of the last press, rows take
    // presses again.
    void moved(QPoint at)
    {
        if (m_still && at != m_at && (!near(at) || m_since.elapsed() > interval()))
            m_still = false;
    }
    // The list was rebuilt from the store: a row that is still there did not go (the store
    // refused), so it may be pressed again once the pointer moves.
    void listChanged() { m_going.clear(); }
    bool still() const { return m_still; }

private:
    bool near(QPoint at) const
    {
        const int d = qGuiApp ? qGuiApp->styleHints()->mouseDoubleClickDistance() : 5;
        return (at - m_at).manhattanLength() <= qMax(1, d);
    }
    static int interval() { return qGuiApp ? qGuiApp->styleHints()->mouseDoubleClickInterval() : 400; }

    QSet<QString> m_going;
    QPoint m_at;
    QElapsedTimer m_since;
    bool m_still = false;
};

} // namespace varno::panels
