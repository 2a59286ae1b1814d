#pragma once
// The real pointer brought to a spot as a hand brings it, for tests whose application runs in the
// test's own process. xdotool runs while this thread waits for it, so the moves it makes queue up
// until the event loop runs again, and the toolkit folds queued moves into the last one: a detour
// made without the loop running in between never reaches the application. Where the pointer
// already stood on the spot (the last test left it there), the application then sees no move at
// all: a list that opened there takes no hover, and a layout not yet settled is aimed at where
// it was. So each step here runs the loop until one of this process's windows has seen the move.

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QProcess>
#include <QStyleHints>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <optional>

#include "support/Wait.h"

namespace testpointer {

// Every `ms` here is what an idle machine needs; the waits stretch it by the tests' load factor.

// The last move any of this process's windows was given, in global coordinates.
class MoveWatch final : public QObject {
public:
    MoveWatch() { qApp->installEventFilter(this); }
    ~MoveWatch() override { qApp->removeEventFilter(this); }
    bool seen(QPoint at) const { return m_seen && m_last == at; }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::MouseMove && qobject_cast<QWindow *>(o)) {
            m_seen = true;
            m_last = static_cast<QMouseEvent *>(e)->globalPosition().toPoint();
        }
        return false;
    }

private:
    bool m_seen = false;
    QPoint m_last;
};

// Moves the pointer to `global` and waits until a window here has seen it there; false when
// none did in `ms` (the spot is outside this process's windows, or the move was lost).
inline bool moveTo(QPoint global, int ms)
{
    MoveWatch watch;
    if (QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())}) != 0)
        return false;
    return testwait::until([&] { return watch.seen(global); }, ms);
}

// Brings the pointer onto `global` from a few pixels beside it, each move seen by the
// application: what is under the spot is then what was under the pointer when it last moved.
inline bool arriveAt(QPoint global, int ms = 1000)
{
    const QPoint left = global - QPoint(3, 0);
    const QPoint beside = QCursor::pos() == left ? global + QPoint(3, 0) : left;
    moveTo(beside, ms / 4); // near a window's edge the spot beside may be another window's
    return moveTo(global, ms);
}

// Whether a press at `global` lands on `w` (or inside it): it is this process's topmost widget
// there, not covered by another of its widgets or windows.
inline bool hits(const QWidget *w, QPoint global)
{
    const QWidget *under = QApplication::widgetAt(global);
    return under && (under == w || w->isAncestorOf(under));
}

// Brings the pointer onto `local` of `w` as a hand does, and checks that a press there would hit
// it. A hand aims at where the control stands once the window has settled: a layout still
// pending (the room a closed popover gave back, say) moves it after its place was read, so the
// place is read again after the move and the move made again while the control shifts.
inline bool reach(QWidget *w, QPoint local, int ms, QString *why)
{
    const QPointer<QWidget> guard(w);
    for (int tries = 0; tries < 5; ++tries) {
        if (!guard || !guard->isVisible()) {
            *why = QStringLiteral("the control is gone or hidden");
            return false;
        }
        const QPoint at = guard->mapToGlobal(local);
        if (!arriveAt(at, ms)) {
            QProcess where;
            where.start(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation")});
            where.waitForFinished(5000);
            *why = QStringLiteral("the pointer never reached %1,%2 (the server: %3; the control's window %4)")
                       .arg(at.x())
                       .arg(at.y())
                       .arg(QString::fromLatin1(where.readAllStandardOutput()).trimmed())
                       .arg(guard->window()->winId());
            return false;
        }
        if (guard && guard->mapToGlobal(local) == at) {
            if (hits(guard, at))
                return true;
            const QWidget *under = QApplication::widgetAt(at);
            *why = QStringLiteral("at %1,%2 a press would hit %3 (%4), not %5")
                       .arg(at.x())
                       .arg(at.y())
                       .arg(under ? QString::fromLatin1(under->metaObject()->className()) : QStringLiteral("nothing"),
                            under ? under->accessibleName() : QString(), guard->accessibleName());
            return false;
        }
    }
    *why = QStringLiteral("the control kept moving");
    return false;
}

// Every `ms` above and below is an idle machine's: one stretched already would be stretched twice.
bool moveTo(QPoint global, testwait::Scaled ms) = delete;
bool arriveAt(QPoint global, testwait::Scaled ms) = delete;
bool reach(QWidget *w, QPoint local, testwait::Scaled ms, QString *why) = delete;

namespace detail {

inline bool xdotool(const QStringList &args)
{
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

// When the last click made here ended.
inline QElapsedTimer &lastClick()
{
    static QElapsedTimer last;
    return last;
}

// The toolkit takes a press that comes within the double-click interval of the last one, near
// it, as the second of a double click, whichever window either went to: the last click of one
// test and the first of the next, in a new window at the same spot, would make one. So each
// gesture here waits out the interval since the last one made here.
inline void waitOutDoubleClick()
{
    const qint64 gap = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50;
    if (lastClick().isValid() && lastClick().elapsed() < gap)
        QTest::qWait(int(gap - lastClick().elapsed()));
}

// The wheel events this process's windows were given.
class WheelWatch final : public QObject {
public:
    WheelWatch() { qApp->installEventFilter(this); }
    ~WheelWatch() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Wheel && qobject_cast<QWindow *>(o))
            ++count;
        return false;
    }
};

} // namespace detail

