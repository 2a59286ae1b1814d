// The main of the tests that type through a real ibus-hangul: a private ibus on the test's own
// session bus with the Hangul engine, then the tests in an xcb application.
#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") || qEnvironmentVariableIsEmpty("DISPLAY")) {
        fprintf(stderr, "run under xvfb-run and dbus-run-session\n");
        return 1;
    }
    // ibus keeps its address under the config folder: a private one, so no other ibus is met.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_CACHE_HOME", QDir(home.path()).filePath(QStringLiteral("cache")).toUtf8());
    qputenv("GSETTINGS_BACKEND", "memory");
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_IM_MODULE", "ibus");
    if (QProcess::execute(QStringLiteral("ibus-daemon"),
                          {QStringLiteral("--daemonize"), QStringLiteral("--replace"),
                           QStringLiteral("--panel=disable"), QStringLiteral("--emoji-extension=disable")}) != 0) {
        fprintf(stderr, "ibus-daemon did not start\n");
        return 1;
    }
    bool engine = false;
    for (int i = 0; i < 100 && !engine; ++i) {
        engine = QProcess::execute(QStringLiteral("ibus"), {QStringLiteral("engine"), QStringLiteral("hangul")}) == 0;
        if (!engine)
            QThread::msleep(100);
    }
    int rc = 1;
    if (!engine) {
        fprintf(stderr, "the hangul engine is not available\n");
    } else {
        QApplication app(argc, argv);
        rc = RUN_ALL_TESTS();
    }
    QProcess::execute(QStringLiteral("ibus"), {QStringLiteral("exit")});
    return rc;
}
