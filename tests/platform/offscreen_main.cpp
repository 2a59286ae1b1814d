#include <QApplication>
#include <gtest/gtest.h>

// Test main for views and platform code without a display: the offscreen
// platform unless the environment names another (test discovery runs the
// executable outside CTest's environment, where nothing is set).
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
