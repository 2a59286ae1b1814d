#include <QCoreApplication>
#include <gtest/gtest.h>

// The client needs an event loop but no display: a QCoreApplication is enough, and test
// discovery works without X or the offscreen plugin.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
