/*
 * Draws a switch, a capsule button and a pulsing ring with QPainter, each taking its measures from
 * a static Style built on first use. The two buttons run the owner's action and show whatever
 * state the owner sets. The ring is not a widget: its host calls PulseRing::paint(), which also
 * records where the ring sits, and the timer's frames then ask the host to repaint just that area.
 * sync() weighs the conditions for the timer, so it has to run after a change to the on state, the
 * period, the pin or the host's visibility.
 */
#include "ui/parts/TeamControls.h"

#include "model/Clock.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Shapes.h"
#include "ui/parts/Tints.h"
#include "ui/theme/Controls.h"
#include "ui/theme/Theme.h"

#include <QEasingCurve>
#include <QEvent>
#include <QPainter>

#include <cmath>

namespace varno::parts {

// ---- TeamSwitch

const TeamSwitch::Style &TeamSwitch::style()
{
    static const Style s;
    return s;
}

// The match is exact: a width of 34 gets the 20-point track, and 33 or 35 gets 18.
qreal TeamSwitch::trackHeight(qreal width)
{
    return width == style().wideWidth ? style().tallTrack : style().track;
}

TeamSwitch::TeamSwitch(bool on, qreal width, std::function<void()> action, QWidget *parent)
    : PlainButton(std::move(action), parent), m_width(width), m_on(on), m_pos(new Tween(this, style().moveMs))
{
    setCursor(Qt::PointingHandCursor);
    // Each press toggles it: flicked on and straight back off is two presses, not a double click.
    setPresses(kit::Presses::Every);
    // Checkable only so that accessibility reads the state; nextCheckState() keeps it as set.
    setCheckable(true);
    setChecked(on);
    setAccessibleDescription(on ? QStringLiteral("켜짐") : QStringLiteral("꺼짐"));
    // m_pos runs from 0 (off) to 1 (on); the jump shows a new switch in its state without a slide.
    m_pos->jump(on);
    setFixedSize(sizeHint());
}

QSize TeamSwitch::sizeHint() const
{
    return {int(std::ceil(m_width)), int(trackHeight(m_width))};
}

void TeamSwitch::setOn(bool on)
{
    if (on == m_on)
        return;
    // The checked state and the spoken description change at once, even while the knob is still
    // sliding.
    m_on = on;
    setChecked(on);
    setAccessibleDescription(on ? QStringLiteral("켜짐") : QStringLiteral("꺼짐"));
    if (isVisible())
        m_pos->setTarget(on);
    else
        m_pos->jump(on);
}

// The knob travels what the track leaves after both insets and its own width. At width 34 the knob
// is 16 across and travels 34 - 4 - 16 = 14, so x goes from 2 to 16.
QRectF TeamSwitch::knobRect() const
{
    const qreal inset = style().inset;
    const qreal k = knobDiameter(m_width);
    const qreal x = inset + (m_width - 2 * inset - k) * m_pos->value();
    return {x, inset, k, k};
}

void TeamSwitch::paintEvent(QPaintEvent *)
{
    const Style &st = style();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, 0, m_width, trackHeight(m_width));
    // The track's colour travels with the knob.
    p.fillPath(kit::Shapes::capsule(track), theme::mix(inkAt(st.offOpacity), T::accent(), m_pos->value()));
    const QRectF knob = knobRect();
    kit::Shapes::paintShadow(p, knob, knob.width() / 2,
                             {inkAt(st.knobShadowOpacity), st.knobShadowBlur, st.knobShadowOffset});
    p.setPen(Qt::NoPen);
    p.setBrush(T::window());
    p.drawEllipse(knob);
}

// ---- TeamPill

const TeamPill::Style &TeamPill::style()
{
    static const Style s;
    return s;
}

// A height of exactly 30 still gets the smaller padding.
qreal TeamPill::horizontalPadding(qreal height)
{
    return height > 30 ? style().tallPadding : style().padding;
}

TeamPill::TeamPill(const QString &title, bool enabled, qreal height, std::function<void()> action, QWidget *parent)
    : PlainButton(std::move(action), parent), m_height(height)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The label has to be set before the size is fixed, since sizeHint() measures it.
    setLabelText(title);
    setEnabled(enabled);
    setFixedSize(sizeHint());
}

void TeamPill::setTitle(const QString &title)
{
    if (title == labelText())
        return;
    setLabelText(title);
    // A fixed size does not follow the title by itself, so it is worked out again.
    setFixedSize(sizeHint());
    update();
}

// Uses the font of paintEvent(). At height 28, a title 50.2 wide gives 50.2 + 2 × 14 = 78.2, so
// 79.
QSize TeamPill::sizeHint() const
{
    const QFontMetricsF fm(Font::sans(style().fontSize, QFont::Medium));
    return {int(std::ceil(fm.horizontalAdvance(labelText()) + 2 * horizontalPadding(m_height))), int(std::ceil(m_height))};
}

// Qt also sends EnabledChange when a parent is disabled or enabled, so the cursor and colours
// follow that too.
void TeamPill::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::EnabledChange) {
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    PlainButton::changeEvent(e);
}

void TeamPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0, 0, width(), m_height);
    const bool on = isEnabled();
    p.fillPath(kit::Shapes::capsule(r), on ? T::ink() : inkAt(style().offOpacity));
    p.setFont(Font::sans(style().fontSize, QFont::Medium));
    p.setPen(on ? T::shell() : T::dim3());
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, labelText());
}

// ---- PulseRing

const PulseRing::Style &PulseRing::style()
{
    static const Style s;
    return s;
}

// With a period of 2.4 s, 5000 ms leaves 200 of 2400, a phase of about 0.08. The remainder of a
// negative time is negative in C++, so one period is added: -600 becomes 1800, a phase of 0.75. A
// period that rounds to zero or less gives 0, which avoids dividing by zero.
qreal PulseRing::phaseAt(qint64 ms, qreal durationSec)
{
    const qint64 period = qint64(std::llround(durationSec * 1000));
    if (period <= 0)
        return 0;
    qint64 r = ms % period;
    if (r < 0)
        r += period;
    return qreal(r) / qreal(period);
}

QColor PulseRing::color(bool soft)
{
    return soft ? inkAt(style().softOpacity) : accentWash(style().accentOpacity);
}

// Growth and fade share one eased value. Halfway through, the cubic ease is already at 0.875, so
// the disc is 1 + 0.55 × 0.875 = 1.48 times the content and keeps an eighth of its starting
// opacity.
void PulseRing::paintAt(QPainter &p, const QRectF &content, bool soft, qreal phase)
{
    static const QEasingCurve ease(QEasingCurve::OutCubic);
    const qreal t = ease.valueForProgress(std::clamp<qreal>(phase, 0, 1));
    const qreal grow = 1 + (style().scale - 1) * t;
    QColor c = color(soft);
    c.setAlphaF(float(c.alphaF() * (1 - t)));
    if (c.alpha() == 0)
        return;
    const QSizeF s = content.size() * grow;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(content.center() - QPointF(s.width() / 2, s.height() / 2), s));
    p.restore();
}

PulseRing::PulseRing(QWidget *host) : QObject(host), m_host(host)
{
    m_timer.setInterval(style().frameMs);
    connect(&m_timer, &QTimer::timeout, this, &PulseRing::frame);
    host->installEventFilter(this);
    // A host that is already showing sends no new Show event, so its state is read once here.
    m_shown = host->isVisible();
}

void PulseRing::set(bool on, bool soft, qreal durationSec)
{
    if (on == m_on && soft == m_soft && durationSec == m_duration)
        return;
    // Turning the ring off needs a repaint too, or its last frame would stay on screen. Before the
    // first paint() there is no known area, so nothing is asked for.
    const bool repaint = on || m_on;
    m_on = on;
    m_soft = soft;
    m_duration = durationSec;
    sync();
    if (repaint && m_host && !m_content.isNull())
        m_host->update(reach());
}

void PulseRing::pinPhase(qreal phase)
{
    m_pinned = phase;
    sync();
}

void PulseRing::paint(QPainter &p, const QRectF &content)
{
    // Recorded even while the ring is off, so that a later set() knows which area to repaint.
    m_content = content;
    if (!m_on || m_duration <= 0)
        return;
    // A pinned phase is painted even with reduced motion, because it stands still.
    if (m_pinned >= 0) {
        paintAt(p, content, m_soft, m_pinned);
        return;
    }
    if (kit::Motion::reduceMotion())
        return;
    paintAt(p, content, m_soft, phaseAt(Clock::now().toMSecsSinceEpoch(), m_duration));
}

bool PulseRing::eventFilter(QObject *o, QEvent *e)
{
    // A minimised window's widgets keep their visible flag: the events say more.
    if (o == m_host && (e->type() == QEvent::Show || e->type() == QEvent::Hide)) {
        m_shown = e->type() == QEvent::Show;
        sync();
    }
    return QObject::eventFilter(o, e);
}

void PulseRing::sync()
{
    // Frames only while someone can see them.
    const bool run = m_on && m_duration > 0 && m_pinned < 0 && m_host && m_shown
                  && !kit::Motion::reduceMotion();
    // Starting a running QTimer would begin its interval afresh, so it is left alone.
    if (run && !m_timer.isActive())
        m_timer.start();
    else if (!run)
        m_timer.stop();
}

void PulseRing::frame()
{
    if (!m_host || !m_host->isVisible()) {
        m_timer.stop();
        return;
    }
    if (!m_content.isNull())
        m_host->update(reach());
}

// The area at full growth: a 40-point piece needs 40 × 1.55 = 62, rounded out to whole pixels plus
// one on each side for soft edges.
QRect PulseRing::reach() const
{
    const QSizeF s = m_content.size() * style().scale;
    return QRectF(m_content.center() - QPointF(s.width() / 2, s.height() / 2), s).toAlignedRect().adjusted(-1, -1, 1, 1);
}

} // namespace varno::parts
