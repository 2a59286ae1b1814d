#pragma once
// Keys typed on the test's X server as a person types them (xdotool), and the sign that one was
// handled here: its release reached one of this process's widgets. X delivers a key's press
// before its release to the same window, so by then whatever the press did (or did not do) is
// done, and a test can say "the key went there and nothing came of it" without a fixed wait.

#include "support/Wait.h"

#include <QCoreApplication>
#include <QHash>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QWidget>

namespace testkeys {

// The toolkit's key for an xdotool key name; 0 for names not known here, or typed with a
// modifier xdotool adds (any key then: the modifier's release comes last).
inline int qtKey(const QString &keysym)
{
    static const QHash<QString, int> named{
        {QStringLiteral("Escape"), Qt::Key_Escape},       {QStringLiteral("Return"), Qt::Key_Return},
        {QStringLiteral("space"), Qt::Key_Space},         {QStringLiteral("BackSpace"), Qt::Key_Backspace},
        {QStringLiteral("Tab"), Qt::Key_Tab},
        {QStringLiteral("Up"), Qt::Key_Up},               {QStringLiteral("Down"), Qt::Key_Down},
    };
    if (const auto it = named.constFind(keysym); it != named.constEnd())
        return *it;
    if (keysym.size() == 1)
        return QKeySequence::fromString(keysym)[0].key();
    return 0;
}

// The releases of `key` (any key for 0) this process's widgets were given while it lives: a
// release of a key typed earlier may still be on its way, and is not the sign of this one.
class ReleaseWatch final : public QObject {
public:
    explicit ReleaseWatch(int key = 0) : m_key(key) { QCoreApplication::instance()->installEventFilter(this); }
    int count = 0;
    QPointer<QWidget> last; // the top-level widget the last release went to

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::KeyRelease && watched->isWidgetType()) {
            const auto *k = static_cast<QKeyEvent *>(e);
            if (!k->isAutoRepeat() && (!m_key || k->key() == m_key)) {
                // Seen once per widget it passes through; the window it ends in is what counts.
                ++count;
                last = static_cast<QWidget *>(watched)->window();
            }
        }
        return QObject::eventFilter(watched, e);
    }

private:
    int m_key;
};

// Types `keysym` (one key, as xdotool names it) and waits until its release has reached a widget
// here; that widget's window in `where`. False when xdotool failed or no window here got the
// key in `ms` (it went to another program, or was lost).
inline bool type(const QString &keysym, QWidget **where = nullptr, int ms = 2000)
{
    ReleaseWatch watch(qtKey(keysym));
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
