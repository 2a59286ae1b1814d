#pragma once
// Plain-text labels first written for the now screens and used by many: a wrapping text and a
// one-line text cut with an ellipsis. Texts from records are never rich text.
#include <QColor>
#include <QFont>
#include <QWidget>
#include <optional>

namespace varno::parts {

// Wraps at word boundaries (a Korean word stays whole unless it alone overflows the line).
class WrapText : public QWidget
{
    Q_OBJECT
public:
    WrapText(QString text, QFont font, QColor color, QWidget *parent = nullptr);
    void setText(const QString &t);
    void setColor(const QColor &c);
    void setFont(const QFont &f);
    // A line through every text line; none to remove.
    void setStrike(std::optional<QColor> c);
    // Extra space between lines and around the text (negative tightens).
    void setLineBox(qreal spacing, qreal above, qreal below);
    QString text() const { return m_text; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The widest line when laid out at `w`.
    qreal usedWidth(int w) const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
    QFont m_font;
    QColor m_color;
    std::optional<QColor> m_strike;
    qreal m_spacing = 0, m_above = 0, m_below = 0;
};

// One line, flattened (line breaks as spaces) and cut at the end with an ellipsis.
class OneLine : public QWidget
{
    Q_OBJECT
public:
    OneLine(QString text, QFont font, QColor color, QWidget *parent = nullptr);
    void setText(const QString &t);
    void setColor(const QColor &c);
    void setStrike(std::optional<QColor> c);
    void setAlignment(Qt::Alignment a);
    QString text() const { return m_text; }
    QString shownText() const; // after cutting to the width
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
    QFont m_font;
    QColor m_color;
    std::optional<QColor> m_strike;
    Qt::Alignment m_align = Qt::AlignLeft;
};

QFont tracked(QFont f, qreal spacing);
// One line of record text: kit::PlainText::flatten (breaks and controls as spaces, bidi overrides dropped).
QString flattened(const QString &s);

} // namespace varno::parts
