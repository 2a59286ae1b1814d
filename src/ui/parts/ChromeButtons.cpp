/*
 * Sizes, paints and hit-tests small window controls: a button with a painted or widget label, a
 * sidebar glyph, a pill with a count and a round floating button. The buttons hand their action to
 * PlainButton and override its hooks for hover, hit area and painting. Measuring and drawing read
 * the same style constants, so a changed value reaches both. The round button's hover runs through
 * a tween, whose value drives its growth, rise and shadow together.
 */
#include "ui/parts/ChromeButtons.h"
#include "ui/parts/OpensCapture.h"
#include "ui/kit/Accessible.h"

#include "platform/PlatformWords.h"
#include "ui/kit/Shapes.h"
#include "ui/parts/Tints.h"
#include "ui/parts/Type.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPathStroker>
#include <cmath>

namespace varno::parts {

namespace {

struct SidebarIconStyle {
    static constexpr QSizeF box{11, 10};
    static constexpr qreal radius = 1.6;
    static constexpr qreal line = 1.1;
    static constexpr qreal barShift = 1.5;
};

// Across the pill come inset, dot, gap, words, gap, count, inset. sizeHint() adds them up and
// paintEvent() walks them in that order, so a new element has to go into both.
struct ReviewStyle {
    static constexpr qreal height = 24;
    static constexpr qreal inset = 9;
    static constexpr qreal gap = 6;
    static constexpr qreal dot = 5;
    static constexpr qreal textSize = 11.5;
    static constexpr qreal countSize = 10;
};

struct FabStyle {
    static constexpr int hoverMs = 160;
    static constexpr qreal ring = 0.5;
    static constexpr qreal plusArm = 13.5;  // the plus symbol at 16 pt, medium
    static constexpr qreal plusLine = 1.9;
    // At full hover the circle of 44 is drawn 44 * 1.04 = 45.76 wide.
    static constexpr qreal grow = 0.04;
    static constexpr qreal rise = 1;
    static constexpr qreal margin = CaptureFab::shadowRoom; // room for the deeper shadow below the circle
};

// Takes the opacity as a fraction, so 0.22 need not first be rounded to one of 256 alpha steps.
QColor fabShadowColor(qreal opacity)
{
    return QColor::fromRgbF(0x1E / 255.0f, 0x1A / 255.0f, 0x14 / 255.0f, float(opacity));
}

const kit::Shapes::Shadow kRest{fabShadowColor(0.22), 9, {0, 6}};
const kit::Shapes::Shadow kHover{fabShadowColor(0.26), 12, {0, 10}};

} // namespace

IconButton::IconButton(QSizeF size, QString help, std::function<void()> action, LabelPainter label, QWidget *parent)
    : PlainButton(std::move(action), parent), m_size(size), m_paint(std::move(label))
{
    init(help);
}

IconButton::IconButton(QSizeF size, QString help, std::function<void()> action, QWidget *label, QWidget *parent)
    : PlainButton(std::move(action), parent), m_size(size), m_label(label)
{
    // A null label leaves a button that shows nothing but still works. Otherwise the button
    // becomes the label's parent and deletes it with itself.
    if (label) {
        label->setParent(this);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    init(help);
    applyForeground();
}

// Runs after m_size is set, because sizeHint() reads it. Called from a constructor, sizeHint() is
// this class's own, even if a subclass overrides it.
void IconButton::init(const QString &help)
{
    kit::setToolTip(this, help);
    setLabelText(help); // what accessibility reads as the name
    setFixedSize(sizeHint());
}

QSize IconButton::sizeHint() const
{
    // Rounds up so that a fractional frame is not cut: 21.5 becomes 22.
    return QSize(int(std::ceil(m_size.width())), int(std::ceil(m_size.height())));
}

QColor IconButton::foreground() const
{
    return hovered() ? T::ink() : T::dim2();
}

// Widgets differ in the palette role they draw text with; SidebarIcon reads WindowText. Setting
// all three covers them, and starting from the label's own palette keeps its other colours.
void IconButton::applyForeground()
{
    if (!m_label)
        return;
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, foreground());
    pal.setColor(QPalette::Text, foreground());
    pal.setColor(QPalette::ButtonText, foreground());
    m_label->setPalette(pal);
}

// Only a label widget needs this push; a painted label gets foreground() on each paint.
void IconButton::hoverChanged(bool)
{
    applyForeground();
}

void IconButton::resizeEvent(QResizeEvent *)
{
    if (m_label) {
        // A plain widget without a layout has an invalid size hint, so its current size is used. A
        // label 13 wide in a button 28 wide lands at x (28 - 13) / 2 = 7.
        const QSize s = m_label->sizeHint().isValid() ? m_label->sizeHint() : m_label->size();
        m_label->setGeometry(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
    }
}

void IconButton::paintEvent(QPaintEvent *)
{
    if (!m_paint)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    m_paint(p, QRectF(rect()), foreground());
}

// Centres the glyph in whatever frame it gets: in 13 by 12 the box starts at (1, 1), which leaves
// room for the outer half of the stroke. The painter's state is restored for the caller.
void paintSidebarIcon(QPainter &p, const QRectF &frame, const QColor &c)
{
    const QSizeF b = SidebarIconStyle::box;
    const QRectF box(frame.center() - QPointF(b.width() / 2, b.height() / 2), b);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c, SidebarIconStyle::line));
    p.setBrush(Qt::NoBrush);
    p.drawPath(kit::Shapes::continuousRect(box, SidebarIconStyle::radius));
    // Half the bar's width is taken off so that barShift applies to its middle: with the centre at
    // 6.5 the bar runs from 4.45 to 5.55, around 5.
    const qreal barX = box.center().x() - SidebarIconStyle::barShift - SidebarIconStyle::line / 2;
    p.fillRect(QRectF(barX, box.top(), SidebarIconStyle::line, b.height()), c);
    p.restore();
}

