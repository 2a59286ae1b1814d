/*
 * Draws two capsule buttons, each a glyph and a label over a wash, and sizes them to their text.
 * PlainButton reports hover through hoverChanged, which aims a Tween at on or off; the Tween's
 * steps repaint the pill, and paintEvent takes the wash strength from its value. sizeHint and
 * paintEvent compute the same row separately, so insets, gap, glyph width and font must be changed
 * in both.
 */
#include "ui/parts/Pills.h"

#include "ui/kit/Shapes.h"
#include "ui/parts/Glyphs.h"
#include "ui/parts/Tints.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace varno::parts {

namespace {

struct PillStyle {
    static constexpr qreal height = 34;
    static constexpr qreal gap = 7;
    static constexpr qreal textSize = 13;
    static constexpr int hoverMs = 120;
    static constexpr qreal doneInset = 14;
    static constexpr qreal startInset = 16;
    static constexpr QSizeF doneGlyphPill{12, 10};
    static constexpr qreal doneLine = 1.4;
    static constexpr qreal startCheckLine = 1.5;
    static constexpr qreal startWash = 0.11;
    static constexpr qreal startWashHover = 0.17;
    static constexpr qreal dimOpacity = 0.55;
};

bool inCapsule(const QRect &r, const QPoint &pos)
{
    // Tests the pixel's centre: pixel (0, 16) counts as (0.5, 16.5), so both ends of the capsule
    // are treated alike.
    return kit::Shapes::capsule(QRectF(r)).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

// The glyph then the label, centred vertically, starting at `x`.
void paintRow(QPainter &p, qreal x, qreal h, qreal glyphW, const std::function<void(QPointF)> &glyph, const QFont &f,
              const QString &label, const QColor &c)
{
    // An empty function means no glyph: the label then starts at `x` itself, without the gap.
    if (glyph) {
        glyph(QPointF(x, 0));
        x += glyphW + PillStyle::gap;
    }
    const QFontMetricsF fm(f);
    p.setFont(f);
    p.setPen(c);
    // drawText takes the baseline, so the line's height is centred first and the ascent added:
    // with h 34, a font height of 16 and an ascent of 12, y is 9 + 12 = 21.
    p.drawText(QPointF(x, (h - fm.height()) / 2 + fm.ascent()), label);
}

} // namespace

PillDone::PillDone(QString label, bool glyph, std::function<void()> action, QWidget *parent)
    : PlainButton(std::move(action), parent), m_glyph(glyph), m_fade(new Tween(this, PillStyle::hoverMs))
{
    setLabelText(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PillDone::setLabel(const QString &label)
{
    if (label == labelText())
        return;
    setLabelText(label);
    // The size policy is fixed, so the layout has to ask sizeHint again for a longer label to fit.
    updateGeometry();
    update();
}

QSize PillDone::sizeHint() const
{
    const QFontMetricsF fm(Font::sans(PillStyle::textSize));
    // Measures labelText(), since text() holds each "&" doubled. With a glyph and a label 40.3
    // wide the sum is 28 + 40.3 + 19 = 87.3, rounded up to 88 so the label keeps its full width.
    qreal w = 2 * PillStyle::doneInset + fm.horizontalAdvance(labelText());
    if (m_glyph)
        w += PillStyle::doneGlyphPill.width() + PillStyle::gap;
    return QSize(int(std::ceil(w)), int(PillStyle::height));
}

qreal PillDone::washOpacity() const
{
    return 0.05 * m_fade->value();
}

// PlainButton asks this for hover and for its press shape as well as for clicks, so the corners
// beside the capsule neither light up nor take a press.
bool PillDone::hitButton(const QPoint &pos) const
{
    return inCapsule(rect(), pos);
}

void PillDone::hoverChanged(bool h)
{
    m_fade->setTarget(h);
}

void PillDone::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    if (m_fade->value() > 0)
        p.fillPath(kit::Shapes::capsule(r), inkAt(washOpacity()));
    const QColor c = T::body();
    const qreal h = r.height();
    std::function<void(QPointF)> glyph;
    if (m_glyph) {
        glyph = [&](QPointF at) {
            const QSizeF s = PillStyle::doneGlyphPill;
            glyph::paintDone(p, QRectF(at + QPointF(0, (h - s.height()) / 2), s), c, PillStyle::doneLine);
        };
    }
    paintRow(p, PillStyle::doneInset, h, PillStyle::doneGlyphPill.width(), glyph, Font::sans(PillStyle::textSize), labelText(), c);
}

PillStart::PillStart(QString label, bool icon, bool dim, std::function<void()> action, QWidget *parent)
    : PlainButton(std::move(action), parent), m_icon(icon), m_dim(dim), m_fade(new Tween(this, PillStyle::hoverMs))
{
    setLabelText(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PillStart::setLabel(const QString &label)
{
    if (label == labelText())
        return;
    setLabelText(label);
    updateGeometry();
    update();
}

void PillStart::setDim(bool dim)
{
    if (dim == m_dim)
        return;
    m_dim = dim;
    update();
}

QSize PillStart::sizeHint() const
{
    const QFontMetricsF fm(Font::sans(PillStyle::textSize, QFont::DemiBold));
    const qreal glyphW = m_icon ? glyph::playSize.width() : PillStyle::doneGlyphPill.width();
    const qreal w = 2 * PillStyle::startInset + glyphW + PillStyle::gap + fm.horizontalAdvance(labelText());
    return QSize(int(std::ceil(w)), int(PillStyle::height));
}

qreal PillStart::washOpacity() const
{
    // Runs from 0.11 at rest to 0.17 under the pointer, 0.14 halfway. The dim in paintEvent
    // multiplies this: 0.17 then shows as about 0.094.
    return PillStyle::startWash + (PillStyle::startWashHover - PillStyle::startWash) * m_fade->value();
}

bool PillStart::hitButton(const QPoint &pos) const
{
    return inCapsule(rect(), pos);
}

void PillStart::hoverChanged(bool h)
{
    m_fade->setTarget(h);
}

void PillStart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The dim covers the wash as well as the label.
    p.setOpacity(m_dim ? PillStyle::dimOpacity : 1.0);
    const QRectF r(rect());
    p.fillPath(kit::Shapes::capsule(r), accentWash(washOpacity()));
    const QColor c = tintText();
    const qreal h = r.height();
    const qreal glyphW = m_icon ? glyph::playSize.width() : PillStyle::doneGlyphPill.width();
    // This local name doesn't hide the namespace `glyph`: before `::` only namespaces, types and
    // templates are looked up.
    auto glyph = [&](QPointF at) {
        if (m_icon) {
            glyph::paintPlay(p, at + QPointF(0, (h - glyph::playSize.height()) / 2), c);
        } else {
            const QSizeF s = PillStyle::doneGlyphPill;
            glyph::paintDone(p, QRectF(at + QPointF(0, (h - s.height()) / 2), s), c, PillStyle::startCheckLine);
        }
    };
    paintRow(p, PillStyle::startInset, h, glyphW, glyph, Font::sans(PillStyle::textSize, QFont::DemiBold), labelText(), c);
}

} // namespace varno::parts
