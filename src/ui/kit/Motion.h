#pragma once
// The interface's one timing curve and the fades built on it.
#include <QEasingCurve>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <optional>

class QDBusConnection;
class QWidget;

namespace varno::kit::Motion {

// Durations, in milliseconds, named by role.
inline constexpr int closeMs = 140;     // closing popovers and panels (0.12–0.16 s)
inline constexpr int hoverMs = 140;     // every hover feedback
inline constexpr int navMs = 200;       // navigation clicks
inline constexpr int panelInMs = 260;   // sidebar and floating cards fading in
inline constexpr int finishMs = 420;    // the now row's finish

// Cubic timing curve through control points (x1, y1) and (x2, y2).
QEasingCurve cubic(qreal x1, qreal y1, qreal x2, qreal y2);
// The standard curve: (0.2, 0.8), (0.2, 1.0).
QEasingCurve standard();

// True when the user asked for less motion; fades become instant. VARNO_REDUCE_MOTION (1 or 0)
// decides when set; otherwise the desktop's animation setting, asked once per process without
// waiting: until the desktop answers, motion is on.
bool reduceMotion();
// Asks the settings portal on `bus` for the desktop's wish for less motion (GNOME's
// enable-animations turned off); `answer` runs from the event loop with none when the portal or
// the setting is absent, or no answer came within `timeoutMs`. Nothing waits for it.
void askDesktopReducesMotion(const QDBusConnection &bus, int timeoutMs,
                             std::function<void(std::optional<bool>)> answer);

// Fades a child widget in (shows it first) or out (hides it when the fade ends). Opacity uses
// the widget's own QGraphicsOpacityEffect, installed only for the fade and removed after, so it
// never competes with painted shadows. A top-level window fades its window opacity instead.
// `offset` slides the widget from (fade in) or towards (fade out) its place by that many pixels.
// The widget stays alive until the fade ends; `done` runs then (not when the widget is gone).
// A window's fade in starts from opacity `from`.
void fadeIn(QWidget *w, int ms = panelInMs, QPoint offset = {}, std::function<void()> done = {}, qreal from = 0.0);
// The opacity a window's fade in of `ms` reaches at its first frame: a window set to it as it is
// shown is on the screen at once rather than a frame later.
qreal firstFrame(int ms);
void fadeOut(QWidget *w, int ms = closeMs, QPoint offset = {}, std::function<void()> done = {});

} // namespace varno::kit::Motion
