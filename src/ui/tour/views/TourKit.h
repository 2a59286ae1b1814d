#pragma once
// The shared look of the tour's cards: three tones, the paper and dark surfaces, the dark and
// quiet buttons, step dots, the initial avatar, the entrance effects and the clock-phased pulse.
#include "ui/parts/PlainButton.h"
#include "ui/parts/TourLook.h"

#include <QColor>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QPainter;

namespace varno::tourviews {

// The tones and motion shared with the screens that show tour material.
namespace Tone = parts::tourlook::Tone;
using parts::tourlook::clockSeconds;
using parts::tourlook::FrameTicker;
using parts::tourlook::paintPulse;
using parts::tourlook::phase;
using parts::tourlook::PulseRing;
using parts::tourlook::pulseRing;
using parts::tourlook::riseIn;
using parts::tourlook::shake;
using parts::tourlook::shakeOffset;

// Lit state of dot `i` of the step dots (at least one dot; the current step and all before it).
int dotCount(int total);
bool dotLit(int i, int on);

// The paper surface of the light cards (fill T.window, 0.5 hairline inside at 20 %).
void paintPaper(QPainter &p, const QRectF &r);
// The dark surface of the coach card and pill.
void paintInk(QPainter &p, const QRectF &r);

// The entrance of sheet-like cards: a 14-point rise over 0.3 s.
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

// parts::plainLabel over the tour's translucent cards: wrapping, or on one line (flattened).
QLabel *textLabel(const QString &text, const QFont &font, const QColor &color, bool wrap, QWidget *parent);
// A wrapping text that may carry a name: it breaks inside a word too long for its line, so a
// long name wraps whole instead of running out of the card.
QWidget *wrapText(const QString &text, const QFont &font, const QColor &color, QWidget *parent);
// One line or wrapping, as `wrap` says.
QWidget *cardText(const QString &text, const QFont &font, const QColor &color, bool wrap, QWidget *parent);

} // namespace varno::tourviews
