#include <QCoreApplication>
#include <gtest/gtest.h>

// The model needs no windows: a core application is enough, and it lets the
// tests be listed without a display.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
