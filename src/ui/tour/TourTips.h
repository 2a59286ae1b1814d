#pragma once
// The tour's last step inside the main window: a pulsing ring around the control a tip points
// at, the dark card or pill beside it, and the closing pill once every tip is done. The layer
// sits over the whole workspace but takes clicks only on its card: the ring and the card's
// shadow are painted by widgets that let the pointer through, so the pointed control (and
// everything else) stays clickable.

#include "ui/parts/ScreenEnv.h"
#include "ui/tour/TourTipsModel.h"

#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace varno::kit {
class Refresh;
}

namespace varno::tour::tourtips {
class RingView;
class ShadowView;
}
namespace varno::tour {


// The workspace's tip layer; none without a tour.
QWidget *makeTourTips(parts::ScreenEnv &env, QWidget *parent);

class TourTips final : public QWidget {
    Q_OBJECT
public:
    // `parent` is the window's overlay layer; the ring and the shadow go into its window.
    TourTips(parts::ScreenEnv env, QWidget *parent);
    ~TourTips() override;

    // What is shown now (kind none while nothing is).
    const tourtips::View &shown() const { return m_shown; }
    QWidget *card() const { return m_card; }
    QWidget *ringView() const;
    QWidget *shadowView() const;
    // The pointed control's rectangle in the workspace's coordinates; empty when not on screen.
    QRectF anchorRect() const { return m_anchor; }
    // Runs a pending update now (tests).
    void flush();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void sync();
    void place();
    void rebuild(const tourtips::View &v);
    void enter(bool animated);
    void applyGeometry();
    void hideAll();
    QWidget *workspace() const;
    QWidget *hostWindow() const;

    parts::ScreenEnv m_env;
    QPointer<Tour> m_tour;
    QPointer<QWidget> m_workspace;
    kit::Refresh *m_refresh = nullptr;
    tourtips::View m_view;  // what should show
    tourtips::View m_shown; // what does
    std::optional<tourtips::View> m_built; // what the card was made from
    QPointer<QWidget> m_card;
    QRectF m_anchor;
    QPoint m_home;  // the card's place in the overlay's coordinates
    QSize m_size;
    qreal m_in = 1; // entrance progress, 1 at rest
    int m_rise = 0; // how far below its place the entrance starts
    QVariantAnimation *m_entrance = nullptr;
    QPointer<QGraphicsOpacityEffect> m_fade;
    QPointer<tourtips::RingView> m_ring;
    QPointer<tourtips::ShadowView> m_shadow;
};

} // namespace varno::tour
