#include "ui/kit/Motion.h"

#include <QDBusConnection>
#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QParallelAnimationGroup>
#include <QWidget>
#include <optional>

namespace varno::kit::Motion {

QEasingCurve cubic(qreal x1, qreal y1, qreal x2, qreal y2)
{
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return c;
}

QEasingCurve standard()
{
    static const QEasingCurve c = cubic(0.2, 0.8, 0.2, 1.0);
    return c;
}

namespace {
std::optional<bool> reducesMotionFrom(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // Read answers a variant, which older portals wrap in a second one.
    QVariant v = reply.arguments().constFirst();
    for (int depth = 0; depth < 2 && v.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        v = v.value<QDBusVariant>().variant();
    if (v.userType() != QMetaType::Bool)
        return std::nullopt;
    return !v.toBool();
}
} // namespace

void askDesktopReducesMotion(const QDBusConnection &bus, int timeoutMs,
                             std::function<void(std::optional<bool>)> answer)
{
    if (!bus.isConnected()) {
        answer(std::nullopt);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.gnome.desktop.interface") << QStringLiteral("enable-animations");
    // Never waited for: a slow, silent or vanishing bus must not hold the window or a quit.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, timeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, answer = std::move(answer)] {
                         watcher->deleteLater();
                         answer(reducesMotionFrom(watcher->reply()));
                     });
}

bool reduceMotion()
{
    bool set = false;
    const int forced = qEnvironmentVariableIntValue("VARNO_REDUCE_MOTION", &set);
    if (set)
        return forced == 1;
    // Asked once; until the desktop answers, motion stays as it is by default.
    static std::optional<bool> desktop;
    static bool asked = false;
    if (!asked) {
        asked = true;
        // Only a session bus that is already there: asking for one could launch a bus daemon.
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        const bool bus = !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ||
                         (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")));
        if (bus && QCoreApplication::instance())
            askDesktopReducesMotion(QDBusConnection::sessionBus(), 5000,
                                    [](std::optional<bool> answer) { desktop = answer; });
    }
    return desktop.value_or(false);
}

namespace {

const char *kFadeProp = "_varno_fade";
const char *kHomeProp = "_varno_fade_home"; // the place a running slide belongs to
const char *kPassProp = "_varno_fade_passes"; // this fade out lets the pointer through the widget

// A widget on its way out is no target: a press meant for what shows through it goes there (the
// button under a closing overlay, say). Windows are left as they are: the server decides theirs.
void letPressesThrough(QWidget *w, bool through)
{
    if (w->isWindow())
        return;
    if (through && !w->testAttribute(Qt::WA_TransparentForMouseEvents)) {
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        w->setProperty(kPassProp, true);
    } else if (!through && w->property(kPassProp).toBool()) {
        w->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        w->setProperty(kPassProp, QVariant());
    }
}

// Stops a running fade. Returns the home of a slide it cut short, where the widget really belongs.
std::optional<QPoint> stopRunning(QWidget *w)
{
    std::optional<QPoint> home;
    if (auto *old = w->property(kFadeProp).value<QObject *>()) {
        w->setProperty(kFadeProp, QVariant());
        static_cast<QAbstractAnimation *>(old)->stop();
        old->deleteLater();
        const QVariant h = w->property(kHomeProp);
        if (h.isValid())
            home = h.toPoint();
    }
    w->setProperty(kHomeProp, QVariant());
    return home;
}

void run(QWidget *w, bool in, int ms, QPoint offset, std::function<void()> done, qreal from = 0.0)
{
    if (!w)
        return;
    // A slide cut short leaves the widget part-way: the next fade works from its true home.
    const std::optional<QPoint> cut = stopRunning(w);
    const QPoint home = cut.value_or(w->pos());
    if (cut && offset.isNull())
        w->move(home);
    const bool window = w->isWindow();
    if (in)
        w->show();
    letPressesThrough(w, !in);
    if (ms <= 0 || reduceMotion()) {
        if (cut)
            w->move(home);
        if (window)
            w->setWindowOpacity(1.0);
        else
            w->setGraphicsEffect(nullptr);
        if (!in) {
            w->hide();
            letPressesThrough(w, false);
        }
        if (done)
            done();
        return;
    }
    auto *group = new QParallelAnimationGroup(w);
    QPropertyAnimation *fade;
    if (window) {
        fade = new QPropertyAnimation(w, "windowOpacity", group);
    } else {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(w->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(w);
            effect->setOpacity(in ? 0.0 : 1.0);
            w->setGraphicsEffect(effect);
        }
        fade = new QPropertyAnimation(effect, "opacity", group);
    }
    fade->setDuration(ms);
    fade->setEasingCurve(standard());
    fade->setEndValue(in ? 1.0 : 0.0);
    if (window && in)
        fade->setStartValue(from);
    group->addAnimation(fade);
    if (!offset.isNull()) {
        auto *slide = new QPropertyAnimation(w, "pos", group);
        slide->setDuration(ms);
        slide->setEasingCurve(standard());
        // An interrupted slide goes on from where the widget stands.
        slide->setStartValue(cut ? w->pos() : in ? home + offset : home);
        slide->setEndValue(in ? home : home + offset);
        group->addAnimation(slide);
        w->setProperty(kHomeProp, home);
    }
    w->setProperty(kFadeProp, QVariant::fromValue<QObject *>(group));
    QPointer<QWidget> guard(w);
    QObject::connect(group, &QAbstractAnimation::finished, w, [guard, group, in, home, offset, window, done]() {
        if (!guard)
            return;
        guard->setProperty(kFadeProp, QVariant());
        guard->setProperty(kHomeProp, QVariant());
        if (!in) {
            guard->hide();
            letPressesThrough(guard, false);
            if (!offset.isNull())
                guard->move(home);
        }
        if (!window)
            guard->setGraphicsEffect(nullptr);
        group->deleteLater();
        if (done)
            done();
    });
    group->start();
}

} // namespace

void fadeIn(QWidget *w, int ms, QPoint offset, std::function<void()> done, qreal from)
{
    run(w, true, ms, offset, std::move(done), from);
}

qreal firstFrame(int ms)
{
    // The animation's timer steps every 16 ms.
    constexpr qreal kFrameMs = 16;
    if (ms <= kFrameMs || reduceMotion())
        return 1.0;
    return standard().valueForProgress(kFrameMs / ms);
}

void fadeOut(QWidget *w, int ms, QPoint offset, std::function<void()> done)
{
    run(w, false, ms, offset, std::move(done));
}

} // namespace varno::kit::Motion