SidebarIcon::SidebarIcon(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

QSize SidebarIcon::sizeHint() const
{
    // The stroke reaches half its width outside the frame.
    return QSize(13, 12);
}

// The function captures nothing, so it depends on no SidebarIcon being alive.
LabelPainter SidebarIcon::painter()
{
    return [](QPainter &p, const QRectF &frame, const QColor &c) { paintSidebarIcon(p, frame, c); };
}

void SidebarIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // IconButton sets this palette role on its label, which is how the glyph follows the button's
    // hover.
    paintSidebarIcon(p, QRectF(rect()), palette().color(QPalette::WindowText));
}

ReviewPill::ReviewPill(int count, std::function<void()> action, QWidget *parent)
    : PlainButton(std::move(action), parent), m_count(count)
{
    // The label text carries the count for accessibility; paintEvent() draws words and number
    // separately.
    setLabelText(label() + QLatin1Char(' ') + QString::number(count));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString ReviewPill::label()
{
    return QStringLiteral("7일 넘은 것");
}

void ReviewPill::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    setLabelText(label() + QLatin1Char(' ') + QString::number(count));
    // Going from 9 to 10 makes the pill wider, so the layout has to ask for its size again. From 3
    // to 4 the size can stay the same, and the repaint is what shows the new number.
    updateGeometry();
    update();
}

// The fixed parts come to 18 + 5 + 12 = 35; words of 60 and a count of 6.5 make 101.5, rounded up
// to 102.
QSize ReviewPill::sizeHint() const
{
    const qreal tw = QFontMetricsF(Font::sans(ReviewStyle::textSize)).horizontalAdvance(label());
    const qreal cw = QFontMetricsF(monoFont(ReviewStyle::countSize)).horizontalAdvance(QString::number(m_count));
    const qreal w = 2 * ReviewStyle::inset + ReviewStyle::dot + 2 * ReviewStyle::gap + tw + cw;
    return QSize(int(std::ceil(w)), int(ReviewStyle::height));
}

// Tests the middle of the pixel against the painted shape, so the corners outside the rounded ends
// do not take clicks.
bool ReviewPill::hitButton(const QPoint &pos) const
{
    return kit::Shapes::capsule(QRectF(rect())).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void ReviewPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    p.fillPath(kit::Shapes::capsule(r), inkWash());
    qreal x = ReviewStyle::inset;
    p.setPen(Qt::NoPen);
    p.setBrush(T::accent());
    p.drawEllipse(QRectF(x, (r.height() - ReviewStyle::dot) / 2, ReviewStyle::dot, ReviewStyle::dot));
    x += ReviewStyle::dot + ReviewStyle::gap;
    // Draws at x, centred vertically, then moves x past the text and one gap. The words start at 9
    // + 5 + 6 = 20.
    auto text = [&](const QFont &f, const QColor &c, const QString &s) {
        const QFontMetricsF fm(f);
        p.setFont(f);
        p.setPen(c);
        p.drawText(QPointF(x, (r.height() - fm.height()) / 2 + fm.ascent()), s);
        x += fm.horizontalAdvance(s) + ReviewStyle::gap;
    };
    text(Font::sans(ReviewStyle::textSize), hovered() ? T::ink() : T::sub(), label());
    text(monoFont(ReviewStyle::countSize), T::dim2(), QString::number(m_count));
}