// A click of the first button where the pointer stands, as a gesture of its own.
inline bool click()
{
    detail::waitOutDoubleClick();
    const bool ok = detail::xdotool({QStringLiteral("click"), QStringLiteral("1")});
    detail::lastClick().start();
    return ok;
}

// A person's double click where the pointer stands: two clicks 80 ms apart, in one xdotool run,
// so that the server stamps them within the interval however long this thread takes to run
// the events in between; the second shaken by `shake` (a hand seldom hits the same pixel twice).
inline bool doubleClick(QPoint shake = {})
{
    detail::waitOutDoubleClick();
    QStringList args = {QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("sleep"), QStringLiteral("0.08")};
    if (!shake.isNull())
        args << QStringLiteral("mousemove_relative") << QStringLiteral("--") << QString::number(shake.x())
             << QString::number(shake.y());
    args << QStringLiteral("click") << QStringLiteral("1");
    const bool ok = detail::xdotool(args);
    detail::lastClick().start();
    return ok;
}

// `steps` notches of the wheel where the pointer stands, down (or up). The server gives each
// notch as a click of button 5 (4 up) and the toolkit makes a wheel event of each; queued
// notches are not folded into one as moves are, so one run makes them all. Returns once this
// process's windows have had every one: what they scroll has been told to.
inline bool wheel(int steps, bool down = true, int ms = 1000)
{
    detail::WheelWatch watch;
    if (!detail::xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(steps),
                          QStringLiteral("--delay"), QStringLiteral("30"),
                          down ? QStringLiteral("5") : QStringLiteral("4")}))
        return false;
    return testwait::until([&] { return watch.count >= steps; }, ms);
}

// Where the X server has the pointer; nothing when it cannot tell.
inline std::optional<QPoint> serverPointer()
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
    if (!p.waitForFinished(5000) || p.exitCode() != 0)
        return std::nullopt;
    int x = -1, y = -1;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        if (line.startsWith("X="))
            x = line.mid(2).toInt();
        else if (line.startsWith("Y="))
            y = line.mid(2).toInt();
    }
    if (x < 0 || y < 0)
        return std::nullopt;
    return QPoint(x, y);
}

// Moves the pointer to `global` where no window of this process may see it (the bare root,
// another program's window) and waits until the X server has it there: moveTo cannot tell
// that move from a lost one.
inline bool moveOutside(QPoint global, int ms = 1000)
{
    if (!detail::xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())}))
        return false;
    return testwait::until([&] { return serverPointer() == global; }, ms);
}

