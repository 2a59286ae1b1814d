/*
 * Computes the tour's looping pulse and its shake as plain functions of time, and keeps the
 * widgets that asked for frames repainting. A tick only queues a repaint; the ring's size comes
 * from the phase passed to paintPulse(), so a late tick skips ahead instead of slowing the loop.
 * With reduced motion shake() does nothing and restart() stops the timer.
 */
#include "ui/parts/TourLook.h"

#include "ui/kit/Motion.h"
#include "ui/kit/Shapes.h"

#include <QDateTime>
#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace varno::parts::tourlook {

QColor Tone::with(QColor c, qreal alpha)
{
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

double clockSeconds()
{
    constexpr qint64 ref2001 = 978307200000LL;
    return double(QDateTime::currentMSecsSinceEpoch() - ref2001) / 1000.0;
}

double phase(double seconds, double period)
{
    if (period <= 0)
        return 0;
    // fmod keeps the sign of its first argument: -0.5 s in a 2 s loop gives -0.25, which is moved
    // up to 0.75.
    double p = std::fmod(seconds, period) / period;
    if (p < 0)
        p += 1;
    return p >= 1 ? 0 : p;
}

PulseRing pulseRing(double p, qreal alpha)
{
    // The ring grows and fades in the first 70% of the loop, then stays invisible: p = 0.35 gives
    // spread 5 at half of alpha.
    const qreal d = std::min(p / 0.7, 1.0);
    PulseRing r;
    r.spread = 10 * d;
    r.alpha = p < 0.7 ? (1 - d) * alpha : 0;
    return r;
}

void paintPulse(QPainter &p, const QRectF &rect, qreal radius, const QColor &color, double ph, qreal alpha)
{
    const PulseRing ring = pulseRing(ph, alpha);
    if (ring.alpha <= 0)
        return;
    // A stroke is centred on its path, so at spread 10 the path runs 5 outside the control and the
    // pen covers 0 to 10.
    const qreal s = ring.spread;
    const QRectF r = rect.adjusted(-s / 2, -s / 2, s / 2, s / 2);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Tone::with(color, ring.alpha), std::max<qreal>(s, 0.01)));
    p.drawPath(kit::Shapes::continuousRect(r, radius + s / 2));
    p.restore();
}

qreal shakeOffset(qreal t)
{
    if (t >= 1 || t <= 0)
        return 0;
    static constexpr qreal k[] = {0, -7, 6, -4, 3, 0};
    // Five equal stretches between six keys: t = 0.3 gives s = 1.5, halfway from -7 to 6, so -0.5.
    const qreal s = 5 * t;
    // Just below t = 1 the product can round to 5; the cap keeps k[i + 1] inside the array.
    const int i = std::min(int(s), 4);
    return k[i] + (s - i) * (k[i + 1] - k[i]);
}

void shake(QWidget *w)
{
    if (!w || kit::Motion::reduceMotion())
        return;
    // A second shake while one runs starts from the resting place, not a shifted one.
    const QVariant rest = w->property("tourShakeRest");
    const QPoint home = rest.isValid() ? rest.toPoint() : w->pos();
    w->setProperty("tourShakeRest", home);
    auto *anim = new QVariantAnimation(w);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    anim->setDuration(400);
    anim->setEasingCurve(QEasingCurve::InOutQuad);
    QPointer<QWidget> guard(w);
    QObject::connect(anim, &QVariantAnimation::valueChanged, w, [guard, home](const QVariant &v) {
        if (guard)
            guard->move(home + QPoint(qRound(shakeOffset(v.toReal())), 0));
    });
    // Dropping the stored place lets a later shake start from wherever the layout has put the
    // widget by then.
    QObject::connect(anim, &QVariantAnimation::finished, w, [guard, home] {
        if (guard) {
            guard->move(home);
            guard->setProperty("tourShakeRest", QVariant());
        }
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void riseIn(QWidget *w, int dy, int ms)
{
    if (w->isWindow())
        kit::Motion::fadeIn(w, ms);
    else
        kit::Motion::fadeIn(w, ms, QPoint(0, dy));
}

// ---- ticker

FrameTicker &FrameTicker::shared()
{
    static FrameTicker *t = new FrameTicker;
    return *t;
}

FrameTicker::FrameTicker()
{
    m_timer.setInterval(16);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { frame(); });
}

void FrameTicker::watch(QWidget *w)
{
    // A listed widget is not added twice. One that is hidden when added does not start the timer;
    // watching it again once visible does.
    for (const auto &p : m_widgets)
        if (p == w)
            return restart();
    m_widgets.emplace_back(w);
    restart();
}

void FrameTicker::unwatch(QWidget *w)
{
    std::erase_if(m_widgets, [w](const QPointer<QWidget> &p) { return p.isNull() || p == w; });
    restart();
}

int FrameTicker::watched() const
{
    return int(std::count_if(m_widgets.begin(), m_widgets.end(),
                             [](const QPointer<QWidget> &p) { return p && p->isVisible(); }));
}

void FrameTicker::restart()
{
    std::erase_if(m_widgets, [](const QPointer<QWidget> &p) { return p.isNull(); });
    const bool need = watched() > 0 && !kit::Motion::reduceMotion();
    if (need && !m_timer.isActive())
        m_timer.start();
    else if (!need)
        m_timer.stop();
}

void FrameTicker::frame()
{
    bool any = false;
    for (const auto &p : m_widgets)
        if (p && p->isVisible()) {
            p->update();
            any = true;
        }
    if (!any)
        restart();
}

} // namespace varno::parts::tourlook
