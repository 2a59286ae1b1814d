// The kit's rules: shake keyframes, pulse ring, step dots, key press cycle, the shared ticker.
#include "platform/CaptureKey.h"
#include "ui/tour/views/CoachCard.h"
#include "ui/tour/views/KeysArt.h"
#include "ui/tour/views/TourKit.h"
#include "ui/support.h"

#include <gtest/gtest.h>

using namespace varno::tourviews;

TEST(TourKit, ShakeKeyframes)
{
    struct Case {
        qreal t, x;
    };
    for (const Case &c : {Case{0, 0}, Case{1, 0}, Case{1.5, 0}, Case{0.1, -3.5}, Case{0.3, -0.5}, Case{0.2, -7},
                          Case{0.99, 0.15}, Case{-0.5, 0}})
        EXPECT_NEAR(shakeOffset(c.t), c.x, 1e-9) << "t=" << c.t;
}

TEST(TourKit, PulseRingGrowsFadesThenPauses)
{
    // Start of a beat: no width, full alpha; visible for 70 % of the period, then nothing.
    PulseRing r0 = pulseRing(0, 0.55);
    EXPECT_DOUBLE_EQ(r0.spread, 0);
    EXPECT_DOUBLE_EQ(r0.alpha, 0.55);
    PulseRing mid = pulseRing(0.35, 0.55);
    EXPECT_NEAR(mid.spread, 5, 1e-9);
    EXPECT_NEAR(mid.alpha, 0.275, 1e-9);
    EXPECT_EQ(pulseRing(0.7, 0.55).alpha, 0);
    EXPECT_EQ(pulseRing(0.95, 0.55).alpha, 0);
    // A 1.8 s beat shows the ring for 1.26 s.
    EXPECT_GT(pulseRing(phase(1.259, 1.8), 1).alpha, 0);
    EXPECT_EQ(pulseRing(phase(1.261, 1.8), 1).alpha, 0);
    // Phase from the clock: the same instant gives the same phase whoever asks.
    EXPECT_NEAR(phase(1000.3, 1.8), phase(1000.3 + 1.8 * 7, 1.8), 1e-9);
    EXPECT_GE(phase(-0.1, 1.8), 0);
}

TEST(TourKit, DotsLightCurrentAndEarlierSteps)
{
    EXPECT_EQ(dotCount(0), 1);
    EXPECT_TRUE(dotLit(0, 0));
    int lit = 0;
    for (int i = 0; i < dotCount(5); ++i)
        lit += dotLit(i, 2);
    EXPECT_EQ(lit, 3);
    EXPECT_TRUE(dotLit(4, 9));
    EXPECT_FALSE(dotLit(0, -1));
}

TEST(KeysArt, PressCycle)
{
    EXPECT_EQ(keyPress(0.6999), 0);
    EXPECT_NEAR(keyPress(0.8), 1, 1e-9);
    EXPECT_NEAR(keyPress(0.75), 0.5, 1e-9);
    EXPECT_NEAR(keyPress(0.9), 0.5, 1e-9);
    EXPECT_LT(keyPress(0.9999), 0.001);
}

TEST(KeysArt, LowerRowInThisDesktopsWords)
{
    QStringList labels;
    int lit = 0;
    for (const auto &c : KeysArt::lowerRow()) {
        labels << c.label;
        lit += c.lit;
    }
    EXPECT_TRUE(labels.contains("Ctrl")) << labels.join(',').toStdString();
    EXPECT_TRUE(labels.contains("Alt"));
    EXPECT_TRUE(labels.contains("Space"));
    EXPECT_FALSE(labels.join(' ').contains("option"));
    EXPECT_FALSE(labels.join(' ').contains(QStringLiteral("⌥")));
    EXPECT_EQ(lit, 2);
    EXPECT_DOUBLE_EQ(KeysArt::stretchWidth(), 78);
}

// The desktop gave the app's action Meta+Space (Plasma's settings): the window key and Space are
// lit, not Alt, and the card's hint names that chord.
TEST(KeysArt, LightsTheChordTheDesktopGave)
{
    varno::platform::setDesktopCaptureChord(QStringLiteral("Meta+Space"));
    QStringList lit;
    for (const auto &c : KeysArt::lowerRow()) {
        if (c.lit)
            lit << c.label;
    }
    EXPECT_EQ(lit, (QStringList{QStringLiteral("Super"), QStringLiteral("Space")}));
    EXPECT_TRUE(CoachCard::keysHint().startsWith(QStringLiteral("Meta+Space"))) << CoachCard::keysHint().toStdString();
    varno::platform::setDesktopCaptureChord(QString());
}

TEST(FrameTicker, RunsOnlyWhileAPictureIsVisible)
{
    auto &ticker = FrameTicker::shared();
    EXPECT_FALSE(ticker.running());
    {
        KeysArt a(KeysArt::defaultUpper(), KeysArt::defaultDark());
        KeysArt b({}, KeysArt::defaultDark());
        a.show();
        b.show();
        EXPECT_TRUE(ticker.running());
        a.hide();
        EXPECT_TRUE(ticker.running());
        b.hide();
        EXPECT_FALSE(ticker.running());
        b.show();
        EXPECT_TRUE(ticker.running());
    } // destroyed while shown
    waitFor([&] { return !ticker.running(); }, 500);
    EXPECT_FALSE(ticker.running());
}

TEST(TourKit, ShakeReturnsTheWidgetToItsPlace)
{
    QWidget parent;
    auto *field = new QWidget(&parent);
    field->setGeometry(20, 10, 100, 30);
    parent.show();
    shake(field);
    shake(field); // again before the first ends: still comes home
    bool moved = false;
    waitFor([&] {
        moved = moved || field->x() != 20;
        return false;
    }, 150);
    EXPECT_TRUE(moved);
    EXPECT_TRUE(waitFor([&] { return field->pos() == QPoint(20, 10) && !field->property("tourShakeRest").isValid(); }, 2000));
}