CaptureFab::CaptureFab(std::function<void()> action, QWidget *parent)
    : PlainButton(std::move(action), parent), m_fade(new Tween(this, FabStyle::hoverMs))
{
    setProperty(kOpensCapture, true);
    namespace words = varno::platform::words;
    const QString help = QStringLiteral("담아두기 · ") + words::shortcut(QStringLiteral("⌥Space"));
    kit::setToolTip(this, help);
    setLabelText(help);
    setFixedSize(sizeHint());
    // Its face is the circle: what the layer keeps uncovered (the rest is room for the shadow).
    const int room = int(FabStyle::margin);
    setContentsMargins(room, room, room, room);
}

// 44 + 2 * 34 = 112 on each side, most of it empty room around the circle.
QSize CaptureFab::sizeHint() const
{
    const int side = int(diameter + 2 * FabStyle::margin);
    return QSize(side, side);
}

QRectF CaptureFab::circle() const
{
    return QRectF(FabStyle::margin, FabStyle::margin, diameter, diameter);
}

// Places the circle first, then steps back by the margin. In an 800 by 600 area at the origin the
// circle starts at (734, 534) and the widget at (700, 500), so the widget reaches 12 past the
// right and bottom edges. QRect::right() and bottom() are the last pixels inside, hence the + 1.
QRect CaptureFab::geometryIn(const QRect &area) const
{
    const QPoint circleTopLeft(int(area.right() + 1 - inset - diameter), int(area.bottom() + 1 - inset - diameter));
    return QRect(circleTopLeft - QPoint(int(FabStyle::margin), int(FabStyle::margin)), sizeHint());
}

qreal CaptureFab::lift() const
{
    return m_fade->value();
}

// Compares squared distances from the centre (56, 56) with 22 * 22 = 484. Pixel (56, 34) gives
// 462.5 and hits; the corner pixel (34, 34) of the circle's square gives 924.5 and misses. The
// hover growth does not widen this area.
bool CaptureFab::hitButton(const QPoint &pos) const
{
    const QRectF c = circle();
    const QPointF d = QPointF(pos) + QPointF(0.5, 0.5) - c.center();
    return d.x() * d.x() + d.y() * d.y() <= (diameter / 2) * (diameter / 2);
}

void CaptureFab::hoverChanged(bool h)
{
    m_fade->setTarget(h);
}

void CaptureFab::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal t = m_fade->value();
    const QRectF c = circle();
    // Rise and grow about the centre.
    const qreal s = 1 + FabStyle::grow * t;
    // The steps apply to a point in reverse: centre to the origin, scale, then back to the centre
    // moved up. At t = 1 the centre is drawn at y 55 instead of 56.
    p.translate(c.center() - QPointF(0, FabStyle::rise * t));
    p.scale(s, s);
    p.translate(-c.center());
    // The two shadows cross-fade; each stays one cached image.
    if (t < 1) {
        // At t = 0.25 the resting shadow is painted at 0.75 and the hover one at 0.25; at either
        // end only one is painted.
        p.setOpacity(1 - t);
        kit::Shapes::paintShadow(p, c, diameter / 2, kRest);
    }
    if (t > 0) {
        p.setOpacity(t);
        kit::Shapes::paintShadow(p, c, diameter / 2, kHover);
    }
    p.setOpacity(1);
    p.setPen(Qt::NoPen);
    p.setBrush(T::accent());
    p.drawEllipse(c);
    // The ring is pulled in by half its width, so its outer edge meets the disc's edge and does
    // not stick out.
    const qreal ring = FabStyle::ring;
    p.setPen(QPen(inkAt(0.18), ring));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
    QPen plus(Qt::white, FabStyle::plusLine, Qt::SolidLine, Qt::RoundCap);
    p.setPen(plus);
    // plusArm is the full length of a stroke, so each half is 6.75. The round caps add 0.95 at
    // each end, 15.4 from tip to tip.
    const qreal a = FabStyle::plusArm / 2;
    p.drawLine(c.center() - QPointF(a, 0), c.center() + QPointF(a, 0));
    p.drawLine(c.center() - QPointF(0, a), c.center() + QPointF(0, a));
}

} // namespace varno::parts
