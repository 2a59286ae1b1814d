#pragma once
// Stopping the application in the test's own process for a while, as a terminal's Ctrl+Z or a
// debugger does (SIGSTOP) or as a busy moment does (its UI thread kept busy), with a script run
// meanwhile by a shell of its own: the person's keys and clicks while the app cannot answer.
#include "support/Wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace teststop {

enum class Stop { process, uiThread };

inline const char *nameOf(Stop how)
{
    return how == Stop::process ? "process" : "uiThread";
}

// Runs `script` in a shell of its own with `args` ($0 is this process's pid) and, for a stopped
// process, stops this process from there first and lets it go on `ms` later; for a stalled UI
// thread, keeps this thread busy for `ms` meanwhile. Either way none of the toolkit runs. Returns
// once the stop is over and `done` (a file the script writes last) exists.
inline void whileStopped(Stop how, int ms, const QString &script, const QStringList &args, const QString &done)
{
    QFile::remove(done);
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QString stop = how == Stop::process
        ? QStringLiteral("kill -STOP $0; (sleep %1; kill -CONT $0) & ").arg(double(ms) / 1000.0)
        : QString();
    ASSERT_TRUE(QProcess::startDetached(QStringLiteral("sh"),
                                        QStringList{QStringLiteral("-c"), stop + script + QStringLiteral("; wait"), pid} + args));
    if (how == Stop::uiThread) {
        QElapsedTimer busy;
        busy.start();
        while (busy.elapsed() < ms)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(testwait::until([&] { return QFile::exists(done); }, 15000)) << "the script did not finish";
}

inline QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace teststop