// Returns once this process has handled the pointer events the X server sent so far: the server
// keeps their order, so once a move of one pixel made now has been seen here, every press and
// release before it has been too, and what they queued has run. What a test then finds undone,
// they did not do. The pointer must stand over one of this process's windows.
inline bool caughtUp(int ms = 1000)
{
    const QPoint at = QCursor::pos();
    if (!moveTo(at + QPoint(1, 0), ms))
        return false;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return true;
}

// Waits until `w` shows and has held its place and size on the screen for `still` ms: a popover
// or card placed by a pending layout, or sliding in, is aimed at once it has come to rest.
inline bool settled(QWidget *w, int ms = 1000, int still = 100)
{
    const QPointer<QWidget> guard(w);
    QRect last;
    QElapsedTimer since;
    since.start();
    return testwait::until(
        [&] {
            const QRect now = guard && guard->isVisible() ? QRect(guard->mapToGlobal(QPoint(0, 0)), guard->size()) : QRect();
            if (now.isNull() || now != last) {
                last = now;
                since.restart();
                return false;
            }
            return since.elapsed() >= still;
        },
        ms);
}

// A person's click on `w` at `local` (its middle when none): once it has come to rest, the pointer
// brought onto the spot from beside, and the press checked to land on it. False, and why in
// `why`, when the control is gone, never settles, or something else lies over the spot.
inline bool clickOn(QWidget *w, QString *why, std::optional<QPoint> local = {}, int ms = 1000)
{
    if (!w || !w->isVisible()) {
        *why = QStringLiteral("the control is gone or hidden");
        return false;
    }
    // Shown by the toolkit is not yet on the screen: the window manager maps a window in its own
    // time, and until then the pointer passes over whatever lies there.
    const QPointer<QWidget> guard(w);
    if (!testwait::until([&] { return guard && guard->window()->windowHandle() && guard->window()->windowHandle()->isExposed(); }, ms)) {
        *why = QStringLiteral("its window never came onto the screen");
        return false;
    }
    if (!settled(w, ms)) {
        *why = QStringLiteral("the control never came to rest");
        return false;
    }
    if (!reach(w, local.value_or(w->rect().center()), ms, why))
        return false;
    if (!click()) {
        *why = QStringLiteral("xdotool could not click");
        return false;
    }
    return true;
}
bool wheel(int steps, bool down, testwait::Scaled ms) = delete;
bool moveOutside(QPoint global, testwait::Scaled ms) = delete;
bool caughtUp(testwait::Scaled ms) = delete;
bool settled(QWidget *w, testwait::Scaled ms, int still = 100) = delete;
bool clickOn(QWidget *w, QString *why, std::optional<QPoint> local, testwait::Scaled ms) = delete;

// A drag of the first button from where the pointer stands: pressed, carried through `via` in
// steps 50 ms apart (each place crossed is seen), `keys` pressed with the button still down,
// released. One xdotool run beside this thread plays it: the drag runs a loop of its own inside
// the press, and a driver waiting here step by step would wait on that loop while it waits for
// the release. Bring the pointer to the start with arriveAt first; wait on the drag's outcome,
// then on finished().
class Drag {
public:
    Drag(QPoint from, const QList<QPoint> &via, const QStringList &keys = {})
    {
        detail::waitOutDoubleClick();
        QStringList a = {QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("sleep"), QStringLiteral("0.2")};
        QPoint last = from;
        for (const QPoint &p : via) {
            for (int i = 1; i <= 6; ++i) {
                const QPoint q = last + (p - last) * i / 6;
                a << QStringLiteral("mousemove") << QString::number(q.x()) << QString::number(q.y())
                  << QStringLiteral("sleep") << QStringLiteral("0.05");
            }
            a << QStringLiteral("sleep") << QStringLiteral("0.2");
            last = p;
        }
        for (const QString &k : keys)
            a << QStringLiteral("key") << k << QStringLiteral("sleep") << QStringLiteral("0.3");
        a << QStringLiteral("mouseup") << QStringLiteral("1");
        m_run.start(QStringLiteral("xdotool"), a);
    }
    ~Drag() { m_run.waitForFinished(30000); }
    Drag(const Drag &) = delete;
    Drag &operator=(const Drag &) = delete;

