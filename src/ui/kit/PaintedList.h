#pragma once
// One widget for every long list, scrolling itself: rows of two or three kinds with heights
// known without text layout, painted by a callback for the visible rows only, hover and
// selection kept by key, clicks reported by key, one child per visible row for accessibility,
// and a real editor widget only over the row being edited. A few rows may be widgets (a
// screen's header strip, an empty state) that scroll with the rows and are shown only while on
// screen. Widget count does not grow with the number of rows. Hover comes only from the hand (a
// move or a turn of the wheel), and a press on a row follows the kit's press rule. The pointer over
// the list anchors it, pressed or resting: while it stays and the person does not scroll, rows
// that come and go (a press, an assistant, a teammate, a sync) leave the row under the pointer (or
// the nearest one above it) where it was, and a list that shrinks at its end keeps room below
// instead of pulling its rows down. Where another row comes under the resting pointer all the same,
// a click in its first half second there acts on nothing (see PointerRest.h).
#include "ui/kit/Accessible.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

namespace varno::kit {

// One item of the list; a section header is an item that cannot be selected.
struct PaintedRow {
    QString key;             // stable identity (a card id, a folder name); unique in the list
    int kind = 0;            // the caller's row kind (its painter and accessible role tell them apart)
    int height = 0;          // in pixels, known without laying out text
    bool selectable = true;  // false for headers and spacers
    // A widget standing in for the row (never painted, never selectable). The list hosts it in
    // its viewport and shows it only while the row is on screen; the caller keeps ownership.
    // A height below 0 is measured from the widget at the column's width.
    QWidget *widget = nullptr;
    // The caller's own value for the row (an index into its table), so a painter or a reader
    // finds what the row shows without looking its key up.
    int data = -1;
};

// What the painter gets for one row.
struct RowContext {
    QPainter *painter;
    QRect rect;              // the row in viewport coordinates
    int index;
    const PaintedRow &row;
    bool hovered;
    bool selected;
    bool pressed;
    bool focused;            // the list has the keyboard
};

class PaintedList : public QAbstractScrollArea
{
    Q_OBJECT
public:
    using Painter = std::function<void(const RowContext &)>;

    explicit PaintedList(QWidget *parent = nullptr);
    ~PaintedList() override;

    void setRowPainter(Painter painter);
    // Replaces the rows. The first visible row keeps its place on screen when it still exists;
    // hover and selection stay with their keys (selection is dropped when its key is gone).
    // Duplicate keys are a caller's fault: the later ones are made unique with a "#n" suffix
    // (when keys are first looked up; painting alone needs only the heights).
    void setItems(std::vector<PaintedRow> rows);
    int count() const { return int(m_rows.size()); }
    // The row with its key made (see rowKey).
    const PaintedRow &row(int index) const;
    int indexOf(const QString &key) const;
    // Makes the key of a row given without one, when that row is first painted or read: a list
    // of ten thousand cards then makes keys only for the rows shown, hovered or clicked, and a
    // lookup by key searches those first. The keys it makes must be unique (ids); set it before
    // the rows.
    std::function<QString(const PaintedRow &)> rowKey;
    // The row under a viewport y, or -1; a binary search over the cumulative heights.
    int rowAt(int y) const;
    // A row's rectangle in viewport coordinates (it may lie outside the viewport).
    QRect rowRect(int index) const;
    int contentHeight() const { return m_contentHeight; }
    // Rows lie in a column of at most `maxWidth` (0: the viewport's width), placed by `align`
    // (left or centred) in the viewport less `margins`; the margins' top and bottom are room
    // above the first row and below the last. Clicks and hover outside the column meet no row.
    // `inset` is kept clear on both sides inside the column.
    void setColumn(int maxWidth, QMargins margins, int inset = 0, Qt::Alignment align = Qt::AlignLeft);
    QRect columnRect() const;
    // Scrolls the least needed to show the row whole.
    void ensureVisible(int index);
    // Repaints one row (a painter's state changed, not the rows).
    void updateRow(const QString &key);

    QString hoveredKey() const { return m_hover; }
    QString selectedKey() const { return m_selected; }
    void setSelectedKey(const QString &key);

    // Hosts `editor` over the row of `key` (inset by `margins`), following it when scrolled;
    // the caller keeps ownership. Null clears. Hidden while its row is off screen or gone.
    void setEditor(QWidget *editor, const QString &key, QMargins margins = {});
    QWidget *editor() const { return m_editor; }

