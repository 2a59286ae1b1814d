#pragma once
// The screens' one family of painted plain-text labels: a wrapping text and a one-line text cut
// with an ellipsis. A screen that needs its own rhythm or placement passes a look instead of
// keeping a copy. Texts from records are never rich text.
#include "ui/parts/Type.h"

#include "ui/kit/PlainText.h"

#include <QColor>
#include <QFont>
#include <QWidget>
#include <optional>
#include <utility>

namespace varno::parts {

// How a wrapping text stacks its lines and the width it asks for.
struct WrapLook {
    LineBox box; // spacing between lines, room above the first line and below the last
    // Each line this tall (for a steady rhythm whatever faces a line holds); none: as laid out.
    std::optional<qreal> lineHeight;
    int hintWidth = 300;
    bool hintFitsText = false; // ask for the text's own width when it is narrower than hintWidth
};

// Wraps at word boundaries (a Korean word stays whole unless it alone overflows the line).
class WrapText : public QWidget
{
    Q_OBJECT
public:
    WrapText(QString text, QFont font, QColor color, QWidget *parent = nullptr);
    WrapText(QString text, QFont font, QColor color, const WrapLook &look, QWidget *parent = nullptr);
    void setText(const QString &t);
    // A sentence about names kept to `maxLines` lines at any width: its names give way, its
    // words stay whole. The screen reader hears the whole sentence.
    void setText(const kit::PlainText::Sentence &s, int maxLines);
    void setColor(const QColor &c);
    void setFont(const QFont &f);
    // A line through every text line; none to remove.
    void setStrike(std::optional<QColor> c);
    // Extra space between lines and around the text (negative tightens).
    void setLineBox(qreal spacing, qreal above, qreal below);
    QString text() const { return m_text; }
    QString shownText() const { return shown(width()); } // after its names are cut to the width
    // The sentence whose names give way, if it was given as one.
    const std::optional<kit::PlainText::Sentence> &sentence() const { return m_sentence; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The widest line when laid out at `w`.
    qreal usedWidth(int w) const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString shown(int w) const;
    QString m_text;
    std::optional<kit::PlainText::Sentence> m_sentence;
    int m_maxLines = 0;
    mutable std::optional<std::pair<int, QString>> m_shownAt; // the last width and its text
    QFont m_font;
    QColor m_color;
    std::optional<QColor> m_strike;
    WrapLook m_look;
};

// Where a one-line text's baseline sits in its height, and the room it asks for.
struct LineLook {
    enum class Place {
        FontCentre, // centred on the font's own ascent and descent
        TextCentre, // centred on the laid-out line, which a taller fallback face (Hangul) lifts
        LineBox,    // on the first baseline of `box` at `natural`; the label is that box's height
    };
    Place place = Place::FontCentre;
    LineBox box;
    qreal natural = 0;
    int trailing = 1; // room after the text in the size hint, for its fractional advance
    int minWidth = 10;
};

// One line, flattened (line breaks as spaces) and cut at a whole grapheme with an ellipsis.
class OneLine : public QWidget
{
    Q_OBJECT
public:
    OneLine(QString text, QFont font, QColor color, QWidget *parent = nullptr);
    OneLine(QString text, QFont font, QColor color, const LineLook &look, QWidget *parent = nullptr);
    void setText(const QString &t);
    // A line whose names only are cut when it is too narrow.
    void setText(const kit::PlainText::NamedLine &line);
    void setText(const kit::PlainText::Sentence &s);
    void setColor(const QColor &c);
    void setStrike(std::optional<QColor> c);
    void setAlignment(Qt::Alignment a);
    QString text() const { return m_text; }
    QString shownText() const; // after cutting to the width
    // The line whose names only are cut, if it was given as one.
    const std::optional<kit::PlainText::Sentence> &sentence() const { return m_named; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
    std::optional<kit::PlainText::Sentence> m_named; // when only its names are cut
    QFont m_font;
    QColor m_color;
    LineLook m_look;
    std::optional<QColor> m_strike;
    Qt::Alignment m_align = Qt::AlignLeft;
};

QFont tracked(QFont f, qreal spacing);
// One line of record text: kit::PlainText::flatten (breaks and controls as spaces, bidi overrides dropped).
QString flattened(const QString &s);

} // namespace varno::parts
