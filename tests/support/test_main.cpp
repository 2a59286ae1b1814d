#include <QApplication>
#include <gtest/gtest.h>

// Shared main for test executables: one QApplication so QObject timers, signals and
// widgets all work. Offscreen unless the environment names a platform (X11 tests do),
// so test discovery at build time needs no display.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
