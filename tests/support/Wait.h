#pragma once
// Waiting in tests without a fixed sleep: on a condition, or until the timers already armed have
// run. A loaded machine stretches every delay, so a test that sleeps "long enough" either fails
// there or proves nothing.
//
// Every wait here takes the time the condition needs on an idle machine and stretches it by one
// load factor, the same for every suite: a deadline only ends a wait that failed, so a generous
// one costs nothing when a test passes, and a test that passes alone still passes on a small,
// busy build machine. VARNO_TEST_LOAD sets the factor (default 10).

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

namespace testwait {

// The factor every deadline is stretched by.
inline int load()
{
    static const int factor = [] {
        bool ok = false;
        const int v = qEnvironmentVariableIntValue("VARNO_TEST_LOAD", &ok);
        return ok && v > 0 ? v : 10;
    }();
    return factor;
}

// A deadline already stretched by the load factor, for the toolkit's own waits
// (QTest::qWaitForWindowActive and the like), which take it as it is.
struct Scaled {
    int ms;
    constexpr operator int() const { return ms; }
};

// `ms` of an idle machine, as a deadline on this one.
inline Scaled scaled(int ms)
{
    return {ms * load()};
}

// Runs the event loop until `done` holds; false if it still does not after `ms`, stretched.
inline bool until(const std::function<bool()> &done, int ms = 10000)
{
    return QTest::qWaitFor(done, scaled(ms));
}
// The waits here stretch what they are given: a deadline stretched already would be stretched
// twice (ten times ten), past the suite's own time limit. Refused where it is written.
bool until(const std::function<bool()> &done, Scaled ms) = delete;

// Runs the event loop until a timer armed now for a little over `ms` has fired. This thread's
// timers fire in the order they fall due, so every timer armed on it before the call for at
// most `ms` has fired by then (and whatever it posted has been handled), however late the
// machine runs them: a positive sign that a delayed path was taken or dropped. A fixed wait
// promises nothing of the kind: it can end before the loop ran a timer due during it.
inline bool pastTimers(int ms)
{
    auto fired = std::make_shared<bool>(false);
    // Coarse timers may fire up to 5 % late; the marker is precise and later still.
    QTimer::singleShot(ms + ms / 10 + 20, Qt::PreciseTimer, QCoreApplication::instance(), [fired] { *fired = true; });
    const bool ok = QTest::qWaitFor([fired] { return *fired; }, 60000 + 4 * ms);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ok;
}
bool pastTimers(Scaled ms) = delete; // a timer's own time, not a deadline

// For code without an event loop: asks `done` every `everyMs` until it holds; false if it still
// does not after `ms`.
inline bool poll(const std::function<bool()> &done, int ms = 10000, int everyMs = 5)
{
    const QDeadlineTimer deadline(scaled(ms).ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(everyMs);
    }
    return true;
}
bool poll(const std::function<bool()> &done, Scaled ms, int everyMs = 5) = delete;

} // namespace testwait

// The same wait under the name most suites use (QTRY_* report to QTest, not gtest).
inline bool waitFor(const std::function<bool()> &done, int ms = 5000)
{
    return testwait::until(done, ms);
}
bool waitFor(const std::function<bool()> &done, testwait::Scaled ms) = delete;

// Fails the test case, naming the condition, when `cond` does not come to hold.
#define WAIT_FOR(cond, ms) ASSERT_TRUE(testwait::until([&] { return bool(cond); }, (ms))) << #cond
