#pragma once
// Small controls of the account pane: the ruled row, the minutes pill, the accent
// swatch, the photo button with its camera badge, and the photo menu.

#include "ui/account/SheetKit.h"

#include <QImage>

namespace varno::account {

// A row with a 0.5 pt hairline over its top edge (taking no layout space).
class RuledRow : public QWidget {
    Q_OBJECT
public:
    RuledRow(QColor rule, QMargins pad, QWidget *parent = nullptr);
    QHBoxLayout *box() const { return m_box; }
    void setRule(std::optional<QColor> rule);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::optional<QColor> m_rule;
    QHBoxLayout *m_box;
};

class MinutesPill : public QAbstractButton {
    Q_OBJECT
public:
    MinutesPill(QString label, QWidget *parent = nullptr);
    void setSelected(bool on);
    bool selected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_selected = false;
};

class Swatch : public QAbstractButton {
    Q_OBJECT
public:
    Swatch(QColor color, QWidget *parent = nullptr);
    void setSelected(bool on);
    bool selected() const { return m_selected; }
    QSize sizeHint() const override { return {34, 34}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_color;
    bool m_selected = false;
};

// The avatar with the camera badge; right click asks for the photo menu.
class PhotoButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PhotoButton(QWidget *parent = nullptr);
    void set(const QString &initial, const QImage &photo);
    QSize sizeHint() const override { return {56, 56}; }
    std::function<void(QPoint)> onMenu;

protected:
    void paintEvent(QPaintEvent *) override;
    void contextMenuEvent(QContextMenuEvent *) override;

private:
    QString m_initial;
    QImage m_photo;
};

// The camera glyph: body with its raised top and the lens, stroked 1.1 pt, 12 × 11.
void paintCamera(QPainter &p, QPointF topLeft, const QColor &c);

// A small in-window menu of text items; it opens through the overlay layer's popover call,
// which closes it on an outside click or Escape.
class LineMenu : public QWidget {
    Q_OBJECT
public:
    LineMenu(QWidget *parent, const QList<std::pair<QString, std::function<void()>>> &items);

protected:
    void paintEvent(QPaintEvent *) override;
};

} // namespace varno::account
