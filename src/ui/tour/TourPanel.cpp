#include "ui/tour/TourPanel.h"

#include "platform/X11.h"
#include "ui/kit/PressHeld.h"
#include "ui/tour/TourPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <memory>

namespace varno::tour {

namespace {
std::optional<bool> &forced()
{
    static std::optional<bool> f;
    return f;
}
} // namespace

namespace {

// Puts an unmanaged window right under `sibling`; false without an X server.
bool stackBelow(QWidget *w, uint32_t sibling)
{
    return w->testAttribute(Qt::WA_WState_Created) && platform::x11::stackBelow(uint32_t(w->winId()), sibling);
}

bool unmanaged(const QWidget *w)
{
    return w->windowFlags().testFlag(Qt::X11BypassWindowManagerHint);
}

// An unmanaged card that takes the keyboard gets it from the server itself: no window manager
// hands it over, Qt does not on a click, and Qt's own request carries the time of the last event
// it saw, which the server refuses once anything moved the focus since (a card that just went
// away gave it back, and the window manager passed it to another program). The server's
// current time always counts.
void giveKeyboard(QWidget *w)
{
    xcb_connection_t *c = platform::x11::connection();
    QWindow *h = w->windowHandle();
    if (!c || !h || !h->isExposed() || !w->isVisible())
        return;
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, xcb_window_t(w->winId()), XCB_CURRENT_TIME);
    xcb_flush(c);
}

} // namespace

bool tourCompositing()
{
    if (forced())
        return *forced();
    return kit::FloatingWindow::compositing();
}

void setTourCompositing(std::optional<bool> f)
{
    forced() = f;
}

// ---- the window

TourWindow::TourWindow(Kind kind, kit::Shapes::Shadow shadow, qreal radius, int margin)
    : kit::FloatingWindow(kind), shadow_(shadow), radius_(radius), margin_(margin)
{
    kit::watchPresses(); // a card is not replaced under a held press
}

void TourWindow::setCard(QWidget *card)
{
    if (pending_ && pending_ != card)
        pending_->deleteLater();
    pending_.clear();
    if (card && card_ && kit::pressHeldIn(card_)) {
        pending_ = card;
        card->setParent(this);
        card->hide();
        kit::afterRelease(this, [this] {
            if (QWidget *next = pending_) {
                pending_.clear();
                setCard(next);
                place(origin_);
            }
        });
        return;
    }
    if (QWidget *old = card_) {
        // The old card may be inside its own button's click: it goes on the next turn.
        old->removeEventFilter(this);
        old->hide();
        old->deleteLater();
    }
    card_ = card;
    if (!card)
        return;
    card->setParent(this);
    card->installEventFilter(this);
    // Sized now (its width places it), shown once placed: its entrance rises to where it first
    // stands, which depends on the origin where the shadow's room is cut at the free area's edge.
    card->hide();
    fit();
}

int TourWindow::rim() const
{
    return card_ ? std::max(0, card_->property(kRimProperty).toInt()) : 0;
}

QRect TourWindow::frameRect() const
{
    if (!card_)
        return {};
    const int r = rim();
    // The shadow's room stays inside the area the desktop leaves free (below GNOME's top bar): a
    // window reaching past it would be pushed back, and the card drawn away from where it is put.
    const QScreen *screen = QGuiApplication::screenAt(origin_);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return tourplace::cardWindow(QRect(origin_, card_->size() - QSize(2 * r, 2 * r)), margin_,
                                 screen ? screen->availableGeometry() : QRect());
}

QPoint TourWindow::inset() const
{
    // Where the card settles: its entrance may move it inside the window for a moment.
    return card_ ? origin_ - frameRect().topLeft() : QPoint(margin_, margin_);
}

void TourWindow::place(const QPoint &origin)
{
    origin_ = origin;
    fit();
    if (card_ && card_->isHidden())
        card_->show();
}

void TourWindow::fit()
{
    if (!card_)
        return;
    // Cards have a fixed width and wrapping texts: their height is the one at that width.
    if (QLayout *l = card_->layout())
        l->activate();
    QSize want = card_->sizeHint().expandedTo(card_->minimumSize()).boundedTo(card_->maximumSize());
    if (card_->minimumWidth() == card_->maximumWidth())
        want.setWidth(card_->minimumWidth());
    if (card_->hasHeightForWidth())
        want.setHeight(std::max(card_->heightForWidth(want.width()), card_->minimumHeight()));
    if (card_->size() != want)
        card_->resize(want);
    // A card with its own rim is placed by what it paints inside that rim.
    const int r = rim();
    const QRect frame = frameRect();
    const QPoint at = origin_ - frame.topLeft(); // the card inside its window
    card_->move(at - QPoint(r, r));
    if (geometry() != frame)
        setGeometry(frame);
    const QRect cardRect(at, card_->size() - QSize(2 * r, 2 * r));
    if (margin_ > 0) {
        setInputRegion(QRegion(cardRect));
    } else {
        // No compositor: the window is the card, cut to its rounded corners.
        const QPainterPath path = kit::Shapes::continuousRect(QRectF(cardRect), radius_);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
    update();
}

void TourWindow::paintEvent(QPaintEvent *)
{
    if (margin_ <= 0 || !card_)
        return;
    const bool ownShadow = rim() > 0;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!ownShadow)
        kit::Shapes::paintShadow(p, QRectF(card_->geometry()), radius_, shadow_);
}

