#pragma once
// Keys typed on the test's X server as a person types them (xdotool), and the sign that one was
// handled here: its release reached one of this process's widgets. X delivers a key's press
// before its release to the same window, so by then whatever the press did (or did not do) is
// done, and a test can say "the key went there and nothing came of it" without a fixed wait.

#include "support/Wait.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QWidget>

namespace testkeys {

// The key releases this process's widgets were given while it lives.
class ReleaseWatch final : public QObject {
public:
    ReleaseWatch() { QCoreApplication::instance()->installEventFilter(this); }
    int count = 0;
    QPointer<QWidget> last; // the top-level widget the last release went to

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::KeyRelease && watched->isWidgetType() && !static_cast<QKeyEvent *>(e)->isAutoRepeat()) {
            // Seen once per widget it passes through; the window it ends in is what counts.
            ++count;
            last = static_cast<QWidget *>(watched)->window();
        }
        return QObject::eventFilter(watched, e);
    }
};

// Types `keysym` (one key, as xdotool names it) and waits until its release has reached a widget
// here; that widget's window in `where`. False when xdotool failed or no window here got the
// key in `ms` (it went to another program, or was lost).
inline bool type(const QString &keysym, QWidget **where = nullptr, int ms = 2000)
{
    ReleaseWatch watch;
    if (QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--delay"),
                                                      QStringLiteral("0"), keysym}) != 0)
        return false;
    if (!testwait::until([&] { return watch.count > 0; }, ms))
        return false;
    QCoreApplication::processEvents(); // what the key posted
    if (where)
        *where = watch.last;
    return true;
}
bool type(const QString &keysym, QWidget **where, testwait::Scaled ms) = delete;

} // namespace testkeys
