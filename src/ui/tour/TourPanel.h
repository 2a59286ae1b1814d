#pragma once
// The floating windows that carry the tour's cards. A TourPanel keeps one window for a kind of
// card and hosts one card at a time: the card is built anew only when its signature changes, so
// typed text and entrances survive the many render passes, and the window is only moved and
// resized otherwise. With a compositor the card sits inside a transparent margin that carries its
// shadow and lets clicks through; without one the window is the card, shaped to its corners.

#include "ui/kit/FloatingWindow.h"
#include "ui/kit/Shapes.h"

#include <QPointer>

#include <functional>
#include <optional>

namespace varno::tour {

// Whether the tour may use translucent windows (margins, dim, flight); tests may force it.
bool tourCompositing();
void setTourCompositing(std::optional<bool> forced);

class TourWindow final : public kit::FloatingWindow {
    Q_OBJECT
public:
    TourWindow(Kind kind, kit::Shapes::Shadow shadow, qreal radius, int margin);

    // Every left press anywhere in the window, before the card's own handling.
    std::function<void()> onPress;

    // A card that paints its own shadow in a transparent rim around itself says how wide the
    // rim is in this property; the window then paints no shadow and places the card inside it.
    static constexpr const char *kRimProperty = "tourRim";

    // Replaces the card. While a press that began on the card is held, the new one waits for its
    // release (an answer from the server rebuilding the sheet): that press's click reaches the
    // control it began on.
    void setCard(QWidget *card);
    QWidget *card() const { return card_; }
    // The room for the shadow around the card, where the area the desktop leaves free allows it.
    int margin() const { return margin_; }
    // Where the card (inside its rim) settles in the window: (margin, margin) unless the window
    // was cut at an edge of the free area.
    QPoint inset() const;
    int rim() const;
    // Fits the window around the card, the card's top-left at `origin` (global).
    void place(const QPoint &origin);

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void fit();
    QRect frameRect() const;
    QPointer<QWidget> card_;
    QPointer<QWidget> pending_; // the next card, waiting for a press on this one to end
    kit::Shapes::Shadow shadow_;
    qreal radius_;
    int margin_;
    QPoint origin_;
    bool watching_ = false;
};

class TourPanel final : public QObject {
    Q_OBJECT
public:
    struct Style {
        QString name;
        kit::FloatingWindow::Kind kind = kit::FloatingWindow::Kind::Utility;
        bool keyable = false; // holds text fields: takes the keyboard when it comes up
        kit::Shapes::Shadow shadow;
        qreal radius = 14;
    };
    static constexpr int kMargin = 96;

    explicit TourPanel(Style style, QObject *parent = nullptr);
    ~TourPanel() override;

    using Builder = std::function<QWidget *()>;
    // Shows the card at `origin` (its top-left, global); builds it only for a new signature.
    // True when the window came up now (the caller restacks).
    bool show(const QString &sig, const Builder &build, const QPoint &origin);
    // The same, placed by the width the card really paints (a sheet may be narrower than asked).
    bool show(const QString &sig, const Builder &build, const std::function<QPoint(int width)> &originFor);
    void hide();
    // Behind other windows while another application is in front; back on top after.
    void setAside(bool aside);
    void setOnPress(std::function<void()> f);

    bool visible() const { return window_ && window_->isVisible(); }
    TourWindow *window() const { return window_; }
    QWidget *card() const { return window_ ? window_->card() : nullptr; }
    const QString &signature() const { return sig_; }
    const Style &style() const { return style_; }
    int builds() const { return builds_; }
    bool aside() const { return aside_; }

private:
    void bringFront();
    void claimKeyboard();
    Style style_;
    QPointer<TourWindow> window_;
    QString sig_;
    std::function<void()> onPress_;
    int builds_ = 0;
    bool aside_ = false;
};

// The tint behind the join cards: the whole screen up to the top of its work area. It takes
// clicks (they do nothing) and fades in each time it comes up.
class TourDim final : public kit::FloatingWindow {
    Q_OBJECT
public:
    TourDim();
    void showOn(const QRect &rect);
    // True when it came up now.
    bool cameUp() const { return cameUp_; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool cameUp_ = false;
};

} // namespace varno::tour
