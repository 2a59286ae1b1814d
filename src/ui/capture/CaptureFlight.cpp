/*
 * Paints a small "+1" pill once into an image, moves that image across the screen in a window
 * sized to hold the whole path, then runs the caller's callback. fly() keeps the callback in
 * m_pending and numbers the flight; an animation feeds frameAt() into the window, and its end
 * calls finish() with that number. fly() and land() both raise the number, so a completion from an
 * older flight cannot hide the window or take the callback of a newer one.
 */
#include "ui/capture/CaptureFlight.h"

#include "ui/kit/FloatingWindow.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Shapes.h"
#include "ui/theme/Theme.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVariantAnimation>
#include <cmath>

namespace varno::capture {

namespace {

// A transparent window that never takes input; it paints the pill where the flight is.
class FlyWindow : public kit::FloatingWindow
{
public:
    FlyWindow() : kit::FloatingWindow(kit::FloatingWindow::Kind::Notification)
    {
        // The attribute covers Qt's own mouse delivery; the flag below makes the window system
        // pass input through as well.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setWindowFlag(Qt::WindowTransparentForInput);
        // Unmanaged like the tour's cards it flies over: raised above them, not kept in a
        // window manager's layer beneath them.
        setWindowFlag(Qt::X11BypassWindowManagerHint);
        setAttribute(Qt::WA_TranslucentBackground);
        setObjectName(QStringLiteral("captureFlight"));
    }
    QImage image;
    qreal dpr = 1;
    FlightFrame frame;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (image.isNull())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setOpacity(frame.opacity);
        // Image pixels over dpr give logical size; the frame's centre is in screen coordinates, so
        // the window's position is taken off.
        const QSizeF size = QSizeF(image.size()) / dpr * frame.scale;
        const QPointF c = frame.centre - pos();
        p.drawImage(QRectF(c - QPointF(size.width() / 2, size.height() / 2), size), image);
    }
};

QPointF lerp(QPointF a, QPointF b, qreal t)
{
    return a + (b - a) * t;
}

qreal lerp(qreal a, qreal b, qreal t)
{
    return a + (b - a) * t;
}

} // namespace

FlyController::FlyController() = default;

FlyController::~FlyController()
{
    // The callback runs while the window still exists. Deleting the window then deletes its child
    // animation, whose finished handler holds this controller.
    land();
    if (m_anim)
        m_anim->stop();
    delete m_window;
}

bool FlyController::animates() const
{
    return m_force || (kit::FloatingWindow::compositing() && !kit::Motion::reduceMotion());
}

QWidget *FlyController::window() const
{
    return m_window;
}

QImage FlyController::pillImage(qreal scale)
{
    const QFont f = Font::sans(12, QFont::Bold);
    const QString label = QStringLiteral("+1");
    const qreal w = std::ceil(QFontMetricsF(f).horizontalAdvance(label)) + 2 * FlightStyle::padX;
    const qreal m = FlightStyle::margin;
    const QSizeF logical(w + 2 * m, FlightStyle::height + 2 * m);
    QImage img((logical * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (img.isNull())
        return img;
    // From here painting is in logical units: at scale 2 the 26 high capsule with its two margins
    // of 16 fills 58 units, 116 pixels.
    img.setDevicePixelRatio(scale);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pill(m, m, w, FlightStyle::height);
    kit::Shapes::paintShadow(p, pill, FlightStyle::height / 2, {T::alpha(QColor(0xA2, 0x58, 0x1F), 0.35), 8, QPointF(0, 6)});
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xD9, 0x9A, 0x5E));
    p.drawPath(kit::Shapes::capsule(pill));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(pill, Qt::AlignCenter, label);
    p.end();
    img.setDevicePixelRatio(1); // callers divide by the scale themselves
    return img;
}

