#pragma once
// Drawn checkboxes beside text and the memo preview lines that use them.
#include <QColor>
#include <QWidget>
#include <optional>

class QPainter;

namespace varno::text {

namespace CheckBox {
qreal side(qreal fontSize);                 // round(0.86 × size)
qreal baselineFromTop(qreal fontSize);       // top of the box to the text baseline
qreal gap(qreal fontSize);                   // box to the text after it
struct Split {
    bool checked;
    QString rest;
};
std::optional<Split> split(const QString &line);
// Paints a box of the metrics for a font size with its top-left at `topLeft`.
void paint(QPainter &p, QPointF topLeft, qreal fontSize, bool checked);
} // namespace CheckBox

class CheckBoxMark : public QWidget
{
    Q_OBJECT
public:
    CheckBoxMark(bool checked, qreal fontSize, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_checked;
    qreal m_size;
};

// One line of a memo preview: a checkbox item, a bullet item or plain text, never wrapped.
class NotePreviewLine : public QWidget
{
    Q_OBJECT
public:
    NotePreviewLine(const QString &line, qreal size, const QColor &color, QWidget *parent = nullptr);
    void setLine(const QString &line);
    void setColor(const QColor &c);
    QSize sizeHint() const override;
    // Paints the line into a rectangle (also used by painted rows).
    static void paint(QPainter &p, const QRectF &r, const QString &line, qreal size, const QColor &color);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_line;
    qreal m_size;
    QColor m_color;
};

} // namespace varno::text
