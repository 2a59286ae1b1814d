#pragma once
// The shared look of the tour's cards: three tones, the paper and dark surfaces, the dark and
// quiet buttons, step dots, the initial avatar, the entrance effects and the clock-phased pulse.
#include "ui/parts/PlainButton.h"

#include <QColor>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QPainter;

namespace tourviews {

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

// Lit state of dot `i` of the step dots (at least one dot; the current step and all before it).
int dotCount(int total);
bool dotLit(int i, int on);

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

// The paper surface of the light cards (fill T.window, 0.5 hairline inside at 20 %).
void paintPaper(QPainter &p, const QRectF &r);
// The dark surface of the coach card and pill.
void paintInk(QPainter &p, const QRectF &r);

// Plays the entrance once: fades in while moving `dy` points to its place; no motion when the
// user asked for less.
void riseIn(QWidget *w, int dy, int ms);
void sheetIn(QWidget *w);

// The dark primary button: a label in cream (plus an optional dim glyph), 18 points of margin,
// fill #14130F or #2C2A24 under the pointer, and an optional orange pulse.
class InkButton : public parts::PlainButton
{
    Q_OBJECT
public:
    InkButton(const QString &label, int height, qreal radius, bool pulse, std::function<void()> action,
              QWidget *parent = nullptr);
    void setGlyph(const QString &glyph); // "↩", shown dimmed after the label
    void setLabelSize(qreal size) { m_size = size; updateGeometry(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void hoverChanged(bool) override { update(); }
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;
    bool hitButton(const QPoint &pos) const override;

private:
    // A pulsing button keeps room around its face for the ring (a child cannot paint outside).
    int pad() const { return m_pulse ? 10 : 0; }
    QString m_glyph;
    int m_height;
    qreal m_radius;
    qreal m_size = 13.5;
    bool m_pulse;
};

// The quiet text button: 13 points, T.dim1, T.ink under the pointer.
QWidget *quietButton(const QString &title, std::function<void()> action, QWidget *parent = nullptr);

// The step dots: 14 × 3 capsules, 3 apart.
class TourDots : public QWidget
{
    Q_OBJECT
public:
    TourDots(int total, int on, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_total, m_on;
};

// A circle with the first grapheme of the name: the accent with white for the user, the
// accent's tint with brown for others.
class TourAvatar : public QWidget
{
    Q_OBJECT
public:
    TourAvatar(const QString &name, int size, qreal font, bool me, QWidget *parent = nullptr);
    QString letter() const { return m_letter; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_letter;
    qreal m_font;
    bool m_me;
};

// A plain-text label (never rich text) in `font` and `color`, wrapping or on one line.
QLabel *textLabel(const QString &text, const QFont &font, const QColor &color, bool wrap, QWidget *parent);

} // namespace tourviews
