/*
 * Measures, paints and animates the tray pill: an optional dot, title and divider, then the cloud
 * and its count. pillGeometry turns the title and count into rectangles, and paintPill draws them
 * as a PillLook asks. StatusPillView keeps the last geometry; when the StatusModel changes it lays
 * out again if title or count differ and retargets its animations. Animation frames and the blink
 * timer only request a repaint, and render reads the values of that moment. Mouse and
 * accessibility presses both leave as pressed().
 */
#include "ui/menubar/StatusPill.h"

#include "ui/kit/PressRule.h"

#include "ui/kit/Accessible.h"
#include "ui/kit/Motion.h"
#include "ui/kit/PlainText.h"
#include "ui/kit/Shapes.h"
#include "ui/menubar/StatusModel.h"
#include "ui/parts/Glyphs.h"
#include "ui/theme/Controls.h"
#include "ui/theme/Theme.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace varno::menubar {

namespace {

using S = PillStyle;

QFont titleFont()
{
    return Font::sans(S::titleSize, QFont::Normal);
}

// Baseline that centres a line of `fm` in a box of `height`.
qreal centredBaseline(const QFontMetricsF &fm, qreal top, qreal height)
{
    // With ascent 10, descent 2 and height 20 the baseline is 14 below the top, which leaves 4
    // above and 4 below the line.
    return top + (height + fm.ascent() - fm.descent()) / 2;
}

QColor ink(bool dark)
{
    return dark ? QColor(Qt::white) : QColor(0x14, 0x13, 0x0F);
}

QColor mixed(const QColor &a, const QColor &b, qreal t)
{
    // Clamped, so a progress value outside 0 to 1 cannot push the colour past either end.
    return theme::mix(a, b, qBound<qreal>(0, t, 1));
}

} // namespace

QFont countFont()
{
    return Font::sans(S::countSize, QFont::Normal);
}

// Equal cells keep the pill's width steady from 10 to 11; it changes only when the number of
// digits does, as from 9 to 10.
qreal digitCellWidth()
{
    // Digits of equal width: every digit sits in a cell as wide as the widest one.
    const QFontMetricsF fm(countFont());
    qreal w = 0;
    for (char c = '0'; c <= '9'; ++c)
        w = std::max(w, fm.horizontalAdvance(QLatin1Char(c)));
    return w;
}

qreal countWidth(int shown)
{
    return QString::number(shown).size() * digitCellWidth();
}

// Walks x from left to right, each part starting where the last one ended plus its gap. Without a
// title the walk goes straight to the cloud, and the dot, title and divider rectangles stay unset.
// An empty but present title still gets its dot and divider.
PillGeometry pillGeometry(const std::optional<QString> &title, int shown)
{
    PillGeometry g;
    qreal x = S::padX;
    if (title) {
        g.hasTitle = true;
        g.dot = QRectF(x, (S::height - S::dot) / 2, S::dot, S::dot);
        x += S::dot + S::spacing;
        const QFontMetricsF fm(titleFont());
        const qreal ideal = fm.horizontalAdvance(*title);
        // A short title takes its own width and a long one stops at titleMax, the same limit the
        // text is elided to.
        const qreal w = std::min(ideal, S::titleMax);
        g.titleText = kit::PlainText::elide(*title, fm, S::titleMax);
        g.title = QRectF(x, 0, w, S::height);
        x += w + S::spacing;
        g.divider = QRectF(x, (S::height - S::dividerH) / 2, S::dividerW, S::dividerH);
        x += S::dividerW + S::spacing;
    }
    g.cloud = QRectF(x, (S::height - S::cloudH) / 2, S::cloudW, S::cloudH);
    x += S::cloudW + S::cloudGap;
    g.countText = QString::number(shown);
    g.digitWidth = digitCellWidth();
    const qreal cw = g.countText.size() * g.digitWidth;
    g.count = QRectF(x, 0, cw, S::height);
    x += cw + S::padX;
    g.size = QSizeF(x, S::height);
    return g;
}

qreal blinkOpacity(qint64 msecsSinceEpoch)
{
    // Phase from the 2001 reference date, so every blinking border flashes together.
    constexpr qint64 reference = 978307200000LL;
    const double t = double(msecsSinceEpoch - reference) / 1000.0;
    // The border starts each period at 0.9 and fades to 0 over the first 70 percent, then stays
    // dark: a phase of 0.35 gives 0.45. fmod keeps the sign of its input, so a time before the
    // reference needs the added 1.
    double p = std::fmod(t, S::blinkPeriod) / S::blinkPeriod;
    if (p < 0)
        p += 1;
    return p < 0.7 ? (1 - p / 0.7) * 0.9 : 0.0;
}

// Measures from the right edge, since the title only adds width on the left. The sum mirrors the
// tail of pillGeometry plus the widget's inset, so a change to the spacing there must be made here
// too.
QPointF cloudPointIn(const QRectF &item, int shown)
{
    return QPointF(item.right() - S::itemInset - S::padX - countWidth(shown) - S::cloudGap - S::cloudW / 2,
                   item.center().y());
}