void TourWindow::showEvent(QShowEvent *e)
{
    kit::FloatingWindow::showEvent(e);
    if (!watching_ && windowHandle()) {
        // Presses reach the native window before any child sees them.
        windowHandle()->installEventFilter(this);
        watching_ = true;
    }
}

bool TourWindow::eventFilter(QObject *o, QEvent *e)
{
    if (o == windowHandle() && e->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
        // A click on a card with fields is a request for the keyboard.
        if (takesFocus() && unmanaged(this) && QGuiApplication::focusWindow() != windowHandle())
            giveKeyboard(this);
        if (onPress)
            onPress();
    } else if (o == card_ && (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Resize)) {
        // The card changed its height (the code entry opened): the window follows, top-left kept.
        if (e->type() == QEvent::LayoutRequest || frameRect().size() != size())
            fit();
    }
    return kit::FloatingWindow::eventFilter(o, e);
}

// ---- the panel

TourPanel::TourPanel(Style style, QObject *parent) : QObject(parent), style_(std::move(style)) {}

TourPanel::~TourPanel()
{
    delete window_;
}

bool TourPanel::show(const QString &sig, const Builder &build, const QPoint &origin)
{
    return show(sig, build, [origin](int) { return origin; });
}

bool TourPanel::show(const QString &sig, const Builder &build, const std::function<QPoint(int width)> &originFor)
{
    if (!window_) {
        const bool margins = tourCompositing();
        window_ = new TourWindow(style_.kind, style_.shadow, style_.radius, margins ? kMargin : 0);
        window_->setObjectName(QStringLiteral("tour-") + style_.name);
        // A window manager's frame ignores the input region and would take every click in the
        // margin: a window with margins stays unmanaged (above others, on every desktop, and
        // given the keyboard directly when it takes it).
        if (margins)
            window_->overrideWindowFlags(window_->windowFlags() | Qt::X11BypassWindowManagerHint);
        window_->setTakesFocus(style_.keyable);
        window_->onPress = onPress_;
    }
    if (sig != sig_ || !window_->card()) {
        window_->setCard(build());
        sig_ = sig;
        ++builds_;
    }
    QWidget *card = window_->card();
    window_->place(originFor(card ? card->width() - 2 * window_->rim() : 0));
    if (window_->isVisible())
        return false; // moved and resized only: never re-ordered or re-focused
    aside_ = false;
    bringFront();
    return true;
}

void TourPanel::hide()
{
    sig_.clear();
    if (!window_)
        return;
    window_->setCard(nullptr);
    window_->hide();
}

void TourPanel::bringFront()
{
    if (QWindow *w = window_->windowHandle())
        w->setFlag(Qt::WindowStaysOnTopHint, true);
    window_->overrideWindowFlags(window_->windowFlags() | Qt::WindowStaysOnTopHint);
    window_->show();
    window_->raise();
    if (style_.keyable) {
        window_->activateWindow();
        if (unmanaged(window_))
            claimKeyboard();
    }
}

// Until the card has the keyboard, a little while after it came up: it is asked for once the
// window is on screen, and again should the window manager hand it elsewhere meanwhile.
void TourPanel::claimKeyboard()
{
    QPointer<TourWindow> w = window_;
    auto *timer = new QTimer(w);
    timer->setInterval(40);
    auto tries = std::make_shared<int>(0);
    connect(timer, &QTimer::timeout, timer, [w, timer, tries] {
        constexpr int kTries = 20; // 0.8 s
        if (!w || !w->isVisible() || ++*tries > kTries) {
            timer->deleteLater();
            return;
        }
        if (QGuiApplication::focusWindow() == w->windowHandle()) {
            if (*tries > 3) { // held for a few turns: it stays
                timer->deleteLater();
                return;
            }
        } else {
            giveKeyboard(w);
        }
    });
    timer->start();
}

void TourPanel::setAside(bool aside)
{
    if (!visible())
        return;
    aside_ = aside;
    if (!aside) {
        bringFront();
        return;
    }
    // The normal level: the application in front comes over it. It is not lowered: under our
    // own window it could no longer be seen nor pressed (with nothing in front, a click on the
    // desktop, it stays where it was, over the window).
    window_->overrideWindowFlags(window_->windowFlags() & ~Qt::WindowStaysOnTopHint);
    if (QWindow *w = window_->windowHandle())
        w->setFlag(Qt::WindowStaysOnTopHint, false);
    // No window manager restacks an unmanaged window: it goes just under the active
    // application's window.
    if (window_->windowFlags().testFlag(Qt::X11BypassWindowManagerHint)) {
        const uint32_t front = platform::x11::activeTopLevel();
        if (front && front != uint32_t(window_->winId()))
            stackBelow(window_, front);
    }
}

void TourPanel::setOnPress(std::function<void()> f)
{
    onPress_ = std::move(f);
    if (window_)
        window_->onPress = onPress_;
}

// ---- the dim

TourDim::TourDim() : kit::FloatingWindow(Kind::Utility)
{
    setObjectName(QStringLiteral("tour-dim"));
    // Unmanaged like the cards: it keeps exactly its rectangle, and no window manager restacks it.
    overrideWindowFlags(windowFlags() | Qt::X11BypassWindowManagerHint);
    setOffWhileStalled(true); // it takes every press on the screen but the cards'
}

void TourDim::showOn(const QRect &rect)
{
    if (geometry() != rect)
        setGeometry(rect);
    cameUp_ = !isVisible();
    if (!cameUp_)
        return;
    setWindowOpacity(0);
    show();
    fadeIn(200);
}

void TourDim::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), QColor(0x14, 0x13, 0x0F, 36)); // 14 %
}

} // namespace varno::tour