FlightFrame FlyController::frameAt(QPointF start, QPointF mid, QPointF end, qreal t)
{
    // Both halves are split on the eased progress, not on t. Eased 0.725 is halfway through the
    // second half: scale 0.815, opacity 0.6.
    const qreal e = kit::Motion::cubic(0.5, 0, 0.3, 1).valueForProgress(qBound<qreal>(0, t, 1));
    FlightFrame f;
    if (e <= FlightStyle::midTime) {
        const qreal u = e / FlightStyle::midTime;
        f.centre = lerp(start, mid, u);
        f.scale = lerp(1.0, FlightStyle::midScale, u);
        f.opacity = 1;
    } else {
        const qreal u = (e - FlightStyle::midTime) / (1 - FlightStyle::midTime);
        f.centre = lerp(mid, end, u);
        f.scale = lerp(FlightStyle::midScale, FlightStyle::endScale, u);
        f.opacity = lerp(1.0, FlightStyle::endOpacity, u);
    }
    return f;
}

void FlyController::land()
{
    if (!m_pending)
        return;
    // A moved-from std::function has no guaranteed state, so m_pending is cleared explicitly;
    // inAir() reads it. The callback runs last, so a flight it starts is not hidden here.
    auto landed = std::move(m_pending);
    m_pending = nullptr;
    ++m_flight; // a late completion of that flight does nothing
    if (m_anim)
        m_anim->stop();
    if (m_window)
        m_window->hide();
    landed();
}

void FlyController::finish(int flight)
{
    if (flight != m_flight)
        return;
    if (m_window)
        m_window->hide();
    auto landed = std::move(m_pending);
    m_pending = nullptr;
    if (landed)
        landed();
}

void FlyController::fly(QPointF from, QPointF to, std::function<void()> landed)
{
    // An earlier flight still in the air counts as landed.
    if (m_pending) {
        auto earlier = std::move(m_pending);
        m_pending = nullptr;
        earlier();
    }
    m_pending = std::move(landed);
    const int flight = ++m_flight;
    if (m_anim)
        m_anim->stop();

    if (!animates()) {
        // The callback runs before fly() returns on this path.
        finish(flight);
        return;
    }
    QScreen *screen = QGuiApplication::screenAt(from.toPoint());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const qreal scale = screen ? screen->devicePixelRatio() : 2;
    const QImage image = pillImage(scale);
    if (image.isNull()) {
        finish(flight);
        return;
    }
    const qreal w = image.width() / scale, h = image.height() / scale;
    // Puts the capsule's corner, not the image's, on `from`: vertically 58 / 2 - 16 = 13, half the
    // capsule's height.
    const QPointF start(from.x() + w / 2 - FlightStyle::margin, from.y() + h / 2 - FlightStyle::margin);
    const QPointF d = to - from;
    // For a move of (200, 100) the middle point lies at start + (90, -5): y grows downwards, so
    // subtracting the arc lifts it.
    const QPointF mid(start.x() + 0.45 * d.x(), start.y() + 0.35 * d.y() - FlightStyle::arc);
    const QPointF end = start + d;

    if (!m_window)
        m_window = new FlyWindow;
    auto *win = static_cast<FlyWindow *>(m_window.data());
    const qreal minX = std::min({start.x(), mid.x(), end.x()}), maxX = std::max({start.x(), mid.x(), end.x()});
    const qreal minY = std::min({start.y(), mid.y(), end.y()}), maxY = std::max({start.y(), mid.y(), end.y()});
    // The centres stay within the box of these three points. One image size of padding on each
    // side covers the half image around a centre, even at scale 1.08.
    win->setGeometry(QRectF(minX - w, minY - h, 2 * w + (maxX - minX), 2 * h + (maxY - minY)).toAlignedRect());
    win->image = image;
    win->dpr = scale;
    win->frame = frameAt(start, mid, end, 0);
    win->show();
    win->raise();

    // As a child of the window, the animation cannot outlive the window its handlers draw into.
    auto *anim = new QVariantAnimation(win);
    anim->setDuration(FlightStyle::ms);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    QObject::connect(anim, &QVariantAnimation::valueChanged, win, [win, start, mid, end](const QVariant &v) {
        win->frame = frameAt(start, mid, end, v.toReal());
        win->update();
    });
    QObject::connect(anim, &QVariantAnimation::finished, win, [this, flight] { finish(flight); });
    m_anim = anim;
    // The animation deletes itself once stopped; m_anim is a QPointer and then reads null, which
    // the checks before stop() rely on.
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace varno::capture
