// The main of the tests that type through a real ibus-hangul: a private ibus on the test's own
// session bus with the Hangul engine, then the tests in an xcb application.
#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdio>

namespace {
// Without ibus-hangul there is nothing to type through: every test says so and is skipped (in
// CI it fails instead, as a missing program does there).
class NoHangul final : public ::testing::Environment
{
public:
    void SetUp() override { GTEST_SKIP() << "ibus-hangul is not installed: the Hangul input method tests are skipped"; }
};

// The daemon answers and lists no Hangul engine.
bool hangulMissing()
{
    QProcess list;
    list.start(QStringLiteral("ibus"), {QStringLiteral("list-engine")});
    return list.waitForFinished(10000) && list.exitStatus() == QProcess::NormalExit && list.exitCode() == 0
        && !QString::fromUtf8(list.readAllStandardOutput()).contains(QStringLiteral("hangul"));
}
} // namespace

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
    bool missing = false;
    for (int i = 0; i < 100 && !engine && !missing; ++i) {
        engine = QProcess::execute(QStringLiteral("ibus"), {QStringLiteral("engine"), QStringLiteral("hangul")}) == 0;
        missing = !engine && hangulMissing();
        if (!engine && !missing)
            QThread::msleep(100);
    }
    const bool skip = missing && qEnvironmentVariable("CI") != QLatin1String("true");
    int rc = 1;
    if (engine || skip) {
        if (skip) {
            fprintf(stderr, "ibus-hangul is not installed: the tests are skipped\n");
            ::testing::AddGlobalTestEnvironment(new NoHangul);
        }
        QApplication app(argc, argv);
        rc = RUN_ALL_TESTS();
    } else {
        fprintf(stderr, missing ? "ibus-hangul is not installed\n" : "the hangul engine is not available\n");
    }
    QProcess::execute(QStringLiteral("ibus"), {QStringLiteral("exit")});
    return rc;
}
