#pragma once
// The "+1" pill that flies from the capture input to the tray item after a capture. Every
// started flight ends in exactly one landing: at the end of its path, when a newer flight cuts
// it short, at once when it cannot be drawn (no compositor, less motion), or at quit.
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <functional>

class QVariantAnimation;
class QWidget;

namespace varno::capture {

struct FlightStyle {
    static constexpr int ms = 700;
    static constexpr qreal midTime = 0.45;
    static constexpr qreal arc = 40;      // the path's bend above the straight line
    static constexpr qreal margin = 16;   // room in the image for the shadow
    static constexpr qreal height = 26;
    static constexpr qreal padX = 11;
    static constexpr qreal endScale = 0.55, midScale = 1.08, endOpacity = 0.2;
};

// Where the pill is at time t in [0, 1] of its eased path.
struct FlightFrame {
    QPointF centre;
    qreal scale = 1;
    qreal opacity = 1;
};

class FlyController
{
public:
    FlyController();
    ~FlyController(); // a flight still in the air lands

    // `from` and `to` in screen coordinates (y down): the pill's capsule starts with its top
    // left corner on `from` and ends moved by to − from.
    void fly(QPointF from, QPointF to, std::function<void()> landed);
    // Lands the flight in the air now, if any (at quit).
    void land();
    bool inAir() const { return bool(m_pending); }
    // Draw flights even without a compositor or with less motion (tests of the path).
    void setForceAnimate(bool on) { m_force = on; }
    // Whether flights are drawn here: a compositor and no wish for less motion.
    bool animates() const;

    static QImage pillImage(qreal scale);
    // Key frames: start, the arc's top at 0.45, end; linear between them on the eased time.
    static FlightFrame frameAt(QPointF start, QPointF mid, QPointF end, qreal t);
    QWidget *window() const;

private:
    void finish(int flight);
    std::function<void()> m_pending;
    int m_flight = 0;
    bool m_force = false;
    QPointer<QWidget> m_window;
    QPointer<QVariantAnimation> m_anim;
};

} // namespace varno::capture