void paintPill(QPainter &p, const PillGeometry &g, const PillLook &look, QPointF origin)
{
    // Progress of 1 or beyond draws nothing, and 0 or below draws at full size and opacity.
    if (look.hiddenT >= 1)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(origin);
    const QRectF box(QPointF(0, 0), g.size);
    if (look.hiddenT > 0) {
        const qreal s = 1 - (1 - S::hiddenScale) * look.hiddenT;
        // Moving the centre to the origin and back makes the pill shrink in place instead of
        // towards its corner.
        p.translate(box.center());
        p.scale(s, s);
        p.translate(-box.center());
        p.setOpacity(1 - look.hiddenT);
    }

    const QColor base = look.dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    // The fill's opacity grows with openT, from 0.12 to 0.22 on a dark tray and from 0.06 to 0.12
    // on a light one.
    QColor bg = T::alpha(base, (look.dark ? 0.12 : 0.06) + (look.dark ? 0.10 : 0.06) * look.openT);
    bg = mixed(bg, T::alpha(S::orange(), 0.35), look.highlightT);
    const QPainterPath shape = kit::Shapes::continuousRect(box, S::radius);
    p.fillPath(shape, bg);

    const QColor fg = ink(look.dark);
    if (g.hasTitle) {
        p.setPen(Qt::NoPen);
        p.setBrush(S::orange());
        p.drawEllipse(g.dot);
        const QFont tf = titleFont();
        p.setFont(tf);
        p.setPen(fg);
        p.drawText(QPointF(g.title.left(), centredBaseline(QFontMetricsF(tf), 0, S::height)), g.titleText);
        p.fillRect(g.divider, look.dark ? T::alpha(Qt::white, 0.30) : T::alpha(Qt::black, 0.22));
    }

    // A nested save confines the pop scale to the cloud and count, so the blinking border below is
    // drawn at the pill's own size.
    p.save();
    if (look.popScale != 1) {
        const QPointF c = g.cloud.united(g.count).center();
        p.translate(c);
        p.scale(look.popScale, look.popScale);
        p.translate(-c);
    }
    parts::glyph::paintCloud(p, g.cloud, S::orange());
    const QFont cf = countFont();
    const QFontMetricsF cfm(cf);
    p.setFont(cf);
    p.setPen(fg);
    const qreal baseline = centredBaseline(cfm, 0, S::height);
    for (int i = 0; i < g.countText.size(); ++i) {
        const QChar d = g.countText.at(i);
        const qreal cell = g.count.left() + i * g.digitWidth;
        // Centres a narrow digit in its cell, as the cells are as wide as the widest digit.
        p.drawText(QPointF(cell + (g.digitWidth - cfm.horizontalAdvance(d)) / 2, baseline), QString(d));
    }
    p.restore();

    if (look.blink > 0) {
        // Multiplied, not replaced, so the border also fades with a pill that is being hidden.
        p.setOpacity(p.opacity() * look.blink);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(S::orange(), S::blinkLine));
        p.drawPath(kit::Shapes::insetStrokePath(box, S::radius, S::blinkLine));
    }
    p.restore();
}

// ---- the widget

void StatusPillView::setScreenRect(std::function<std::optional<QRect>()> where)
{
    kit::AccessibleControl c;
    // Each call hands over a whole new control, so the press action has to be given again along
    // with the rectangle.
    c.press = [this] { Q_EMIT pressed(); };
    c.where = std::move(where);
    kit::setAccessible(this, std::move(c));
}

