#pragma once
// Three small team controls shared by several screens: the on/off switch of the settings rows,
// the capsule answer button of the team cards, and the slow ring that pulses behind an avatar
// while someone works on a card.
#include "ui/parts/PlainButton.h"

#include <QPointer>
#include <QTimer>

namespace varno::parts {

class Tween;

// An on/off switch drawn from `on`. It never flips itself: a click runs the action and the
// owner sets the new state, so the switch always shows what the store holds.
class TeamSwitch : public PlainButton
{
    Q_OBJECT
public:
    struct Style {
        qreal wideWidth = 34;           // the one width that gets the tall track
        qreal tallTrack = 20, track = 18;
        qreal inset = 2;                // knob inset on every side
        qreal offOpacity = 0.14;        // ink under the off track
        qreal knobShadowOpacity = 0.2;
        qreal knobShadowBlur = 1;
        QPointF knobShadowOffset{0, 1};
        int moveMs = 180;
    };
    static const Style &style();
    static qreal trackHeight(qreal width);
    static qreal knobDiameter(qreal width) { return trackHeight(width) - 2 * style().inset; }

    TeamSwitch(bool on, qreal width, std::function<void()> action, QWidget *parent = nullptr);
    // Animated while shown; the first state and a hidden switch jump.
    void setOn(bool on);
    bool on() const { return m_on; }
    qreal trackWidth() const { return m_width; }
    // Where the knob is drawn now (mid-move while animating).
    QRectF knobRect() const;
    QSize sizeHint() const override;

protected:
    void nextCheckState() override {}
    void paintEvent(QPaintEvent *) override;

private:
    qreal m_width;
    bool m_on;
    Tween *m_pos;
};

// A capsule answer button: ink with light text when enabled, a faint wash with dim text and no
// response to clicks when not. Its width fits the title.
class TeamPill : public PlainButton
{
    Q_OBJECT
public:
    struct Style {
        qreal fontSize = 13;
        qreal tallPadding = 16, padding = 14; // tall: height over 30
        qreal offOpacity = 0.08;
    };
    static const Style &style();
    static qreal horizontalPadding(qreal height);

    TeamPill(const QString &title, bool enabled, qreal height, std::function<void()> action, QWidget *parent = nullptr);
    void setTitle(const QString &title);
    QString title() const { return labelText(); }
    qreal pillHeight() const { return m_height; }
    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent *e) override;
    void paintEvent(QPaintEvent *) override;

private:
    qreal m_height;
};

// A ring behind a painted piece of its host (an avatar), growing from the piece's size to 1.55×
// while it fades, one pulse per `duration`. Every ring takes its phase from the wall clock, so
// rings of the same period beat together and a repaint never restarts one. The host paints it
// (paint() before the piece); the ring repaints only its own area, only while on and shown.
class PulseRing : public QObject
{
    Q_OBJECT
public:
    struct Style {
        qreal scale = 1.55;
        qreal accentOpacity = 0.26;
        qreal softOpacity = 0.16; // ink, for someone else's work
        int frameMs = 33;
    };
    static const Style &style();
    // Where in its pulse (0 up to 1) a ring of `durationSec` is at wall-clock `ms`.
    static qreal phaseAt(qint64 ms, qreal durationSec);
    // The ring's colour at the start of a pulse.
    static QColor color(bool soft);
    // One frame: the disc around `content` at `phase` (eased growth and fade).
    static void paintAt(QPainter &p, const QRectF &content, bool soft, qreal phase);

    explicit PulseRing(QWidget *host);
    void set(bool on, bool soft, qreal durationSec);
    bool on() const { return m_on; }
    bool soft() const { return m_soft; }
    qreal duration() const { return m_duration; }
    // The frame timer runs (on, host shown, motion allowed).
    bool running() const { return m_timer.isActive(); }
    // Paints the current frame behind `content`; nothing when off or with less motion.
    void paint(QPainter &p, const QRectF &content);
    // Pins the phase (screenshots, tests); negative: the clock again.
    void pinPhase(qreal phase);

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void sync();
    void frame();
    QRect reach() const;

    QPointer<QWidget> m_host;
    QTimer m_timer;
    bool m_on = false, m_soft = false;
    bool m_shown = false;
    qreal m_duration = 0;
    qreal m_pinned = -1;
    QRectF m_content; // last painted piece, in host coordinates
};

} // namespace varno::parts