    // Accessible role, text and state of a row (by default a list item, or a heading when it
    // cannot be selected), and the links painted in it (rectangles in viewport coordinates,
    // `rect` being the row's). A row is never read by its key: a key is an id.
    std::function<QAccessible::Role(const PaintedRow &)> accessibleRole;
    std::function<QString(const PaintedRow &)> accessibleText;
    std::function<QAccessible::State(const PaintedRow &)> accessibleState;
    std::function<std::vector<AccessibleItem>(const PaintedRow &, const QRect &rect)> accessibleLinks;
    // Sees every key press first; returning true keeps it from the default keyboard moves.
    std::function<bool(QKeyEvent *)> keyHook;
    // A row's accessible description (what its tooltip says); unset or empty: none.
    std::function<QString(const PaintedRow &)> accessibleDescription;

    // For a short list inside an outer scroll area: the list takes its content's height and
    // never scrolls itself, the wheel goes on to the outer area, and only the rows the outer
    // area shows are visible rows (painted, exposed to accessibility).
    void setFitContent(bool on);
    bool fitsContent() const { return m_fit; }

    // The rows that intersect the viewport: [first, last], or first > last when none.
    std::pair<int, int> visibleRange() const;

Q_SIGNALS:
    void clicked(const QString &key);
    void doubleClicked(const QString &key);
    // A context menu was asked for on a row (right click or the menu key), at a global point.
    void contextRequested(const QString &key, const QPoint &globalPos);
    // Return or Enter on the selected row.
    void activated(const QString &key);
    void hoveredChanged(const QString &key);
    void selectionChanged(const QString &key);

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool viewportEvent(QEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    // The rows to keep in place across new items: the row under an anchored pointer and those
    // above it on screen, else the first row shown; each with its top on screen.
    struct Keep {
        QString key;
        int top;   // on screen
        int index; // before the change
    };
    std::vector<Keep> keepers() const;
    // Puts the first keeper still there back in its place, keeping room below where that needs.
    void keepInPlace(const std::vector<Keep> &keep, int oldCount);
    // Whether rows that come and go keep the row under the pointer in place, and where it is.
    bool anchored() const;
    QPoint pointer() const;
    void letGo();
    void trimSlack();
    void fitHeight();
    std::pair<int, int> fitRange() const;
    std::optional<AccessibleItem> accessibleRow(const QString &key) const;
    QStringList accessibleKeys() const;
    int hitRow(QPoint p) const;
    int firstFrom(int y) const;
    void computeTops();
    bool measureWidgets();
    void placeWidgets();
    void relayoutScroll();
    // The hover under the pointer again; `hand`: the pointer moved (or the wheel turned) there.
    void rehitTest(bool hand = false);
    // Notes where the pointer is; whether it moved since a move, a press or the wheel last
    // placed it.
    bool pointerMoved(const QPoint &local, const QPoint &global);
    void setHover(const QString &key);
    void placeEditor();
    void moveSelection(int step);
    void pressRow(const QString &key);
    int scrollY() const;

    void ensureIndex() const;
    int findKey(QStringView key) const;
    const QString &keyAt(size_t i) const; // a row's key, made if it waits for rowKey
    int lookupNear(const QString &key) const;
    void remember(int slot, int index) const;
    mutable std::vector<PaintedRow> m_rows;
    std::vector<int> m_tops; // m_tops[i] = y of row i; one more entry for the end
    // The key index: open addressing over row indexes (-1 free), one block for all rows, so
    // indexing ten thousand rows allocates once and copies no key.
    mutable std::vector<int> m_slots;
    mutable bool m_indexed = true;
    Painter m_painter;
    QString m_hover, m_selected, m_pressed;
    QPoint m_mouse{-1, -1};
    QPoint m_global{-1, -1}; // where a move, a press or the wheel last placed the pointer, globally
    bool m_mouseInside = false;
    QPointer<QWidget> m_editor;
    QString m_editorKey;
    QMargins m_editorMargins;
    int m_contentHeight = 0;
    int m_columnMax = 0, m_columnInset = 0;
    QMargins m_columnMargins;
    Qt::Alignment m_columnAlign = Qt::AlignLeft;
    std::vector<int> m_widgetRows;            // indexes of the rows that are widgets
    std::vector<char> m_measured;             // per widget row: its height is measured
    std::vector<QPointer<QWidget>> m_hosted;  // every widget hosted so far
    // Rows lately hovered, pressed or selected, tried first when a key is looked up unindexed.
    mutable int m_recent[3] = {-1, -1, -1};
    mutable QStringList m_keysCache;          // the accessible rows shown now
    mutable bool m_keysValid = false;
    bool m_fit = false;
    bool m_anchored = false; // a press in the list, not yet let go (see the top of this file)
    int m_slack = 0;         // room kept below the last row for an anchored view
};

} // namespace varno::kit
