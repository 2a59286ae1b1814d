/*
 * Shows a card window in the top right corner of a screen, fades it in and out, resizes it to its
 * content and lets it hold the keyboard for a while. One opacity animation with one pending
 * callback serves every fade, so starting a fade cancels the one before it. A closing flag tells
 * the end of a fade-out whether the card should still be hidden. The controller keeps one current
 * card; replaced or hidden cards are dropped from it first and deleted later.
 */
#include "ui/parts/NotifyFloating.h"

#include "ui/kit/Motion.h"
#include "ui/kit/Shapes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace varno::parts {

namespace {
const kit::Shapes::Shadow kShadow{QColor(20, 19, 15, 46), 18, QPointF(0, 10)};
} // namespace

FloatingCard::FloatingCard(QWidget *content, NotifyTone tone)
    : kit::FloatingWindow(kit::FloatingWindow::Kind::Notification), m_content(content), m_tone(tone)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false); // no composition on the card: keys come whole
    setAttribute(Qt::WA_Hover);
    if (m_content)
        m_content->setParent(this);
    m_fade.setEasingCurve(kit::Motion::standard());
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const qreal t = v.toReal();
        setWindowOpacity(t);
        // The card rises as it loses opacity: with a shift of 6, opacity 0.5 puts it 3 above its
        // start and 0 puts it 6 above.
        if (m_fadeShift)
            move(m_fadeFrom.x(), m_fadeFrom.y() - int(std::round((1 - t) * m_fadeShift)));
    });
    connect(&m_fade, &QVariantAnimation::finished, this, [this] {
        // The callback is taken out and the member cleared before the call, so a callback that
        // starts another fade does not have its new callback wiped.
        auto done = std::move(m_fadeDone);
        m_fadeDone = {};
        if (done)
            done();
    });
    m_size.setEasingCurve(kit::Motion::standard());
    m_size.setDuration(kFloatingCard.resizeMs);
    connect(&m_size, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // Reads the card's present place on each tick and changes only the height, so the top edge
        // stays where it is.
        QRect card = cardGeometry();
        card.setHeight(v.toInt());
        setGeometry(card.marginsAdded(margins()));
        applyShape();
    });
}

FloatingCard::~FloatingCard()
{
    releaseKeyboard();
}

QMargins FloatingCard::margins() const
{
    if (opaque())
        return {};
    // Room for the shadow, but never past the screen's edge beside the corner: a window manager
    // would push the window back inside and the card would leave its place.
    const int r = int(std::ceil(kit::Shapes::shadowReach(kShadow)));
    // With a shadow reach of 40 and a right gap of 16, the window gets 40 on the left, 16 on the
    // right and 40 + 10 = 50 below, the 10 being the shadow's offset.
    return QMargins(r, qMin(r, kFloatingCard.top), qMin(r, kFloatingCard.right), r + int(kShadow.offset.y()));
}

QRect FloatingCard::cornerRect(int height, QScreen *screen)
{
    // The screen passed in comes first, then the active window's, then the primary one; with none
    // at all the card is placed at the origin.
    if (!screen) {
        if (QWidget *active = QApplication::activeWindow())
            screen = active->screen();
    }
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QRect(0, 0, kFloatingCard.width, height);
    const QRect area = screen->availableGeometry();
    // QRect::right() is left + width - 1, so for an area 1920 wide from 0 it gives 1919 and the +
    // 1 restores the true edge.
    return QRect(area.right() + 1 - kFloatingCard.width - kFloatingCard.right, area.top() + kFloatingCard.top,
                 kFloatingCard.width, height);
}

int FloatingCard::fittingHeight() const
{
    if (!m_content)
        return 0;
    // Applies pending layout changes first, so the height is not taken from an outdated layout.
    if (QLayout *l = m_content->layout())
        l->activate();
    if (m_content->hasHeightForWidth())
        return m_content->heightForWidth(kFloatingCard.width);
    return m_content->sizeHint().height();
}

QRect FloatingCard::cardGeometry() const
{
    // The inverse of setCardRect(), which grows the card by the same margins to get the window's
    // geometry.
    return geometry().marginsRemoved(margins());
}

