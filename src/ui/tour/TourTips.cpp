/*
 * Shows the current tour tip in the main window and keeps it beside the control it points at. Tour
 * and store changes mark a refresh dirty; its sync() turns the tour's state into a View and calls
 * place(), while anchor and workspace moves call place() directly with the last View. place()
 * works out where the control can be seen, rebuilds the card when its content differs and sets the
 * ring. The entrance runs through applyGeometry(), which moves the card and passes its rectangle
 * to shadow and ring. Those two are children of the window, so window, workspace and overlay
 * coordinates all meet here.
 */
#include "ui/tour/TourTips.h"

#include "store/Store.h"
#include "ui/kit/AnchorRegistry.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Refresh.h"
#include "ui/kit/Shapes.h"
#include "ui/text/MemoFocus.h"
#include "ui/text/MemoTextView.h"
#include "ui/tour/views/CoachCard.h"
#include "ui/tour/views/TourKit.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLayout>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace varno::tour {

namespace tourtips {

namespace {

struct Style {
    static constexpr qreal ringLine = 1.5;
    static constexpr qreal pulseAlpha = 0.55;
    static constexpr double pulsePeriod = 1.6;
    static constexpr int pulseRoom = 12; // the pulse spreads 10 outside the ring, plus antialiasing
    static constexpr qreal cardRadius = 14;
    static constexpr int rise = 10;
    static constexpr int cardMs = 350;
    static constexpr int pillMs = 300;
    static kit::Shapes::Shadow cardShadow()
    {
        return {tourviews::Tone::with(QColor(0x14, 0x13, 0x0F), 0.5), 22, QPointF(0, 20)};
    }
    static kit::Shapes::Shadow pillShadow()
    {
        return {tourviews::Tone::with(QColor(0x14, 0x13, 0x0F), 0.45), 15, QPointF(0, 14)};
    }
};

QEasingCurve entranceCurve()
{
    return kit::Motion::cubic(0.2, 0.9, 0.3, 1.0);
}

// Where the control's ancestors really cut it off, in the window's coordinates: a scroll
// viewport, or any ancestor its child sticks out of (the sidebar while its column folds).
QRect visibleClip(const QWidget *target, const QWidget *window)
{
    // Starts from the whole window and narrows at each ancestor that cuts. With a viewport at (0,
    // 100), 200 wide and 300 high, as the only cut, the result is that rectangle: a row scrolled
    // to y 450 lies outside it and counts as not visible.
    QRect clip = window->rect();
    const QWidget *child = target;
    for (const QWidget *a = target->parentWidget(); a && child != window; a = a->parentWidget()) {
        const auto *area = qobject_cast<const QAbstractScrollArea *>(a->parentWidget());
        const bool viewport = area && area->viewport() == a;
        // child->geometry() is in the coordinates of `a`, so it compares directly with a->rect().
        // A viewport cuts even while its child fits.
        if (viewport || !a->rect().contains(child->geometry()))
            clip &= QRect(a->mapTo(window, QPoint(0, 0)), a->size());
        child = a;
    }
    return clip;
}

// Activating the layout first makes the hints current before the card has been shown. A card of
// fixed width takes its height from that width, so wrapped text is measured as it will wrap; other
// cards use their size hint, no smaller than their minimum.
QSize cardSize(QWidget *card)
{
    if (QLayout *l = card->layout())
        l->activate();
    if (card->hasHeightForWidth() && card->minimumWidth() == card->maximumWidth()) {
        const int w = card->minimumWidth();
        return {w, std::max(card->heightForWidth(w), card->minimumHeight())};
    }
    return card->sizeHint().expandedTo(card->minimumSize());
}

} // namespace

// The orange ring around the pointed control: a 1.5 line inside its outline and the clock-phased
// pulse around it. The pointer passes through; the card covers it where they overlap.
class RingView final : public QWidget {
public:
    explicit RingView(QWidget *window) : QWidget(window)
    {
        setObjectName(QStringLiteral("tourTipRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }
    // The ticker is released here too: when the base destructor runs, this class's hideEvent can
    // no longer be reached, and the shared ticker would keep a dead widget.
    ~RingView() override { tourviews::FrameTicker::shared().unwatch(this); }

    // In the window's coordinates: the ring's outline, where the control is visible, and the card.
    void set(const QRectF &ring, qreal radius, const QRect &clip)
    {
        m_ring = ring;
        m_radius = radius;
        m_clip = clip;
        const int room = Style::pulseRoom;
        // Room for the pulse is added before the cut, so the pulse ends at the control's visible
        // edge as well. A ring at (100, 100) of 80 by 24 gives a widget at (88, 88) of 104 by 48
        // when nothing cuts it.
        setGeometry(ring.toAlignedRect().adjusted(-room, -room, room, room) & clip);
        update();
    }
    void setCut(const QRect &card)
    {
        if (card == m_cut)
            return;
        m_cut = card;
        update();
    }
    QRectF ring() const { return m_ring; }
    qreal radius() const { return m_radius; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The stored rectangles are in window coordinates. Shifting the painter by the widget's
        // position lets them be used unchanged, and it must come before the clip, which is read
        // through the same transform.
        p.translate(-pos());
        p.setClipRegion(QRegion(m_clip) - QRegion(m_cut));
        const QColor orange = tourviews::Tone::orange();
        // Without motion the outline alone marks the control.
        if (!kit::Motion::reduceMotion())
            tourviews::paintPulse(p, m_ring, m_radius, orange,
                                  tourviews::phase(tourviews::clockSeconds(), Style::pulsePeriod), Style::pulseAlpha);
        p.setPen(QPen(orange, Style::ringLine));
        p.setBrush(Qt::NoBrush);
        p.drawPath(kit::Shapes::insetStrokePath(m_ring, m_radius, Style::ringLine));
    }
    void showEvent(QShowEvent *) override { tourviews::FrameTicker::shared().watch(this); }
    void hideEvent(QHideEvent *) override { tourviews::FrameTicker::shared().unwatch(this); }

private:
    QRectF m_ring;
    qreal m_radius = 0;
    QRect m_clip;
    QRect m_cut;
};

// The card's soft shadow, painted around (never over) the card so that the shadow takes no
// clicks and the card takes nothing but its own rectangle.
class ShadowView final : public QWidget {
public:
    explicit ShadowView(QWidget *window) : QWidget(window)
    {
        setObjectName(QStringLiteral("tourTipShadow"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }
    void set(const QRect &card, const kit::Shapes::Shadow &shadow, qreal opacity)
    {
        m_card = card;
        m_shadow = shadow;
        m_opacity = opacity;
        const int reach = int(std::ceil(kit::Shapes::shadowReach(shadow))) + 1;
        setGeometry(card.adjusted(-reach, -reach, reach, reach));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.translate(-pos());
        // This widget is stacked above the layer holding the card, so the card's rounded shape is
        // cut out of the clip; otherwise the shadow would darken the card itself.
        QPainterPath around;
        around.addRect(QRectF(geometry()));
        p.setClipPath(around.subtracted(kit::Shapes::continuousRect(QRectF(m_card), Style::cardRadius)));
        p.setOpacity(m_opacity);
        kit::Shapes::paintShadow(p, QRectF(m_card), Style::cardRadius, m_shadow);
    }

private:
    QRect m_card;
    kit::Shapes::Shadow m_shadow;
    qreal m_opacity = 1;
};

} // namespace tourtips

using tourtips::View;

QWidget *makeTourTips(parts::ScreenEnv &env, QWidget *parent)
{
    // sync() reads the store without testing it, so the layer is built only when both tour and
    // store are there.
    if (!env.tour || !env.store)
        return nullptr;
    return new TourTips(env, parent);
}

TourTips::TourTips(parts::ScreenEnv env, QWidget *parent) : QWidget(parent), m_env(env), m_tour(env.tour)
{
    setObjectName(QStringLiteral("tourTips"));
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
    QWidget *win = hostWindow();
    m_ring = new tourtips::RingView(win);
    m_shadow = new tourtips::ShadowView(win);
    // The ring and the shadow stay above the overlay layer, which lifts itself now and then.
    if (parent && parent != win)
        parent->installEventFilter(this);

    m_entrance = new QVariantAnimation(this);
    m_entrance->setStartValue(0.0);
    m_entrance->setEndValue(1.0);
    m_entrance->setEasingCurve(tourtips::entranceCurve());
    connect(m_entrance, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_in = v.toReal();
        applyGeometry();
    });
    // Lands exactly on 1, the value at which applyGeometry() drops the opacity effect.
    connect(m_entrance, &QVariantAnimation::finished, this, [this] {
        m_in = 1;
        applyGeometry();
    });

    m_refresh = new kit::Refresh(this, [this] { sync(); });
    if (m_tour)
        connect(m_tour, &Tour::changed, m_refresh, &kit::Refresh::markDirty);
    if (m_env.store)
        connect(m_env.store, &Store::changed, m_refresh, &kit::Refresh::markDirty);
    if (m_env.anchors)
        connect(m_env.anchors, &kit::AnchorRegistry::rectChanged, this, [this](const QString &name) {
            // The pointed control moved, scrolled, appeared or went: follow it at once.
            if (m_view.target && Tour::targetName(*m_view.target) == name)
                place();
        });
    // Kept from here on, so eventFilter() can recognise the workspace by pointer and later calls
    // skip the search by name.
    m_workspace = workspace();
    m_workspace->installEventFilter(this);
    m_refresh->markDirty();
}

TourTips::~TourTips()
{
    // Ring and shadow belong to the window, so they would outlive this layer. If the window has
    // already destroyed them, the guarded pointers are null and the deletes do nothing.
    delete m_ring.data();
    delete m_shadow.data();
}

QWidget *TourTips::ringView() const
{
    return m_ring;
}

QWidget *TourTips::shadowView() const
{
    return m_shadow;
}

QWidget *TourTips::hostWindow() const
{
    return parentWidget() ? parentWidget()->window() : window();
}

QWidget *TourTips::workspace() const
{
    if (m_workspace)
        return m_workspace;
    // The layer spans the workspace, which may sit below the window's menu bar.
    QWidget *win = hostWindow();
    if (win->objectName() == QLatin1String("workspace"))
        return win;
    QWidget *ws = win->findChild<QWidget *>(QStringLiteral("workspace"));
    return ws ? ws : win;
}

void TourTips::flush()
{
    m_refresh->flush();
}

bool TourTips::eventFilter(QObject *o, QEvent *e)
{
    // Shadow goes up after ring, the same order place() uses. Raising them changes their own
    // order, not the parent's, so this does not trigger itself.
    if (o == parentWidget() && e->type() == QEvent::ZOrderChange) {
        if (m_ring)
            m_ring->raise();
        if (m_shadow)
            m_shadow->raise();
    } else if (o == m_workspace && (e->type() == QEvent::Resize || e->type() == QEvent::Move)) {
        place();
    }
    // Events are only observed; the watched widgets must still handle them.
    return false;
}

void TourTips::sync()
{
    std::optional<QString> title;
    if (const std::optional<NowItem> &now = m_env.store->s().now)
        title = now->title;
    // With the tour gone the View is empty, and place() then hides everything.
    m_view = m_tour ? tourtips::view(tourtips::inputOf(*m_tour, title)) : View();
    place();
}

void TourTips::rebuild(const View &v)
{
    // The old card is hidden at once so that two never show together, but deleted later: a rebuild
    // reached from its own button must not destroy a widget still handling the click.
    if (m_card) {
        m_card->hide();
        m_card->deleteLater();
    }
    // Through a guard: the tip may be answered after the tour is gone.
    QPointer<Tour> tour = m_tour;
    auto next = [tour] {
        if (tour)
            tour->onNextTip();
    };
    if (v.kind == View::Kind::card) {
        tourviews::CoachContent c;
        c.title = v.title;
        c.body = v.body;
        c.btn = v.btn;
        c.width = v.width;
        m_card = new tourviews::CoachCard(c, {v.progress.total, v.progress.on}, {next, {}, {}}, this);
    } else if (v.kind == View::Kind::closing) {
        m_card = new tourviews::CoachPill(v.title, v.body, v.btn, v.width, v.fit, [tour] {
            if (tour)
                tour->onFinish();
        }, this);
    } else {
        m_card = new tourviews::CoachPill(v.title, v.body, v.btn, v.width, v.fit, next, this);
    }
    m_card->setObjectName(QStringLiteral("tourTipCard"));
    m_built = v;
    m_size = tourtips::cardSize(m_card);
    // The card sits at the layer's corner for good; applyGeometry() moves the layer, which has
    // exactly the card's size.
    m_card->setGeometry(QRect(QPoint(0, 0), m_size));
    m_card->show();
}

void TourTips::place()
{
    QWidget *win = hostWindow();
    QWidget *ws = workspace();
    const View &v = m_view;
    // Offset of the workspace inside the window. Anchor and clip rectangles come in window
    // coordinates, while placement works in the workspace's; with a 30-high bar above the
    // workspace the two differ by (0, 30).
    const QPoint origin = ws == win ? QPoint(0, 0) : ws->mapTo(win, QPoint(0, 0));
    const QSizeF layer = ws->size();

    // The pointed control, where it can be seen.
    QRect control;
    QRect clip;
    QWidget *target = nullptr;
    if (v.target && m_env.anchors) {
        const QString name = Tour::targetName(*v.target);
        target = m_env.anchors->widget(name);
        control = m_env.anchors->rect(name);
        if (target && !control.isEmpty()) {
            clip = tourtips::visibleClip(target, win);
            if (!clip.intersects(control))
                control = QRect();
        }
    }
    m_anchor = control.isEmpty() ? QRectF() : QRectF(control.translated(-origin));
    // The closing pill points at nothing and shows regardless. Any other tip needs a visible
    // anchor, which in turn needs a target, so *v.target below always has a value.
    const bool showing = v.kind == View::Kind::closing || (v.kind != View::Kind::none && !m_anchor.isEmpty());
    if (!showing) {
        hideAll();
        return;
    }

    // Decides only whether the entrance plays. A changed title under the same index rebuilds the
    // card in place without a new entrance, while a tip returning after hideAll() enters again
    // with the card it already had.
    const bool fresh = m_shown.kind == View::Kind::none || m_shown.identity != v.identity || m_shown.kind != v.kind;
    if (!m_card || m_built != v)
        rebuild(v);
    m_shown = v;
    const QPointF at = v.kind == View::Kind::closing ? tourtips::placeClosing(QSizeF(m_size), layer)
                                                     : tourtips::placeFor(*v.target, m_anchor, layer);
    QWidget *overlay = parentWidget() ? parentWidget() : win;
    // Workspace to window, then window to overlay: with the offset (0, 30), a place at (60, 200)
    // is (60, 230) in the window and (60, 200) again in an overlay that starts where the workspace
    // does.
    m_home = overlay == win ? origin + at.toPoint() : overlay->mapFrom(win, origin + at.toPoint());

    if (v.target) {
        const tourtips::Ring ring = tourtips::ringFor(*v.target);
        // Takes the control in window coordinates, not m_anchor, because the ring is a child of
        // the window.
        m_ring->set(tourtips::ringRect(*v.target, QRectF(control)), ring.radius, clip);
        m_ring->show();
        m_ring->raise();
    } else {
        m_ring->hide();
    }
    m_shadow->show();
    m_shadow->raise();
    if (fresh) {
        enter(true);
        // A tip that points at a field ("오른쪽에 메모를 적어요") gives it the keyboard: what the
        // person types at once lands where the ring is.
        const QString memoID = target ? target->property(text::MemoTextView::focusEndProperty).toString() : QString();
        if (!memoID.isEmpty())
            text::MemoFocus::shared().requestFocusEnd(memoID);
    } else {
        // An entrance under way keeps its progress and simply continues towards the new place.
        applyGeometry();
    }
    show();
    // The card's own entrance would slide it inside this layer; the layer plays it instead.
    if (m_card)
        kit::Motion::fadeIn(m_card, 0);
}

void TourTips::enter(bool animated)
{
    m_entrance->stop();
    m_rise = tourtips::Style::rise;
    if (!animated || kit::Motion::reduceMotion()) {
        m_in = 1;
        applyGeometry();
        return;
    }
    // Applied before the layer is shown, so the card's first frame is transparent and not a flash
    // at full strength.
    m_in = 0;
    applyGeometry();
    m_entrance->setDuration(m_shown.kind == View::Kind::card ? tourtips::Style::cardMs : tourtips::Style::pillMs);
    m_entrance->start();
}

void TourTips::applyGeometry()
{
    // With a rise of 10, progress 0 puts the card 10 below its place, 0.6 puts it 4 below, and 1
    // puts it home.
    const QRect g(m_home + QPoint(0, qRound(m_rise * (1 - m_in))), m_size);
    setGeometry(g);
    if (m_in < 1) {
        if (!m_fade) {
            m_fade = new QGraphicsOpacityEffect(this);
            setGraphicsEffect(m_fade);
        }
        m_fade->setOpacity(m_in);
    } else if (m_fade) {
        // Qt deletes the replaced effect and the guarded pointer clears itself, so the next
        // entrance makes a new one. At rest the card paints directly, without the effect's
        // offscreen pass.
        setGraphicsEffect(nullptr);
    }
    QWidget *win = hostWindow();
    QWidget *overlay = parentWidget() ? parentWidget() : win;
    // Shadow and ring need the card in window coordinates. The shadow also gets the progress as
    // its opacity, because the layer's effect does not reach a widget outside it.
    const QRect card(overlay == win ? g.topLeft() : overlay->mapTo(win, g.topLeft()), g.size());
    m_shadow->set(card, m_shown.kind == View::Kind::card ? tourtips::Style::cardShadow() : tourtips::Style::pillShadow(),
                  m_in);
    m_ring->setCut(card);
}

void TourTips::hideAll()
{
    m_entrance->stop();
    m_in = 1;
    // Clearing what is shown makes the next appearance count as new; the card and the record of
    // its content stay for reuse.
    m_shown = View();
    hide();
    if (m_ring)
        m_ring->hide();
    if (m_shadow)
        m_shadow->hide();
}

} // namespace varno::tour
