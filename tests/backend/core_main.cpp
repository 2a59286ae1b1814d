#include <QCoreApplication>
#include <gtest/gtest.h>

// The backend suites need an event loop but no windows, so no display either.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
