// The switch, the answer pill and the working ring shared by the team, account and onboarding
// screens: sizes, what a click does, what is drawn, and when the ring runs.
#include "model/Clock.h"
#include "ui/parts/TeamControls.h"
#include "ui/parts/Tints.h"
#include "ui/theme/Theme.h"
#include "support/Wait.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

using namespace varno;

using namespace Qt::Literals::StringLiterals;
using parts::PulseRing;
using parts::TeamPill;
using parts::TeamSwitch;

namespace {

// Held as a local declared ahead of the widgets, so the variable is set before they are built and
// cleared after they are gone. The destructor unsets it rather than restoring an earlier value.
struct MotionOn {
    MotionOn() { qputenv("VARNO_REDUCE_MOTION", "0"); }
    ~MotionOn() { qunsetenv("VARNO_REDUCE_MOTION"); }
};

// Alpha is held tighter than the colour channels because grab() stores premultiplied 8-bit pixels:
// at alpha 0.16 (about 41 of 255) one stored step is worth 1/41, roughly 0.024, once the colour is
// divided back out.
void expectColour(const QColor &got, const QColor &want)
{
    EXPECT_NEAR(got.alphaF(), want.alphaF(), 0.01);
    EXPECT_NEAR(got.redF(), want.redF(), 0.03);
    EXPECT_NEAR(got.greenF(), want.greenF(), 0.03);
    EXPECT_NEAR(got.blueF(), want.blueF(), 0.03);
}

QImage grab(QWidget &w)
{
    QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground leaves unpainted pixels transparent, so the alpha
    // read from the image is what the widget itself drew. It also works on a widget that was never
    // shown.
    w.render(&img, {}, {}, QWidget::DrawChildren);
    return img;
}

TEST(TeamSwitch, TrackAndKnobFollowTheWidth)
{
    struct Case {
        qreal width;
        int track, knob;
    };
    // The track is the knob plus an inset of 2 on both sides (16 + 4 = 20). Width 36 has the same
    // 18 high track as width 30, so height does not grow in step with width.
    for (const Case c : {Case{34, 20, 16}, Case{30, 18, 14}, Case{36, 18, 14}}) {
        SCOPED_TRACE(c.width);
        TeamSwitch off(false, c.width, {});
        TeamSwitch on(true, c.width, {});
        EXPECT_EQ(off.size(), QSize(int(c.width), c.track));
        EXPECT_EQ(off.knobRect(), QRectF(2, 2, c.knob, c.knob)); // left end, inset 2
        EXPECT_EQ(on.knobRect(), QRectF(c.width - 2 - c.knob, 2, c.knob, c.knob));
    }
}

TEST(TeamSwitch, AClickOnlyReportsAndTheOwnerSetsTheState)
{
    int clicks = 0;
    // The callback counts and never calls setOn, so a changed state after the click could come
    // only from the switch itself.
    TeamSwitch sw(false, 34, [&] { ++clicks; });
    sw.show();
    QTest::mouseClick(&sw, Qt::LeftButton, {}, sw.rect().center());
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(sw.on());
    EXPECT_FALSE(sw.isChecked()); // accessibility reads the state the owner set, not a self-flip
    sw.setOn(true);
    EXPECT_TRUE(sw.isChecked());
    EXPECT_EQ(sw.accessibleDescription(), u"켜짐"_s);
}

TEST(TeamSwitch, TheKnobMovesWhileShownAndJumpsWhileHidden)
{
    MotionOn motion;
    TeamSwitch hidden(false, 34, {});
    hidden.setOn(true);
    EXPECT_EQ(hidden.knobRect().x(), 16); // no motion nobody sees

    TeamSwitch sw(false, 34, {});
    sw.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sw));
    sw.setOn(true);
    // Read before the event loop runs again: the knob must not have jumped to its end, 34 - 2 - 16
    // = 16.
    EXPECT_LT(sw.knobRect().x(), 16);
    EXPECT_TRUE(waitFor([&] { return sw.knobRect().x() > 2; }, 1000)); // on its way
    EXPECT_TRUE(waitFor([&] { return sw.knobRect().x() == 16; }, 1000));

    // On: the accent track; off: ink at 14 %.
    const QImage on = grab(sw);
    // The knob now covers x 16 to 32, so x = 6 is bare track at mid-height. rgb() drops alpha, so
    // this compares colour only.
    EXPECT_EQ(on.pixelColor(6, 10).rgb(), T::accent().rgb());
    sw.setOn(false);
    EXPECT_TRUE(waitFor([&] { return sw.knobRect().x() == 2; }, 1000));
    // Back at the left the knob covers x 2 to 18, which leaves x = 28 as bare track.
    const QColor off = grab(sw).pixelColor(28, 10);
    EXPECT_NEAR(off.alphaF(), 0.14, 0.01);
}

TEST(TeamPill, PaddingWidthAndHeight)
{
    const QFontMetricsF fm(Font::sans(13, QFont::Medium));
    struct Case {
        qreal height, pad;
    };
    // Padding steps from 14 to 16 just above height 30, and a fractional height rounds up: 30.5
    // gives a 31 high pill.
    for (const Case c : {Case{30, 14}, Case{30.5, 16}, Case{26, 14}, Case{36, 16}}) {
        SCOPED_TRACE(c.height);
        TeamPill pill(u"시작"_s, true, c.height, {});
        EXPECT_EQ(TeamPill::horizontalPadding(c.height), c.pad);
        EXPECT_EQ(pill.width(), int(std::ceil(fm.horizontalAdvance(u"시작"_s) + 2 * c.pad)));
        EXPECT_EQ(pill.height(), int(std::ceil(c.height)));
    }
}

