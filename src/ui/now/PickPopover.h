#pragma once
// The card picker: a search field over the user's cards grouped by where they lie. Typing
// filters, the arrows move the highlight (stopping at the ends), Return starts the highlighted
// card or, when nothing is listed, a new inbox card from the typed text. Never while a syllable is
// being composed. Its rows are painted. It reads the cards it is given and tells its owner what
// was picked; it never reaches into the store.
#include "ui/now/PickModel.h"
#include "ui/parts/PopoverChrome.h"

#include <QHash>
#include <QTimer>
#include <functional>
#include <optional>

namespace varno::kit {
class PaintedList;
struct PaintedRow;
struct RowContext;
} // namespace varno::kit

namespace varno::text {
class RuledField;
}
namespace varno::parts {
class OneLine;
}

namespace varno::now {

class PickPopover : public parts::PopoverFrame
{
    Q_OBJECT
public:
    explicit PickPopover(QWidget *parent = nullptr);

    std::function<void(std::optional<Card>, QString folder, QString title)> onStart;
    std::function<void()> onClose;

    void setListMax(qreal listMax);
    void setRowHint(const QString &hint);
    // Fresh search, first row highlighted, the field focused.
    void reset();
    // The popover's height with its list at full length (300 at most): what placement uses.
    int naturalHeight() const;
    // The card's size now.
    QSize cardSize() const;

    text::RuledField *field() const { return m_field; }
    int highlighted() const { return m_idx; }
    const QList<PickEntry> &entries() const { return m_flat; }
    QString query() const;
    void setQuery(const QString &q); // as if typed
    void moveHighlight(int step);
    void enter();
    void start(int index);
    // The cards to list: the state as the store holds it (its lists are shared, not copied),
    // shown from the next reset or refresh.
    void setCards(const AppState &s) { m_cardsChanged = m_search.setCards(s) || m_cardsChanged; }
    // Lists the cards given last (a capture or a finish elsewhere shows at once); nothing to do
    // when they are the cards listed.
    void refresh();
    // A key lists the first rows found; more are found and listed as the highlight or the
    // scrolling nears the end of those, so a key never waits on the whole of a long day.
    // Between keys the search looks on a slice at a time, listing nothing: the next key narrows
    // from less. Settled when it has looked at every card.
    bool settled() const { return m_search.done(); }
    static constexpr int kWidth = 340;
    static constexpr int kListFull = 300;
    // Listed for a key: more than the tallest list shows; then a page more at a time.
    static constexpr int kFirstRows = 40;
    static constexpr int kMoreRows = 200;
    static constexpr int kIdleSlice = 2000; // cards looked at per turn of the event loop

    kit::PaintedList *list() const { return m_list; }

private:
    void rebuild();
    void showFound(bool listed);
    void listRows();
    bool listMore();
    void layoutList();
    void showHighlighted();
    void paintRow(const kit::RowContext &c);
    QString rowText(const kit::PaintedRow &r) const;
    PickSearch m_search;
    bool m_cardsChanged = true;
    int m_shown = kFirstRows; // cards listed at most, until more are asked for
    bool m_listing = false;
    QTimer *m_idle;
    text::RuledField *m_field;
    kit::PaintedList *m_list;
    QHash<QString, int> m_numbers; // a card row's key → its running number
    QHash<QString, int> m_rowGroup; // a group title's key → its group
    parts::OneLine *m_empty;
    QList<PickGroup> m_groups;
    QList<PickEntry> m_flat;
    QString m_rowHint;
    qreal m_listMax = kListFull;
    int m_idx = 0;
    bool m_scrollOnMove = false;
};

} // namespace varno::now
