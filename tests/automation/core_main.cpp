#include <QCoreApplication>
#include <gtest/gtest.h>

// The automation library needs no display: a core application object is
// enough for queued calls to the main thread.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
