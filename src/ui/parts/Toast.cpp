#include "ui/parts/Toast.h"

#include "store/Store.h"
#include "ui/kit/Accessible.h"
#include "ui/kit/Motion.h"
#include "ui/theme/Theme.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWindow>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace varno::parts {

namespace {

struct ToastStyle {
    static constexpr qreal textSize = 13;
    static constexpr int padV = 12;
    static constexpr int padH = 18;
    static constexpr int sideRoom = 18; // least room left beside a long message
    static constexpr int ms = 200;
    static QColor band() { return QColor::fromRgbF(0x10 / 255.0f, 0x0F / 255.0f, 0x0C / 255.0f, 0.9f); }
};

} // namespace

ToastView::ToastView(QWidget *host) : QWidget(host), m_host(host)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("toast"));
    // A notification: what a screen reader speaks as it comes into view (over AT-SPI an
    // alert that shows is passed over in a Qt window; a notification is read out).
    QPointer<ToastView> self(this);
    kit::setAccessible(this, kit::AccessibleControl{QAccessible::Notification, [self] {
                                                        return self ? self->m_text : QString();
                                                    }, {}, {}});
    hide();
    if (host)
        host->installEventFilter(this);
}

void ToastView::bind(Store *store)
{
    if (!store)
        return;
    connect(store, &Store::toastChanged, this, [this, store]() { setMessage(store->toast()); });
    setMessage(store->toast());
}

namespace {
constexpr int kWrap = Qt::TextWordWrap | Qt::TextWrapAnywhere;
}

QSize ToastView::sizeHint() const
{
    const QFontMetricsF fm(Font::sans(ToastStyle::textSize));
    const int maxText = m_host ? qMax(0, m_host->width() - 2 * ToastStyle::sideRoom - 2 * ToastStyle::padH) : 10000;
    // A word longer than the window (a name without spaces) breaks where it must: the band
    // never grows past the window's sides.
    const QRectF r = fm.boundingRect(QRectF(0, 0, maxText, 10000), kWrap | Qt::AlignLeft, m_text);
    return QSize(int(std::ceil(r.width())) + 2 * ToastStyle::padH, int(std::ceil(r.height())) + 2 * ToastStyle::padV);
}

QRect ToastView::home() const
{
    const QSize s = sizeHint();
    if (!m_host)
        return QRect(QPoint(0, 0), s);
    return QRect(QPoint((m_host->width() - s.width()) / 2, m_host->height() - lift - s.height()), s);
}

void ToastView::place()
{
    setGeometry(home());
    raise();
}

void ToastView::setMessage(const QString &text)
{
    if (text.isEmpty()) {
        // The last message stays drawn while the band leaves.
        if (!m_showing)
            return;
        m_showing = false;
        passClicks(true);
        setAccessibleName(QString());
        m_moving = true;
        QPointer<ToastView> self(this);
        kit::Motion::fadeOut(this, ToastStyle::ms, QPoint(0, lift + height()), [self]() {
            if (self)
                self->m_moving = false;
        });
        return;
    }
    const bool changed = text != m_text;
    m_text = text;
    setAccessibleName(text);
    if (m_showing) {
        // A newer message replaces the shown one in place.
        if (changed) {
            // During a slide only the size changes; the slide's end places the band.
            if (m_moving)
                resize(sizeHint());
            else
                place();
            update();
        }
        // The same words again are news too (a second card thrown away): heard again.
        announce(true);
        return;
    }
    m_showing = true;
    place();
    // The band takes the clicks on it. One that comes up under a resting pointer is a change
    // there: the press rule gives the click aimed at what was there to nothing for a moment.
    passClicks(false);
    // Shown before the slide so that the alert is in the tree when it is announced.
    show();
    announce(false);
    m_moving = true;
    QPointer<ToastView> self(this);
    kit::Motion::fadeIn(this, ToastStyle::ms, QPoint(0, lift + height()), [self]() {
        if (!self)
            return;
        self->m_moving = false;
        // The host may have changed size during the slide.
        if (self->m_showing)
            self->place();
    });
}

void ToastView::announce(bool replaced)
{
    if (!QAccessible::isActive())
        return;
    // AT-SPI hears a new alert as "showing": a message that replaces another leaves and comes
    // back so it is heard too. The name follows, and the alert event for the other bridges.
    if (replaced) {
        QAccessibleEvent hidden(this, QAccessible::ObjectHide);
        QAccessible::updateAccessibility(&hidden);
        QAccessibleEvent shown(this, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
    }
    QAccessibleEvent name(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&name);
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void ToastView::passClicks(bool through)
{
    setAttribute(Qt::WA_TransparentForMouseEvents, through);
}

void ToastView::mousePressEvent(QMouseEvent *e)
{
    e->accept();
}

void ToastView::mouseReleaseEvent(QMouseEvent *e)
{
    e->accept();
}

void ToastView::mouseDoubleClickEvent(QMouseEvent *e)
{
    e->accept();
}

// A turn of the wheel acts on nothing: it scrolls whatever lies beneath the band.
void ToastView::wheelEvent(QWheelEvent *e)
{
    const QPoint global = e->globalPosition().toPoint();
    // Beneath the band and the layer it lies in.
    const bool through = testAttribute(Qt::WA_TransparentForMouseEvents);
    const bool hostThrough = m_host && m_host->testAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    if (m_host)
        m_host->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    QWidget *beneath = QApplication::widgetAt(global);
    setAttribute(Qt::WA_TransparentForMouseEvents, through);
    if (m_host)
        m_host->setAttribute(Qt::WA_TransparentForMouseEvents, hostThrough);
    if (!beneath || beneath == this) {
        e->ignore();
        return;
    }
    QWheelEvent turn(QPointF(beneath->mapFromGlobal(global)), e->globalPosition(), e->pixelDelta(), e->angleDelta(),
                     e->buttons(), e->modifiers(), e->phase(), e->inverted(), e->source());
    QApplication::sendEvent(beneath, &turn);
    e->accept();
}

bool ToastView::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_host && e->type() == QEvent::Resize && m_showing && !m_moving)
        place();
    return false;
}

void ToastView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ToastStyle::band());
    p.setFont(Font::sans(ToastStyle::textSize));
    p.setPen(T::shell());
    p.drawText(rect().adjusted(ToastStyle::padH, ToastStyle::padV, -ToastStyle::padH, -ToastStyle::padV),
               kWrap | Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

} // namespace varno::parts
