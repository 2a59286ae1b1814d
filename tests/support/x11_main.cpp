#include <QApplication>
#include <gtest/gtest.h>

// Real-window tests: the Qt xcb platform on the X server that xvfb-run started.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