TEST(TeamPill, ADisabledPillIgnoresClicksAndLooksFaint)
{
    int clicks = 0;
    TeamPill pill(u"만들기"_s, false, 30, [&] { ++clicks; });
    pill.show();
    QTest::mouseClick(&pill, Qt::LeftButton, {}, pill.rect().center());
    EXPECT_EQ(clicks, 0);
    // Sampled near the top edge at mid-width to read the pill's fill, not the letters of its
    // title.
    const QColor faint = grab(pill).pixelColor(pill.width() / 2, 3);
    EXPECT_NEAR(faint.alphaF(), 0.08, 0.01);

    pill.setEnabled(true);
    QTest::mouseClick(&pill, Qt::LeftButton, {}, pill.rect().center());
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(grab(pill).pixelColor(pill.width() / 2, 3).rgb(), T::ink().rgb());

    pill.setTitle(u"아주 긴 제목으로 바뀜"_s);
    EXPECT_GT(pill.width(), 100); // the width follows the title
}

TEST(PulseRing, PhaseComesFromTheWallClock)
{
    struct Case {
        qint64 ms;
        qreal seconds, phase;
    };
    // The phase is the remainder of the time over the period: 2600 * 1000 + 650 is a thousand
    // whole pulses plus 650 / 2600 = 0.25. A time before the epoch wraps forward (-650 gives 0.75,
    // not -0.25), and a period of zero gives 0.
    for (const Case c : {Case{0, 2.6, 0}, Case{1300, 2.6, 0.5}, Case{2600, 2.6, 0}, Case{2600 * 1000 + 650, 2.6, 0.25},
                         Case{-650, 2.6, 0.75}, Case{500, 0, 0}}) {
        SCOPED_TRACE(c.ms);
        EXPECT_NEAR(PulseRing::phaseAt(c.ms, c.seconds), c.phase, 1e-9);
    }
}

// A host that paints its ring around a 20 × 20 piece in its middle, as an avatar row does.
struct Host : QWidget {
    PulseRing *ring = new PulseRing(this);
    QRectF piece{20, 20, 20, 20};
    Host() { resize(60, 60); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        ring->paint(p, piece);
    }
};

TEST(PulseRing, DrawsNothingWhenOffAndTheRightColourWhenOn)
{
    FakeClock clock;
    // The ring reads its time through this clock, so the steps below choose exact phases instead
    // of waiting.
    ScopedClock scoped(clock);
    MotionOn motion;
    Host h;
    EXPECT_EQ(grab(h), [] {
        QImage empty(60, 60, QImage::Format_ARGB32_Premultiplied);
        empty.fill(Qt::transparent);
        return empty;
    }());

    struct Case {
        bool soft;
        QColor colour;
    };
    for (const Case c : {Case{false, parts::accentWash(0.26)}, Case{true, parts::inkAt(0.16)}}) {
        SCOPED_TRACE(c.soft);
        h.ring->set(true, c.soft, 2.6);
        // Setting an absolute time also undoes the 1300 ms that the previous case advanced.
        clock.set(QDateTime::fromMSecsSinceEpoch(2600 * 100)); // the start of a pulse: the piece's own size
        QImage img = grab(h);
        expectColour(img.pixelColor(30, 30), c.colour);
        // The piece spans y 20 to 40, so y = 17 lies 3 above its top edge.
        EXPECT_EQ(img.pixelColor(30, 17).alpha(), 0); // nothing outside the piece yet
        // Half way it has grown past the piece and faded.
        clock.advanceMSecs(1300);
        img = grab(h);
        EXPECT_GT(img.pixelColor(30, 17).alpha(), 0);
        EXPECT_LT(img.pixelColor(30, 30).alphaF(), c.colour.alphaF() / 2);
        EXPECT_EQ(img.pixelColor(30, 30 - 16).alpha(), 0); // never past 1.55 × (15.5 from the centre)
    }
}

TEST(PulseRing, RunsOnlyWhileOnAndShown)
{
    MotionOn motion;
    QWidget window;
    auto *h = new Host;
    // The window now owns the host and deletes it; showing or hiding the window shows or hides the
    // host with it.
    h->setParent(&window);
    h->ring->set(true, false, 2.6);
    EXPECT_FALSE(h->ring->running()); // not shown yet
    window.show();
    // No events are processed between these calls and checks, so the ring has to start and stop
    // within show() and hide() themselves.
    EXPECT_TRUE(h->ring->running());
    window.hide();
    EXPECT_FALSE(h->ring->running());
    window.show();
    EXPECT_TRUE(h->ring->running());
    h->ring->set(false, false, 2.6);
    EXPECT_FALSE(h->ring->running());
    h->ring->set(true, true, 2.6);
    // The ring is on and its window is shown here, which leaves the pinned phase as the one reason
    // for it to stop.
    h->ring->pinPhase(0.3); // a still frame drives no timer
    EXPECT_FALSE(h->ring->running());
}

} // namespace
