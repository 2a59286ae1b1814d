#pragma once
// The order sheet's row (grip, name and count, or the rename editor in its place) and the
// measures it shares with the sheet. Only the sheet makes rows.
#include <QPointer>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace varno::text {
class RuledField;
}

namespace varno::parts {

class OrderSheet;

struct OrderStyle {
    static constexpr int width = 260;
    static constexpr qreal radius = 11;
    static constexpr int inset = 6;
    static constexpr int rowH = 32, addH = 34;
    static constexpr int lead = 6, trail = 9, gap = 9;
    static constexpr qreal nameSize = 13, countSize = 10;
    static constexpr qreal rowRadius = 7;
    static constexpr qreal hoverWash = 0.045;
    static constexpr qreal dragTint = 0.08;
    static constexpr qreal editWash = 0.06, editEdge = 0.28;
    static constexpr int menuWidth = 180;
};

// The accent box of a field that stands in a row (the rename editor, the add field).
void paintOrderEditBox(QPainter &p, const QRectF &r);

// A row is dragged with the pointer; with the keyboard it takes the focus (Tab, or the arrows
// from a row beside it) and Alt+Up / Alt+Down move it, F2 or Return renames it, the menu key
// opens its menu. A screen reader gets the same as named actions.
class OrderRowView : public QWidget
{
public:
    OrderRowView(OrderSheet *sheet, QString name, int count);
    QString name() const { return m_name; }
    void setCount(int c);
    void setEditor(text::RuledField *f);
    text::RuledField *editor() const { return m_editor; }

protected:
    void resizeEvent(QResizeEvent *) override { placeEditor(); }
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *) override { m_press = QPoint(-1, -1); }
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void paintEvent(QPaintEvent *) override;

private:
    void placeEditor();
    void openMenuHere();

    OrderSheet *m_sheet;
    QString m_name;
    int m_count;
    bool m_h = false;
    bool m_keyFocus = false; // focus that came by the keyboard shows a ring
    QPoint m_press{-1, -1};
    QPointer<text::RuledField> m_editor;
};

} // namespace varno::parts
