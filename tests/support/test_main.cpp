#include <QApplication>
#include <QLocale>
#include <gtest/gtest.h>

// Shared main for test executables: one QApplication (offscreen unless the test's
// environment says otherwise) so QObject timers, signals and widgets all work.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