    // Whether the whole gesture was played, the button released.
    bool finished(int ms = 3000)
    {
        const bool done = testwait::until([&] { return m_run.state() == QProcess::NotRunning; }, ms)
                          && m_run.exitStatus() == QProcess::NormalExit && m_run.exitCode() == 0;
        detail::lastClick().start();
        return done;
    }

private:
    QProcess m_run;
};

// Pointer events as the window system delivers them (to the window under the spot, through the
// toolkit's own path, so that it makes its double clicks as on a desktop), on a clock of their
// own: a double click 0.12 s apart or a second click a second later, without waiting for either.
// For tests whose application runs in the test's process without a real pointer.
class Hand {
public:
    explicit Hand(ulong start = 1000000) : m_clock(start) {}

    void wait(int ms) { m_clock += ulong(ms); }
    ulong clock() const { return m_clock; }

    // The pointer brought onto `global` from a pixel beside it, as a new gesture.
    void moveTo(QPoint global)
    {
        wait(2000);
        send(QEvent::MouseMove, global - QPoint(1, 0), Qt::NoButton, Qt::NoButton);
        wait(16);
        send(QEvent::MouseMove, global, Qt::NoButton, Qt::NoButton);
        wait(16);
    }
    // A move of the hand within a gesture: `by` from where the pointer stands, 16 ms later.
    void nudge(QPoint by)
    {
        wait(16);
        send(QEvent::MouseMove, m_at + by, Qt::NoButton, Qt::NoButton);
    }
    // A press and a release 30 ms later where the pointer stands (moved by `shake`, without a
    // move reported), each to whatever window is there by then.
    void click(QPoint shake = {})
    {
        const QPoint at = m_at + shake;
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        wait(30);
        send(QEvent::MouseButtonRelease, at, Qt::NoButton, Qt::LeftButton);
    }
    // Two clicks 0.12 s apart, the second shaken by a pixel.
    void doubleClick()
    {
        click();
        wait(90);
        click(QPoint(1, 0));
    }
    // Onto the middle of `w` (or `local` in it), then a click or a double click there.
    void click(QWidget *w, std::optional<QPoint> local = {})
    {
        moveTo(w->mapToGlobal(local.value_or(w->rect().center())));
        click();
    }
    void doubleClick(QWidget *w, std::optional<QPoint> local = {})
    {
        moveTo(w->mapToGlobal(local.value_or(w->rect().center())));
        doubleClick();
    }
    QPoint at() const { return m_at; }

private:
    static QWindow *windowAt(QPoint global)
    {
        // The X server knows the stacking; elsewhere a card or a popover of its own window lies
        // over an ordinary window.
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            return QGuiApplication::topLevelAt(global);
        QWindow *found = nullptr;
        int rank = -1;
        const auto tops = QApplication::topLevelWidgets();
        for (QWidget *top : tops) {
            QWindow *win = top->windowHandle();
            if (!top->isVisible() || !win || !top->geometry().contains(global))
                continue;
            const int r = top->windowType() == Qt::Window || top->windowType() == Qt::Dialog ? 0 : 1;
            if (r > rank) {
                found = win;
                rank = r;
            }
        }
        return found;
    }
    void send(QEvent::Type type, QPoint global, Qt::MouseButtons held, Qt::MouseButton button)
    {
        m_at = global;
        if (QWindow *win = windowAt(global)) {
            qt_handleMouseEvent(win, win->mapFromGlobal(global), global, held, button, type, Qt::NoModifier,
                                int(m_clock));
            QCoreApplication::processEvents();
        }
    }

    ulong m_clock;
    QPoint m_at;
};

} // namespace testpointer