void FloatingCard::setCardRect(const QRect &card)
{
    const QMargins m = margins();
    setGeometry(card.marginsAdded(m));
    if (m_content)
        m_content->setGeometry(m.left(), m.top(), card.width(), card.height());
    applyShape();
}

void FloatingCard::applyShape()
{
    // Without a compositor the card is a shaped opaque window; with one, the margins carry the
    // shadow and the corners are transparent.
    if (!opaque())
        return;
    // The path can span the whole window because an opaque card has no margins.
    const QPainterPath path = kit::Shapes::continuousRect(QRectF(QPointF(0, 0), QSizeF(size())), kFloatingCard.radius);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void FloatingCard::startOpacity(qreal to, int ms, const QEasingCurve &curve, int shift, std::function<void()> done)
{
    // A fade that is cut short loses its callback: it is dropped here, not run.
    m_fade.stop();
    m_fadeDone = {};
    m_fadeShift = 0;
    // With no fade to run, the opacity becomes 1 whatever the target was, and the callback runs
    // before this returns. A fade-out then relies on its callback to hide the card.
    if (ms <= 0 || opaque()) {
        setWindowOpacity(1.0);
        if (done)
            done();
        return;
    }
    m_fadeFrom = pos();
    m_fadeShift = shift;
    m_fadeDone = std::move(done);
    m_fade.setEasingCurve(curve);
    m_fade.setDuration(ms);
    // Starts from the present opacity, so closing a card halfway through its fade-in does not make
    // it jump to full.
    m_fade.setStartValue(windowOpacity());
    m_fade.setEndValue(to);
    m_fade.start();
}

void FloatingCard::present()
{
    m_closing = false;
    m_fade.stop();
    m_fadeDone = {};
    m_size.stop();
    // An empty content measures 0; the window still gets a height of at least 1.
    const int h = qMax(1, fittingHeight());
    setCardRect(cornerRect(h));
    // Set before show(), or the card would flash at full opacity ahead of the fade.
    if (!opaque())
        setWindowOpacity(0.0);
    show();
    raise();
    startOpacity(1.0, kFloatingCard.fadeInMs, kit::Motion::standard(), 0, {});
}

void FloatingCard::fadeAway(std::function<void()> done)
{
    if (!isVisible()) {
        if (done)
            done();
        return;
    }
    // Must be set before startOpacity(), which can run the callback at once; the callback hides
    // the card only while this is true.
    m_closing = true;
    QPointer<FloatingCard> self(this);
    startOpacity(0.0, kFloatingCard.fadeOutMs, QEasingCurve(QEasingCurve::InOutQuad), 0, [self, done] {
        // Shown again meanwhile: the card stays.
        if (self && self->m_closing) {
            self->m_closing = false;
            // Hiding comes before the caller's callback, which may dispose of the card.
            self->hide();
        }
        if (done)
            done();
    });
}

void FloatingCard::dismissUpward()
{
    if (!isVisible())
        return;
    if (kit::Motion::reduceMotion() || opaque()) {
        hideNow();
        return;
    }
    m_closing = true;
    const QPoint home = pos();
    QPointer<FloatingCard> self(this);
    // Opacity runs 1 → 0 while the card rises 6.
    m_fade.stop();
    m_fadeFrom = home;
    m_fadeShift = kFloatingCard.upShift;
    m_fadeDone = [self, home] {
        if (self && self->m_closing) {
            self->m_closing = false;
            self->hide();
            // The fade ends with the card shifted up, so it goes back to its place once hidden,
            // where the move is not seen.
            self->move(home);
        }
    };
    m_fade.setEasingCurve(QEasingCurve(QEasingCurve::InQuad));
    m_fade.setDuration(kFloatingCard.upMs);
    m_fade.setStartValue(windowOpacity());
    m_fade.setEndValue(0.0);
    m_fade.start();
}

void FloatingCard::hideNow()
{
    // Stops the fade and discards its callback, so nothing from an earlier fade-out runs after
    // this.
    m_fade.stop();
    m_fadeDone = {};
    m_closing = false;
    hide();
}

void FloatingCard::relayout(bool animated)
{
    const int h = fittingHeight();
    const QRect card = cardGeometry();
    // A height of 0 or less means there is nothing to measure, and the card keeps its size.
    if (h <= 0 || h == card.height())
        return;
    const QMargins m = margins();
    // The content takes its new height at once; the window follows, its top edge fixed.
    if (m_content)
        m_content->setGeometry(m.left(), m.top(), card.width(), h);
    m_size.stop();
    if (!animated || !isVisible() || kit::Motion::reduceMotion()) {
        setGeometry(QRect(card.x(), card.y(), card.width(), h).marginsAdded(m));
        applyShape();
        update();
        return;
    }
    // Starts from the height on screen, so a resize that interrupts another carries on from where
    // that one stood.
    m_size.setStartValue(card.height());
    m_size.setEndValue(h);
    m_size.start();
}

void FloatingCard::takeKeyboard()
{
    // Repeated calls do nothing, and a hidden card cannot take the keys. The flag also gates the
    // key handling in event().
    if (m_takes || !isVisible())
        return;
    m_takes = true;
    setTakesFocus(true);
    setFocus(Qt::OtherFocusReason);
}

void FloatingCard::releaseKeyboard()
{
    if (!m_takes)
        return;
    m_takes = false;
    // Back to the window that had the keys before the card asked, now or once a late
    // activation lands (the kit's rule).
    setTakesFocus(false);
}

bool FloatingCard::event(QEvent *e)
{
    if (e->type() == QEvent::KeyPress && m_takes && onKey) {
        // A key the handler declines falls through to the window's usual handling.
        if (onKey(static_cast<QKeyEvent *>(e)))
            return true;
    }
    if (e->type() == QEvent::ShortcutOverride && m_takes) {
        // Return, Escape and the arrows belong to the card while it holds the keyboard.
        const int k = static_cast<QKeyEvent *>(e)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape || k == Qt::Key_Up || k == Qt::Key_Down) {
            // Accepting the override makes Qt deliver the key as an ordinary press instead of
            // triggering a shortcut, and that press then reaches onKey.
            e->accept();
            return true;
        }
    }
    return kit::FloatingWindow::event(e);
}

void FloatingCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect().marginsRemoved(margins()));
    if (!opaque()) {
        // Source mode replaces the pixels; painting transparent over them in the normal mode would
        // leave the old shadow in place.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        kit::Shapes::paintShadow(p, card, kFloatingCard.radius, kShadow);
    }
    p.fillPath(kit::Shapes::continuousRect(card, kFloatingCard.radius), m_tone.surface());
    QPen pen(m_tone.hairline(), 0.5);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(kit::Shapes::insetStrokePath(card, kFloatingCard.radius, 0.5));
}

void FloatingCard::enterEvent(QEnterEvent *e)
{
    kit::FloatingWindow::enterEvent(e);
    if (onHover)
        onHover(true);
}

void FloatingCard::leaveEvent(QEvent *e)
{
    kit::FloatingWindow::leaveEvent(e);
    if (onHover)
        onHover(false);
}

FloatingPanelController::FloatingPanelController(QObject *parent) : QObject(parent) {}

FloatingPanelController::~FloatingPanelController()
{
    // The card is created without a parent, so it is deleted here. One already passed to hide() is
    // no longer held and sees to its own deletion.
    delete m_panel;
}

FloatingCard *FloatingPanelController::show(QWidget *view, NotifyTone tone)
{
    if (FloatingCard *old = m_panel) {
        m_panel = nullptr;
        old->hideNow();
        // Deletion waits for the event loop, so a call made from one of the old card's own
        // handlers does not destroy it while it is running. The view it held is its child and goes
        // with it.
        old->deleteLater();
    }
    auto *card = new FloatingCard(view, tone);
    m_panel = card;
    card->present();
    return card;
}

void FloatingPanelController::hide(bool animated)
{
    FloatingCard *card = m_panel;
    if (!card)
        return;
    // Forgotten at once: a show during the fade builds a new card and leaves this one alone.
    m_panel = nullptr;
    if (!animated) {
        card->hideNow();
        card->deleteLater();
        return;
    }
    QPointer<FloatingCard> guard(card);
    // For a card that is not visible this callback runs at once; otherwise it runs when the fade
    // ends, after the card is hidden.
    card->fadeAway([guard] {
        if (guard)
            guard->deleteLater();
    });
}

} // namespace varno::parts
