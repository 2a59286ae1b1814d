#pragma once
// The floating-card recipe of the corner cards (check-in, resume, update): a card 344 wide at
// 14 from the right and 12 below the top of the screen's work area, above other windows on every
// desktop, shown without taking the keyboard, fading in and out, keeping its top edge while its
// height changes.
#include "ui/kit/FloatingWindow.h"
#include "ui/parts/NotifyTone.h"

#include <QPointer>
#include <QVariantAnimation>
#include <functional>

class QScreen;

namespace varno::parts {

struct FloatingCardStyle {
    int width = 344;
    int right = 14;
    int top = 12;
    qreal radius = 14;
    int fadeInMs = 260;
    int fadeOutMs = 160;
    int upMs = 220;
    int upShift = 6;
    int resizeMs = 200;
};
inline constexpr FloatingCardStyle kFloatingCard{};

// One corner card window. The content is a child laid out at the card's width and its fitting
// height; the window paints the surface, the hairline and (with a compositor) the shadow.
class FloatingCard : public kit::FloatingWindow
{
    Q_OBJECT
public:
    explicit FloatingCard(QWidget *content, NotifyTone tone = NotifyTone::current());
    ~FloatingCard() override;

    QWidget *content() const { return m_content; }
    NotifyTone tone() const { return m_tone; }

    // The card's rectangle for a height, in global coordinates, on `screen` (the screen of the
    // active window, else the primary one, when null).
    static QRect cornerRect(int height, QScreen *screen = nullptr);
    // The content's height at the card's width.
    int fittingHeight() const;
    // The card itself (without shadow margins), in global coordinates.
    QRect cardGeometry() const;

    // Places the card at the corner at its fitting height and fades it in from transparent; on a
    // visible card the fade restarts. Cancels a running fade-out or dismissal.
    void present();
    // Fades out and hides (then runs `done`); a present() before the end keeps the card.
    void fadeAway(std::function<void()> done = {});
    // Slides 6 up while fading, then hides; at once with less motion.
    void dismissUpward();
    void hideNow();
    // Fits the height to the content, keeping the top edge; changes of half a point or less
    // are left alone.
    void relayout(bool animated);
    bool closing() const { return m_closing; }

    // The card takes the keyboard (for its key stages) and gives it back to the window that had
    // it. The card's own window only; other windows keep their keys.
    void takeKeyboard();
    void releaseKeyboard();
    bool takesKeyboard() const { return m_takes; }

    std::function<void(bool)> onHover; // the pointer entered or left the card
    // Keys that reach the card's own window while it has the keyboard; true consumes.
    std::function<bool(QKeyEvent *)> onKey;

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    bool event(QEvent *e) override;

private:
    QMargins margins() const;
    void setCardRect(const QRect &card);
    void applyShape();
    void startOpacity(qreal to, int ms, const QEasingCurve &curve, int shift, std::function<void()> done);
    QPointer<QWidget> m_content;
    NotifyTone m_tone;
    QVariantAnimation m_fade;
    QVariantAnimation m_size;
    std::function<void()> m_fadeDone;
    QPoint m_fadeFrom;
    int m_fadeShift = 0;
    bool m_closing = false;
    bool m_takes = false;
};

// Shows one card at a time: every show() builds a new card and drops the previous one at once;
// hide(true) lets the card fade out on its own while a new one may already show.
class FloatingPanelController : public QObject
{
    Q_OBJECT
public:
    explicit FloatingPanelController(QObject *parent = nullptr);
    ~FloatingPanelController() override;

    int width = kFloatingCard.width;
    FloatingCard *panel() const { return m_panel; }
    // Takes ownership of the view.
    FloatingCard *show(QWidget *view, NotifyTone tone = NotifyTone::current());
    void hide(bool animated);
    bool visible() const { return m_panel && m_panel->isVisible() && !m_panel->closing(); }

private:
    QPointer<FloatingCard> m_panel;
};

} // namespace varno::parts
