#pragma once
// The guided tour's shared motion and tones, used by the tour's own cards and by the screens
// that show tour material inside them (the practice sheet of quick capture): three tones, the
// clock-phased pulse ring, the sideways shake of rejected input, the entrance rise and the one
// frame ticker that keeps looping pictures moving.
#include <QColor>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <vector>

class QPainter;

namespace varno::parts::tourlook {

namespace Tone {
inline QColor orange() { return QColor(0xE8, 0xA0, 0x62); }
inline QColor brown() { return QColor(0x8A, 0x54, 0x26); }
inline QColor cream() { return QColor(0xF4, 0xF1, 0xEA); }
// `c` with `alpha` (0..1) as its opacity.
QColor with(QColor c, qreal alpha);
} // namespace Tone

// Seconds since 2001-01-01 00:00 UTC: every looping picture takes its phase from this, so
// copies shown at different moments beat together.
double clockSeconds();
// Position in [0, 1) within a loop of `period` seconds at `seconds`.
double phase(double seconds, double period);

// The ring that draws the eye: `spread` points outside the control at `alpha` opacity.
struct PulseRing {
    qreal spread = 0;
    qreal alpha = 0;
};
PulseRing pulseRing(double phase, qreal alpha);
// Paints the ring around `rect` (the control's frame) with corner `radius`.
void paintPulse(QPainter &p, const QRectF &rect, qreal radius, const QColor &color, double phase, qreal alpha);

// Horizontal offset of a rejected field at t in [0, 1]: left 7, right 6, left 4, right 3, rest.
qreal shakeOffset(qreal t);

// Shakes a rejected field sideways over 0.4 s (ease in-out) and leaves it where it was; the
// layout is not touched, so neighbours stay put. Instant rest with less motion.
void shake(QWidget *w);

// Plays the entrance once: fades in while moving `dy` points to its place; no motion when the
// user asked for less.
void riseIn(QWidget *w, int dy, int ms);

// One timer for every looping picture on screen: it repaints the widgets that asked for frames
// while they are visible and stops when none of them is.
class FrameTicker : public QObject
{
    Q_OBJECT
public:
    static FrameTicker &shared();
    void watch(QWidget *w);
    void unwatch(QWidget *w);
    bool running() const { return m_timer.isActive(); }
    int watched() const;

private:
    FrameTicker();
    void frame();
    void restart();
    QTimer m_timer;
    std::vector<QPointer<QWidget>> m_widgets;
};

} // namespace varno::parts::tourlook
