#pragma once
// The card picker: a search field over the user's cards grouped by where they lie. Typing
// filters, the arrows move the highlight (stopping at the ends), Return starts the highlighted
// card or, when nothing is listed, a new inbox card from the typed text. Never while a syllable is
// being composed. Its rows are painted. It reads the cards it is given and tells its owner what
// was picked; it never reaches into the store.
#include "ui/now/PickModel.h"
#include "ui/parts/PopoverChrome.h"

#include <QHash>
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
    void setCards(const AppState &s) { m_cards = s; }
    // Lists the cards given last (a capture or a finish elsewhere shows at once).
    void refresh();
    static constexpr int kWidth = 340;
    static constexpr int kListFull = 300;

    kit::PaintedList *list() const { return m_list; }

private:
    void rebuild();
    void layoutList();
    void showHighlighted();
    void paintRow(const kit::RowContext &c);
    QString rowText(const kit::PaintedRow &r) const;
    AppState m_cards;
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