StatusPillView::StatusPillView(StatusModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setScreenRect({});
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    for (QVariantAnimation *a : {&m_open, &m_highlight, &m_hidden, &m_pop}) {
        a->setStartValue(0.0);
        a->setEndValue(0.0);
        connect(a, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    // The pop is a scale and rests at 1, unlike the other three, which run from 0 to 1.
    m_pop.setStartValue(1.0);
    m_pop.setEndValue(1.0);
    m_blink.setInterval(16);
    connect(&m_blink, &QTimer::timeout, this, [this] { update(); });

    m_pulse = new theme::PulseLayerView(this);
    m_pulse->configure(T::alpha(S::orange(), 0.26), 3, 2.2);
    m_pulse->hide();

    connect(&m_model, &StatusModel::changed, this, &StatusPillView::onModelChanged);
    relayout();
    // The first state shows without motion.
    m_open.setEndValue(m_model.open() || m_model.pop() ? 1.0 : 0.0);
    m_highlight.setEndValue(m_model.highlight() ? 1.0 : 0.0);
    m_hidden.setEndValue(m_model.hidden() ? 1.0 : 0.0);
    if (m_model.highlight())
        m_blink.start();
}

StatusPillView::~StatusPillView() = default;

QSize StatusPillView::sizeHint() const
{
    // The width is rounded up before the insets are added, so a pill of 61.3 gets 62 and is not
    // clipped.
    return QSize(int(std::ceil(m_geometry.size.width()) + 2 * S::itemInset), int(S::height));
}

void StatusPillView::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    update();
}

QRectF StatusPillView::pillRect() const
{
    // Floored to start on a whole pixel: 3 spare pixels of height put the pill 1 below the top.
    return QRectF(QPointF(S::itemInset, std::floor((height() - S::height) / 2)), m_geometry.size);
}

void StatusPillView::relayout()
{
    const int shown = m_model.shownCount();
    if (m_laidCount == shown && m_laidTitle == m_model.title())
        return;
    // Taken before m_geometry is replaced, because sizeHint reads it.
    const QSize before = sizeHint();
    m_geometry = pillGeometry(m_model.title(), shown);
    m_laidCount = shown;
    m_laidTitle = m_model.title();
    if (sizeHint() != before)
        updateGeometry();
    placePulse();
}

void StatusPillView::placePulse()
{
    if (!m_pulse)
        return;
    if (m_geometry.hasTitle) {
        // The dot is in pill coordinates and the pulse is a child of the widget, hence the shift.
        // The pill's offset depends on the widget's height, which is why a resize places the pulse
        // again.
        m_pulse->placeAround(m_geometry.dot.translated(pillRect().topLeft()));
        m_pulse->show();
        m_pulse->lower();
    } else {
        m_pulse->hide();
    }
}

void StatusPillView::animate(QVariantAnimation &a, qreal to, int ms, const QEasingCurve &curve)
{
    // An unchanged target leaves a running animation alone, so onModelChanged can call this for
    // all of them on any change. The 1 is added because qFuzzyCompare does not work against 0.
    if (qFuzzyCompare(a.endValue().toDouble() + 1, to + 1))
        return;
    // A running animation turns round from where it is now. An idle one starts from its end value,
    // which is where it rests even if it was set without being played.
    const qreal from = a.state() == QAbstractAnimation::Running ? a.currentValue().toDouble() : a.endValue().toDouble();
    a.stop();
    a.setStartValue(from);
    a.setEndValue(to);
    // Without motion the new end value is enough, since valueOf reads it whenever the animation is
    // not running.
    if (ms <= 0 || kit::Motion::reduceMotion() || !isVisible()) {
        update();
        return;
    }
    a.setDuration(ms);
    a.setEasingCurve(curve);
    a.start();
}

void StatusPillView::onModelChanged()
{
    relayout();
    const QEasingCurve bounce = kit::Motion::cubic(0.3, 1.6, 0.5, 1.0);
    // A landing's pop borrows the look of an open popover, so the pill lights up until the pop is
    // reset.
    animate(m_open, m_model.open() || m_model.pop() ? 1.0 : 0.0, S::openMs, QEasingCurve::InOutQuad);
    animate(m_highlight, m_model.highlight() ? 1.0 : 0.0, S::highlightMs, QEasingCurve::InOutQuad);
    animate(m_hidden, m_model.hidden() ? 1.0 : 0.0, S::hiddenMs, bounce);
    animate(m_pop, m_model.pop() ? S::popScale : 1.0, S::popMs, bounce);
    if (m_model.highlight() && !m_blink.isActive())
        m_blink.start();
    else if (!m_model.highlight() && m_blink.isActive() && m_highlight.state() != QAbstractAnimation::Running)
        m_blink.stop();
    // relayout returns early when only a flag changed, so the pulse's visibility is settled here.
    // As a child widget it is not covered by the fade in paintPill.
    if (m_pulse)
        m_pulse->setVisible(m_geometry.hasTitle && !m_model.hidden());
    update();
}

static qreal valueOf(const QVariantAnimation &a)
{
    return (a.state() == QAbstractAnimation::Running ? a.currentValue() : a.endValue()).toDouble();
}

void StatusPillView::render(QPainter &p, QPointF origin) const
{
    PillLook look;
    look.dark = m_dark;
    look.openT = valueOf(m_open);
    look.highlightT = valueOf(m_highlight);
    look.hiddenT = valueOf(m_hidden);
    look.popScale = valueOf(m_pop);
    // Scaled by the highlight's progress so the border fades in with the tint; it goes at once
    // when the model drops the highlight.
    look.blink = m_model.highlight() ? blinkOpacity(QDateTime::currentMSecsSinceEpoch()) * look.highlightT : 0;
    paintPill(p, m_geometry, look, origin);
}

void StatusPillView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    render(p, pillRect().topLeft());
}

void StatusPillView::mousePressEvent(QMouseEvent *e)
{
    // The item answers as the button goes down, not on release; the second press of a double
    // click is the same gesture and leaves the popover as the first press made it.
    if (e->button() == Qt::LeftButton && kit::pressActs(e))
        Q_EMIT pressed();
    e->accept();
}

void StatusPillView::mouseDoubleClickEvent(QMouseEvent *e)
{
    // Never a press of its own (the toolkit's default would make it one).
    if (e->button() == Qt::LeftButton)
        kit::pressActs(e);
    e->accept();
}

void StatusPillView::resizeEvent(QResizeEvent *)
{
    placePulse();
}

} // namespace varno::menubar
