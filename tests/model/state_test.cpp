#include "model/AppState.h"
#include "model/testing/LargeState.h"

#include <gtest/gtest.h>

TEST(StateRoundTrip, LargeStateSurvivesWriteAndRead)
{
    const AppState s = makeLargeState();
    const Result<QByteArray> bytes = encodeState(s);
    ASSERT_TRUE(bytes.ok()) << bytes.error().toStdString();
    const Result<AppState> back = decodeState(*bytes);
    ASSERT_TRUE(back.ok()) << back.error().toStdString();
    EXPECT_TRUE(*back == s);
}
