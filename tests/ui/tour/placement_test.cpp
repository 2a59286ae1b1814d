#include "ui/tour/TourPlacement.h"

#include <QLineF>

#include <string>

#include <gtest/gtest.h>

using namespace varno::tour::tourplace;

namespace {
// A 1440 × 900 primary screen with a 25-high menu bar; Qt coordinates.
const QRectF kFrame(0, 0, 1440, 900);
const QRectF kVisible(0, 25, 1440, 875);
constexpr double kFlip = 900;
} // namespace

TEST(TourPlacement, NearestTakesHalvesAwayFromZero)
{
    EXPECT_EQ(nearest(640.5), 641);
    EXPECT_EQ(nearest(-940.5), -941);
    EXPECT_EQ(nearest(2.4), 2);
}

TEST(TourPlacement, Origins)
{
    struct Case {
        const char *name;
        QPointF got;
        QPointF want;
    };
    const QRectF item(1300, 0, 40, 25);
    const Case cases[] = {
        // Fallback item at (right − 220, top), 60 × 22: centre 30 left of its middle.
        {"under the fallback item", underItem(300, std::nullopt, kVisible, kFlip), {1070, 42}},
        {"under a real item", underItem(300, item, kVisible, kFlip), {1128, 42}},
        {"under an item on a narrow screen", underItem(300, item, QRectF(0, 25, 200, 875), kFlip), {-112, 42}},
        // 0.268 of 875 is 234.5 below the top: the upward rule rounds 640.5 to 641, which is 259
        // in Qt's coordinates, not the 260 a downward rounding would give.
        {"centred on the screen", centered(440, 0.268, std::nullopt, kVisible, kFlip), {500, 259}},
        {"centred on a short window: at least 60 down", centered(440, 0.1, QRectF(100, 100, 800, 500), kVisible, kFlip),
         {280, 160}},
        {"centred on a tall window", centered(440, 0.2, QRectF(100, 100, 800, 700), kVisible, kFlip), {280, 240}},
        {"centred on a screen left of the primary",
         centered(441, 0, std::nullopt, QRectF(-1440, 0, 1440, 900), kFlip), {-941, 0}},
        {"team-mate screen", mateOrigin(std::nullopt, kVisible, kFlip), {980, 31}},
        {"team-mate screen on a narrow screen", mateOrigin(std::nullopt, QRectF(0, 25, 300, 875), kFlip), {-26, 31}},
        {"beside the team-mate screen", besideMate(std::nullopt, kVisible, kFlip), {624, 58}},
        {"beside it, kept off the left edge", besideMate(std::nullopt, QRectF(0, 25, 600, 875), kFlip), {12, 58}},
        {"join toast", toastOrigin(kVisible, kFlip), {1128, 34}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(TourPlacement, FramesAndScreens)
{
    EXPECT_EQ(panelFrame({1070, 42}, {492, 300}), QRectF(974, -54, 492, 300));
    EXPECT_EQ(dimRect({kFrame, QRectF(0, 25, 1440, 800)}), QRectF(0, 25, 1440, 875));

    const QList<Screen> screens{{kFrame, kVisible}, {QRectF(1440, 0, 1920, 1080), QRectF(1440, 30, 1920, 1050)}};
    EXPECT_EQ(screenFor(screens, 0, QRectF(2000, 0, 40, 25)), 1);
    EXPECT_EQ(screenFor(screens, 0, std::nullopt), 0);
    EXPECT_EQ(screenFor(screens, 1, QRectF(-5000, 0, 10, 10)), 1);
    EXPECT_EQ(screenFor({}, 0, std::nullopt), -1);
}

// A card the rules put over a control of the window goes to the nearest place clear of every
// control, beside the window when there is room there; a card over nothing stays put.
// A card's window keeps its shadow room only inside the area the desktop leaves free: a card
// under GNOME's top bar (32 px) at the screen's top right asked for a window at y = -47, which
// the desktop drew at 0, so the card was not where the app reported it.
TEST(TourPlacement, ACardsWindowStaysInsideTheFreeArea)
{
    const QRect free(0, 32, 1440, 868); // below the top bar
    const struct {
        const char *name;
        QRect card;
        QRect bounds;
        QRect window;
    } cases[] = {
        {"room on every side", QRect(400, 300, 320, 200), free, QRect(304, 204, 512, 392)},
        {"under the top bar", QRect(1110, 49, 300, 120), free, QRect(1014, 32, 426, 233)},
        {"in the top-right corner", QRect(1340, 40, 100, 50), free, QRect(1244, 32, 196, 154)},
        {"at the bottom-left corner", QRect(0, 800, 200, 100), free, QRect(0, 704, 296, 196)},
        {"a card reaching past the area is never cut", QRect(-20, 10, 100, 50), free, QRect(-20, 10, 196, 146)},
        {"no area known", QRect(1110, 49, 300, 120), QRect(), QRect(1014, -47, 492, 312)},
        {"no margin without a compositor", QRect(1110, 49, 300, 120), free, QRect(1110, 49, 300, 120)},
    };
    for (const auto &c : cases) {
        const int margin = QByteArray(c.name).startsWith("no margin") ? 0 : 96;
        const QRect w = cardWindow(c.card, margin, c.bounds);
        EXPECT_EQ(w, c.window) << c.name;
        EXPECT_TRUE(w.contains(c.card)) << c.name;
        if (!c.bounds.isEmpty() && c.bounds.contains(c.card)) {
            EXPECT_TRUE(c.bounds.contains(w)) << c.name;
        }
    }
}

TEST(TourPlacement, ACardStandsClearOfTheWindowsControls)
{
    const QRectF bounds = kVisible.adjusted(12, 12, -12, -12);
    const QRectF card(510, 300, 420, 200);
    const QRectF logout(600, 320, 60, 20);        // under the card's top-left part
    const QRectF linkBox(300, 520, 700, 34);      // just below it
    const QRectF sidebar(0, 25, 220, 875);        // a column of rows at the left
    struct Case {
        const char *name;
        std::vector<QRectF> avoid;
        QRectF bounds;
    } cases[] = {
        {"nothing under it", {sidebar}, bounds},
        {"over 로그아웃", {logout, linkBox, sidebar}, bounds},
        {"a narrow screen", {logout, linkBox}, QRectF(400, 37, 620, 851)},
        {"room nowhere", {QRectF(0, 0, 1440, 900)}, bounds},
    };
    for (const Case &c : cases) {
        const QPointF at = clearOf(card, c.avoid, c.bounds);
        const QRectF placed(at, card.size());
        bool clear = true;
        for (const QRectF &a : c.avoid)
            clear = clear && !placed.adjusted(-8, -8, 8, 8).intersects(a);
        if (std::string(c.name) == "room nowhere") {
            EXPECT_EQ(at, card.topLeft()) << c.name; // left as placed
            continue;
        }
        EXPECT_TRUE(clear) << c.name << " at " << at.x() << "," << at.y();
        EXPECT_TRUE(c.bounds.contains(placed)) << c.name;
        if (std::string(c.name) == "nothing under it") {
            EXPECT_EQ(at, card.topLeft());
        }
    }
    // The nearest such place: clear of 로그아웃 by moving just past it, not across the screen.
    const QPointF moved = clearOf(card, {logout}, bounds);
    EXPECT_LE(QLineF(moved, card.topLeft()).length(), logout.bottom() + 8 - card.top() + 0.5);
}
