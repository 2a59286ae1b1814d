/*
 * Draws the small pieces of the document panel by hand and works out how much room they need. Each
 * widget measures its text in sizeHint with the font and fixed offsets that paintEvent uses again,
 * so a change to one needs the same change in the other. Question goes further and runs one shared
 * line layout for its size and its painting. At the end, questionCard puts a Question into a
 * popover frame, while shadowRoom and drawnWidth separate the visible shape from the room around
 * it, so a piece can be compared with the width at hand.
 */
#pragma once
// The document panel's small views: the folder button and label, the when line and the redo pill.

#include "ui/kit/Shapes.h"
#include "ui/kit/PlainText.h"
#include "ui/doc/DocModel.h"
#include "ui/parts/HoverOpacity.h"
#include "ui/parts/NowBlocks.h"
#include "ui/parts/PopoverChrome.h"
#include "ui/parts/Pills.h"
#include "ui/parts/Tints.h"
#include "ui/theme/Controls.h"
#include "ui/theme/Theme.h"
#include "ui/text/MemoEditor.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>
#include <functional>

namespace varno::doc::docviews {

// The folder name with its caret, as a button.
class FolderButton : public parts::PlainButton
{
public:
    // The open state is set only here, so a button whose menu opens or closes has to be built anew
    // for its caret to turn.
    FolderButton(QString name, bool open, std::function<void()> action)
        : PlainButton(std::move(action)), m_name(parts::flattened(name)), m_open(open)
    {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(m_name);
        parts::HoverOpacity::attach(this);
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(Font::sans(12, QFont::Medium));
        // Beside the name stand a gap of 5 and a caret of 8, the 13 that paintEvent takes off
        // again. Rounding up and the extra pixel keep a name that fits from being elided: a name
        // of 40.3 gives 55, which leaves 42 for the text.
        return QSize(int(std::ceil(fm.horizontalAdvance(m_name) + 5 + 8)) + 1, int(std::ceil(fm.height())));
    }
    // A narrow row may squeeze the button to 40, which leaves 27 for the elided name.
    QSize minimumSizeHint() const override { return QSize(40, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont f = Font::sans(12, QFont::Medium);
        const QFontMetricsF fm(f);
        const QString shown = kit::PlainText::elide(m_name, fm, qMax(0, width() - 13));
        p.setFont(f);
        p.setPen(T::sub());
        p.drawText(QRectF(0, 0, width() - 13, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
        // The caret follows the text as shown, elided or not, so it stays beside the name when the
        // button is wider than its hint.
        const qreal x = fm.horizontalAdvance(shown) + 5;
        const QRectF caret(x, height() / 2.0 - 2.5, 8, 5);
        p.save();
        if (m_open) {
            // Turns the caret about its own centre so that it points up. Without the two
            // translations it would turn about the widget's corner and land outside the widget.
            p.translate(caret.center());
            p.rotate(180);
            p.translate(-caret.center());
        }
        theme::Icons::paintCaretDown(p, caret, T::sub(), 1.5);
        p.restore();
    }

private:
    QString m_name;
    bool m_open;
};

// The small folder glyph and label of an item that cannot move.
class FolderLabel : public QWidget
{
public:
    FolderLabel(QString name, bool glyph) : m_name(parts::flattened(name)), m_glyph(glyph)
    {
        setAccessibleName(m_name);
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(Font::sans(12, QFont::Medium));
        // The 18 is where paintEvent starts the name when there is a glyph; both numbers have to
        // agree.
        return QSize(int(std::ceil(fm.horizontalAdvance(m_name) + (m_glyph ? 18 : 0))) + 1, int(std::ceil(fm.height())));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        qreal x = 0;
        if (m_glyph) {
            theme::Icons::paintFolder(p, QPointF(0, height() / 2.0 - 5), T::sub());
            x = 18;
        }
        const QFont f = Font::sans(12, QFont::Medium);
        p.setFont(f);
        p.setPen(T::sub());
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   kit::PlainText::elide(m_name, QFontMetricsF(f), width() - x));
    }

private:
    QString m_name;
    bool m_glyph;
};

// A dot and the when text.
class WhenLine : public QWidget
{
public:
    // A repaint is enough after a change, since the size hint doesn't depend on the text; a longer
    // line is elided.
    void set(const When &w, bool now)
    {
        m_when = w;
        m_now = now;
        setAccessibleName(w.text);
        update();
    }
    QSize sizeHint() const override { return QSize(200, int(std::ceil(QFontMetricsF(Font::sans(11.5)).height()))); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The dot's colour follows the now flag and the text's colour follows the emphasis, so the
        // two can differ.
        p.setBrush(m_now ? T::accent() : parts::inkAt(0.25));
        p.drawEllipse(QRectF(0, height() / 2.0 - 2.5, 5, 5));
        const QFont f = Font::sans(11.5);
        p.setFont(f);
        p.setPen(m_when.emphasised ? T::accent() : T::dim2());
        p.drawText(QRectF(11, 0, width() - 11, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(f).elidedText(m_when.text, Qt::ElideRight, width() - 11));
    }

private:
    When m_when;
    bool m_now = false;
};

// "다시 하기": the capsule of a finished item.
class RedoPill : public parts::PlainButton
{
public:
    explicit RedoPill(std::function<void()> action) : PlainButton(std::move(action))
    {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("다시 하기"));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(Font::sans(13, QFont::DemiBold));
        // Inside the capsule: 18 of padding at each end, 11 for the arrow and 7 before the label.
        // The 24 added to each dimension is what capsule() takes off again for the shadow, 12 + 12
        // across and 4 + 20 down.
        return QSize(int(std::ceil(36 + 11 + 7 + fm.horizontalAdvance(accessibleName()))) + 24, 40 + 24);
    }

protected:
    // The widget is larger than the capsule, so presses on the shadow's margin must not count as
    // clicks.
    bool hitButton(const QPoint &pos) const override { return capsule().contains(pos); }
    // The margins match the shadow painted below: 12 to the sides, and with its offset of 8
    // downwards, 12 - 8 = 4 above and 12 + 8 = 20 below.
    QRectF capsule() const { return QRectF(rect()).adjusted(12, 4, -12, -20); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF c = capsule();
        kit::Shapes::Shadow sh{parts::inkAt(0.14), 12, QPointF(0, 8)};
        kit::Shapes::paintShadow(p, c, c.height() / 2, sh);
        p.fillPath(kit::Shapes::capsule(c), hovered() ? QColor(0xF3, 0xF1, 0xEC) : T::window());
        p.setPen(QPen(parts::inkAt(0.12), 0.5));
        // Inset by half the pen's 0.5 width, so the outline stays within the filled capsule.
        p.drawPath(kit::Shapes::capsule(c.adjusted(0.25, 0.25, -0.25, -0.25)));
        const QColor fg = hovered() ? T::ink() : T::body();
        // The redo arrow: an arc of 314° and its head, in a 12 × 12 box scaled by 11/12.
        const QRectF box(c.left() + 18, c.center().y() - 6, 12, 12);
        p.save();
        p.translate(box.center());
        p.scale(11.0 / 12, 11.0 / 12);
        p.translate(-6, -6);
        QPainterPath arc;
        arc.arcMoveTo(QRectF(2, 2, 8, 8), 180);
        // Starts at the left, at (2, 6), and runs counter-clockwise through the bottom, right and
        // top. It stops 46° short of a full circle, and the head drawn next sits at that gap on
        // the upper left.
        arc.arcTo(QRectF(2, 2, 8, 8), 180, 314);
        QPainterPath head;
        head.moveTo(2, 1.8);
        head.lineTo(2, 4.2);
        head.lineTo(4.4, 4.2);
        QPen pen(fg, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(arc);
        p.drawPath(head);
        p.restore();
        p.setFont(Font::sans(13, QFont::DemiBold));
        p.setPen(fg);
        p.drawText(QRectF(box.right() + 7, c.top(), c.right() - box.right() - 7, c.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   accessibleName());
    }
};

// A short fixed question that wraps, centred, when one line is wider than `maxWidth` (the
// padding included); between words where it can.
class Question : public QWidget
{
public:
    Question(QString text, QFont font, QColor color, QMargins padding, int maxWidth)
        : m_text(std::move(text)), m_font(std::move(font)), m_color(color), m_padding(padding)
    {
        setAccessibleName(m_text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The padding comes out of the limit: 300 with 14 on each side wraps the text at 272. This
        // must be set before layOut runs, which reads it; the floor of 1 keeps the line width
        // positive.
        m_textWidth = qMax(1, maxWidth - padding.left() - padding.right());
        QTextLayout tl(m_text, m_font);
        const int lines = layOut(tl);
        qreal used = 0;
        for (int i = 0; i < lines; ++i)
            used = qMax(used, tl.lineAt(i).naturalTextWidth());
        // The widget is as wide as its longest line, not as the limit: with a longest line of 200
        // and the same padding it is 228 wide.
        m_hint = QSize(int(std::ceil(used)) + padding.left() + padding.right(),
                       int(std::ceil(tl.boundingRect().height())) + padding.top() + padding.bottom());
    }
    QSize sizeHint() const override { return m_hint; }
    QSize minimumSizeHint() const override { return m_hint; }
    int lineCount() const
    {
        QTextLayout tl(m_text, m_font);
        return layOut(tl);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QTextLayout tl(m_text, m_font);
        const int lines = layOut(tl);
        const qreal inner = width() - m_padding.left() - m_padding.right();
        p.setPen(m_color);
        for (int i = 0; i < lines; ++i) {
            const QTextLine line = tl.lineAt(i);
            // The line already carries its own y from layOut, so only the top padding is added
            // here. Each line is centred by its own width.
            line.draw(&p, QPointF(m_padding.left() + (inner - line.naturalTextWidth()) / 2, m_padding.top()));
        }
    }

private:
    // Breaks lines at m_textWidth rather than the widget's current width, so painting gets the
    // same lines the size hint was measured from.
    int layOut(QTextLayout &tl) const
    {
        QTextOption o;
        // Breaks inside a word only when the word alone is wider than a line.
        o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        tl.setTextOption(o);
        tl.beginLayout();
        qreal y = 0;
        for (;;) {
            QTextLine line = tl.createLine();
            if (!line.isValid())
                break;
            // The width has to be set first, because the line's height is known only once its text
            // has been fitted.
            line.setLineWidth(m_textWidth);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        tl.endLayout();
        return tl.lineCount();
    }
    QString m_text;
    QFont m_font;
    QColor m_color;
    QMargins m_padding;
    int m_textWidth = 1;
    QSize m_hint;
};

// Centres three dots in the frame: 3 × 2.5 + 2 × 3.5 = 14.5 wide, so the first starts 7.25 left of
// the centre. The painter's pen and brush stay changed afterwards.
inline void paintThreeDots(QPainter &p, const QRectF &frame, const QColor &c)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    const qreal d = 2.5, gap = 3.5, total = 3 * d + 2 * gap;
    qreal x = frame.center().x() - total / 2;
    for (int i = 0; i < 3; ++i, x += d + gap)
        p.drawEllipse(QRectF(x, frame.center().y() - d / 2, d, d));
}

// How much of a bar piece's width is only room for its shadow: the shadow may fall past the
// panel's padding and edge, the shape itself may not.
inline int shadowRoom(const QWidget *w)
{
    if (auto *pill = qobject_cast<const text::FloatPill *>(w)) {
        const QMargins m = pill->row()->contentsMargins();
        // A margin of up to 4 counts as part of the pill, and only what exceeds it is shadow room:
        // margins of 16 and 16 give 24.
        return qMax(0, m.left() - 4) + qMax(0, m.right() - 4);
    }
    if (auto *frame = qobject_cast<const parts::PopoverFrame *>(w)) {
        // A trial card: the frame reports its geometry around it, and subtracting the card's own
        // width leaves just what the frame adds at the sides.
        const QRect card(0, 0, 100, 100);
        return frame->geometryForCard(card).width() - card.width();
    }
    return 0;
}

// The width of what a bar piece draws (its capsule or card), without the shadow's room.
inline int drawnWidth(const QWidget *w)
{
    // Goes by the size hint, so a piece can be measured before it is laid out.
    return w->sizeHint().width() - shadowRoom(w);
}

// Room the card of a bar piece keeps around its words and what stands under them.
inline constexpr int questionPad = 4;

// The card a bar piece becomes when its line does not fit the panel: its words, wrapping centred
// at `maxWidth` (see Question), over what the caller adds to `column`.
struct QuestionCard {
    parts::PopoverFrame *card;
    QVBoxLayout *column;
};
// The card is made without a parent, so the caller has to place it somewhere that owns it. Widgets
// added to the column appear below the question.
inline QuestionCard questionCard(const QString &text, int maxWidth)
{
    auto *card = new parts::PopoverFrame(20);
    auto *inner = new QWidget;
    card->cardLayout()->addWidget(inner);
    auto *v = new QVBoxLayout(inner);
    v->setContentsMargins(questionPad, questionPad, questionPad, questionPad);
    v->setSpacing(6);
    // The limit covers the question with its own padding but not the card's: a limit of 300 can
    // give 308 with questionPad on both sides, plus what the frame adds.
    v->addWidget(new Question(text, Font::sans(13), T::sub(), QMargins(14, 8, 14, 0), maxWidth), 0, Qt::AlignHCenter);
    return {card, v};
}

} // namespace varno::doc::docviews
