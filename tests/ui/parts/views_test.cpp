// The small views offscreen: glyph geometry, hover flags, hit shapes, click counts, the accent
// washes, the hug rule of the horizontal scroll and the toast.
#include "store/Store.h"
#include "ui/parts/ChromeButtons.h"
#include "ui/parts/Glyphs.h"
#include "ui/parts/HoverOpacity.h"
#include "ui/parts/HugHScroll.h"
#include "ui/parts/MenuLines.h"
#include "ui/parts/Pills.h"
#include "ui/parts/PopoverChrome.h"
#include "ui/parts/SegChip.h"
#include "ui/parts/TextLabels.h"
#include "ui/parts/Tints.h"
#include "ui/parts/Toast.h"
#include "ui/parts/Type.h"
#include "ui/theme/Theme.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>
#include <QTest>
#include <gtest/gtest.h>

#include "ui/support.h"

using namespace varno;

namespace {

using namespace varno::parts;
using namespace Qt::Literals::StringLiterals;

// Restores the default accent after a test that changes it.
struct AccentGuard {
    // Runs when the guard leaves scope, so a test that returns early from a failed ASSERT also
    // puts the accent back. The accent is shared by the whole process, and later tests would
    // otherwise paint and compare with the colour set here.
    ~AccentGuard() { T::setAccent(u"#A2581F"); }
};

// Sends the enter event by hand, as offscreen there is no real pointer to cross the edge, then a
// move to the same spot. The point is in the widget's own coordinates and is mapped for the window
// and the screen. Its place matters: some of these views take hover in only part of their
// rectangle.
void hover(QWidget *w, QPoint at)
{
    QEnterEvent enter(at, w->mapTo(w->window(), at), w->mapToGlobal(at));
    QApplication::sendEvent(w, &enter);
    QTest::mouseMove(w, at);
}

// The counterpart of hover(). A leave event carries no position, so the widget has to drop its
// hover whatever point it was last given.
void unhover(QWidget *w)
{
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
}

// Compares each channel on its own, with the tolerance included, and ignores alpha. A pixel that
// is half transparent can therefore still count as near.
bool near(const QColor &a, const QColor &b, int tol = 6)
{
    return qAbs(a.red() - b.red()) <= tol && qAbs(a.green() - b.green()) <= tol && qAbs(a.blue() - b.blue()) <= tol;
}

TEST(Glyphs, DesignBoxesScaleWithTheFrame)
{
    // At design size the tick's outline is the path widened by half the line.
    const QRectF b = glyph::doneOutline(QRectF(0, 0, 11, 9), 1.4).boundingRect();
    // The path runs from x = 1 to x = 10 in a box 11 wide. Half of the 1.4 line is added on both
    // sides, which gives 0.3 and 10.7.
    EXPECT_NEAR(b.left(), 1 - 0.7, 0.05);
    EXPECT_NEAR(b.right(), 10 + 0.7, 0.05);
    // Twice the size keeps a 1.4 stroke across: the ends reach 0.7 beyond the scaled path.
    const QRectF big = glyph::doneOutline(QRectF(0, 0, 22, 18), 1.4).boundingRect();
    EXPECT_NEAR(big.left(), 2 - 0.7, 0.05);
    EXPECT_NEAR(big.right(), 20 + 0.7, 0.05);
    // The import tick at 8 × 6: 8/9 across, 6/7 down, the stroke stretched by the same ratio.
    const QRectF check = glyph::checkOutline(QRectF(0, 0, 8, 6), 1.8).boundingRect();
    // The design box is 9 × 7 with the path from x = 1 to x = 8. At 8 wide those become 0.89 and
    // 7.11, and half of the 1.8 stroke moves them to about -0.01 and 8.01, so the outline just
    // fills the frame.
    EXPECT_NEAR(check.left(), 8.0 / 9 - 0.9, 0.05);
    EXPECT_NEAR(check.right(), 64.0 / 9 + 0.9, 0.05);
    // Across, the stroke keeps its 1.8, which is 1.8 × 9 / 8 = 2.025 in design units. Half of
    // that, scaled down by 6 / 7, is about 0.87. The top of the path at 1.2 × 6 / 7 = 1.03
    // therefore ends near 0.16.
    const qreal halfDown = 1.8 * 9 / 8 / 2 * 6 / 7;
    EXPECT_NEAR(check.top(), 1.2 * 6 / 7 - halfDown, 0.08);
    EXPECT_TRUE(glyph::checkOutline(QRectF(0, 0, 0, 6), 1.8).isEmpty()) << "no frame, nothing drawn";

    const QRectF play = glyph::play().boundingRect();
    EXPECT_GE(play.left(), 0.9);
    EXPECT_LE(play.right(), 8.3);
    EXPECT_GE(play.top(), 0.4);
    EXPECT_LE(play.bottom(), 9.6);
    // The cloud's units follow the frame: narrower frame, same cloud narrowed.
    const QRectF wide = glyph::cloud(QRectF(0, 0, 15, 10)).boundingRect();
    const QRectF narrow = glyph::cloud(QRectF(0, 0, 14, 10)).boundingRect();
    EXPECT_NEAR(narrow.width(), wide.width() * 14 / 15, 0.01);
    EXPECT_NEAR(narrow.height(), wide.height(), 0.01);
    EXPECT_NEAR(wide.bottom(), 9, 0.01);
}

TEST(Pills, SizesAndGlyphSlots)
{
    PillDone withGlyph(u"끝냈어요"_s, true, {});
    PillDone bare(u"끝냈어요"_s, false, {});
    // The glyph slot is 12 wide and the gap behind it 7, so dropping the glyph has to free all 19.
    EXPECT_EQ(withGlyph.sizeHint().height(), 34);
    // No glyph: the label alone, without the gap before it.
    EXPECT_EQ(withGlyph.sizeHint().width() - bare.sizeHint().width(), 12 + 7);
    PillStart play(u"시작"_s, true, false, {});
    PillStart check(u"시작"_s, false, false, {});
    // Label and gap are the same in both pills and cancel out. What stays is the slot: 12 for the
    // check against 9 for the play glyph.
    EXPECT_EQ(check.sizeHint().width() - play.sizeHint().width(), 12 - 9);
    EXPECT_EQ(play.sizeHint().height(), 34);
}

TEST(Pills, HoverClickAndCapsuleHitShape)
{
    int clicks = 0;
    PillStart pill(u"이걸로 시작"_s, true, true, [&] { ++clicks; });
    pill.resize(pill.sizeHint());
    pill.show();
    // Dim pills still take clicks and hover.
    hover(&pill, pill.rect().center());
    EXPECT_TRUE(pill.hovered());
    // The wash fades over time, so the test polls for it. Hovered it has to climb past 0.169 and
    // at rest fall back under 0.111; the bounds leave a little room at both ends of the fade.
    EXPECT_TRUE(waitFor([&] { return pill.washOpacity() > 0.169; }, 2000));
    QTest::mouseClick(&pill, Qt::LeftButton, {}, pill.rect().center());
    EXPECT_EQ(clicks, 1);
    // A corner lies outside the capsule: no click there.
    QTest::mouseClick(&pill, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(clicks, 1);
    unhover(&pill);
    EXPECT_FALSE(pill.hovered());
    EXPECT_TRUE(waitFor([&] { return pill.washOpacity() < 0.111; }, 2000));
}

TEST(Pills, DimAndAccentAtPaintTime)
{
    AccentGuard guard;
    PillStart pill(u"시작"_s, true, false, {});
    pill.resize(pill.sizeHint());
    // Half way across and three quarters down, for example y = 3 * 34 / 4 = 25 in a pill 34 high.
    // The checks below read this pixel as bare wash, so a stroke of the label reaching it would
    // upset them.
    const QPoint inside(pill.width() / 2, 3 * pill.height() / 4);
    // Grabs again at each call, so both readings come from a fresh paint. Nothing tells the pill
    // about the new accent in between; it has to read the colour while painting.
    auto washAt = [&] { return pill.grab().toImage().pixelColor(inside); };
    const QColor before = washAt();
    T::setAccent(u"#1F58A2");
    const QColor after = washAt();
    EXPECT_GT(after.blue(), before.blue() + 5) << "the wash follows the new accent at the next paint";
    pill.setDim(true);
    // Over transparent ground the dim pill's wash is lighter in alpha.
    QImage img(pill.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background. With it the ground would be opaque and
    // the alpha of the wash could not be read back from the image.
    pill.render(&img, {}, {}, QWidget::DrawChildren);
    // Dimming multiplies the resting wash: 0.11 × 0.55 = 0.0605. The tolerance of 0.02 is narrow
    // enough that an undimmed 0.11 fails.
    EXPECT_NEAR(img.pixelColor(inside).alphaF(), 0.11 * 0.55, 0.02);
}

TEST(MenuLines, PickRowBackgroundRules)
{
    AccentGuard guard;
    // The rows spell out an order of precedence. The first flag gives the ink wash even on a
    // suggested row, a suggested row without it gets the accent wash even when checked, then
    // current or checked gives ink, and with no flag set the row is transparent.
    struct {
        bool h, suggested, current, check;
        QColor want;
    } cases[] = {
        {true, true, true, true, inkWash()},
        {false, true, false, true, accentWash(0.07)},
        {false, false, true, false, inkWash()},
        {false, false, false, true, inkWash()},
        {false, false, false, false, QColor(Qt::transparent)},
    };
    // rgba() compares 8 bits per channel, alpha included, so colours built in different ways match
    // when they would paint the same.
    for (const auto &c : cases)
        EXPECT_EQ(FolderPickRow::background(c.h, c.suggested, c.current, c.check).rgba(), c.want.rgba());
    T::setAccent(u"#112233");
    // The accent was changed just before, so the row has to build its wash from the current one.
    // Each hex pair is divided by 255 and the strength of 0.07 goes into alpha, not into the
    // colour.
    EXPECT_EQ(FolderPickRow::background(false, true, false, false), QColor::fromRgbF(0x11 / 255.f, 0x22 / 255.f, 0x33 / 255.f, 0.07f));
}

TEST(MenuLines, TrashOnlyForTheExactName)
{
    // The match neither folds case nor trims: "Trash" and "trash " get no trash icon, and neither
    // does an empty name.
    struct {
        QString icon;
        bool trash;
    } cases[] = {{u"trash"_s, true}, {u"plus"_s, false}, {QString(), false}, {u"Trash"_s, false}, {u"trash "_s, false}};
    for (const auto &c : cases)
        EXPECT_EQ(FolderMenuLine(u"폴더 삭제"_s, c.icon, {}).showsTrash(), c.trash) << c.icon.toStdString();
}

TEST(MenuLines, AmpersandIsACharacterNotAShortcut)
{
    // Both widgets raise the same counter, so a single check at the end covers the row and the
    // chip.
    int picks = 0;
    QWidget host;
    auto *lay = new QVBoxLayout(&host);
    auto *row = new FolderPickRow(u"R&D"_s, false, false, false, [&] { ++picks; });
    auto *chip = new SegChip(u"Q&A"_s, 2, false, [&] { ++picks; });
    lay->addWidget(row);
    lay->addWidget(chip);
    host.show();
    // Qt matches shortcuts only in the active window. Without this the Alt keys below would do
    // nothing and the test would pass for the wrong reason.
    host.activateWindow();
    QApplication::processEvents();
    EXPECT_EQ(row->labelText(), u"R&D"_s);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(row)->text(QAccessible::Name), u"R&D"_s);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(chip)->text(QAccessible::Name), u"Q&A 2"_s);
    // In a Qt button text "&" marks the next letter as a shortcut, so "R&D" would answer to Alt+D
    // and "Q&A" to Alt+A. Neither key may pick anything here.
    QTest::keyClick(&host, Qt::Key_D, Qt::AltModifier);
    QTest::keyClick(&host, Qt::Key_A, Qt::AltModifier);
    QApplication::processEvents();
    EXPECT_EQ(picks, 0);
}

TEST(MenuLines, WholeRowTakesClicksAndStays30High)
{
    int picks = 0, lines = 0;
    QWidget host;
    auto *lay = new QVBoxLayout(&host);
    // 300 characters are far wider than the 220 of the host. The rows have to give way to the
    // layout; if they asked for the full text width, the host could not stay that narrow.
    auto *row = new FolderPickRow(QString(300, QChar(u'가')), true, false, true, [&] { ++picks; });
    auto *line = new FolderMenuLine(QString(300, QChar(u'나')), u"plus"_s, [&] { ++lines; });
    lay->addWidget(row);
    lay->addWidget(line);
    host.resize(220, 100);
    host.show();
    QApplication::processEvents();
    EXPECT_EQ(row->height(), 30);
    EXPECT_EQ(line->height(), 30);
    EXPECT_LE(row->width(), 220);
    // Two pixels in from the right edge and half way down the 30. The click has to land on the row
    // itself, not only on its text.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 2, 15));
    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(line->width() - 2, 15));
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(lines, 1);
}

TEST(Buttons, PressableThroughAccessibility)
{
    int n = 0;
    IconButton button(QSizeF(24, 24), u"패널 펼치기"_s, [&] { ++n; }, SidebarIcon::painter());
    button.show();
    QAccessibleInterface *ai = QAccessible::queryAccessibleInterface(&button);
    // ASSERT rather than EXPECT, because the pointer is used right after and a null would bring
    // down the whole run.
    ASSERT_NE(ai, nullptr);
    EXPECT_EQ(ai->role(), QAccessible::Button);
    EXPECT_EQ(ai->text(QAccessible::Name), u"패널 펼치기"_s);
    ASSERT_NE(ai->actionInterface(), nullptr);
    ai->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The action may come after doAction() has returned, so the test polls for it. Waiting on and
    // checking again below catches a second one from the same press.
    EXPECT_TRUE(waitFor([&] { return n == 1; }, 2000));
    ASSERT_TRUE(testwait::pastTimers(100)); // past the press's own release
    EXPECT_EQ(n, 1) << "one press, one action";
    EXPECT_EQ(button.size(), QSize(24, 24));

    ReviewPill pill(12, {});
    // The spoken name is built from the count, so 12 has to appear at its end.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&pill)->text(QAccessible::Name), u"7일 넘은 것 12"_s);
}

TEST(Buttons, IconButtonColoursItsLabel)
{
    // The button takes the label over: the test keeps the pointer only to look at it and does not
    // delete it.
    auto *label = new SidebarIcon;
    IconButton button(QSizeF(28, 24), u"담아두기"_s, {}, label);
    button.show();
    // The button passes its state on through the label's palette: dim at rest, ink while hovered.
    // Reading the palette needs no pixels and no wait, so the change has to be immediate.
    EXPECT_EQ(label->palette().color(QPalette::WindowText), T::dim2());
    hover(&button, QPoint(1, 1)); // the corner, where the label draws nothing
    EXPECT_TRUE(button.hovered());
    EXPECT_EQ(label->palette().color(QPalette::WindowText), T::ink());
    unhover(&button);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), T::dim2());
    // Both centres are equal only in the button's own coordinates, which holds because the label
    // is its child.
    EXPECT_EQ(label->geometry().center(), button.rect().center());
}

TEST(Buttons, ReviewPillDarkensOnlyItsLabel)
{
    ReviewPill pill(12, {});
    pill.resize(pill.sizeHint());
    pill.show();
    EXPECT_EQ(pill.height(), 24);
    hover(&pill, pill.rect().center());
    EXPECT_TRUE(pill.hovered());
    // From 12 to 3 the text loses a digit. The hint has to be measured anew and come out narrower
    // than that of a fresh pill showing 12.
    pill.setCount(3);
    EXPECT_EQ(pill.count(), 3);
    EXPECT_LT(pill.sizeHint().width(), QSize(ReviewPill(12, {}).sizeHint()).width());
}

TEST(Buttons, CaptureFabRisesOnlyOverTheCircle)
{
    int n = 0;
    QWidget pane;
    pane.resize(600, 400);
    auto *fab = new CaptureFab([&] { ++n; }, &pane);
    fab->setGeometry(fab->geometryIn(pane.rect()));
    pane.show();
    // circle() is in the button's coordinates, while the distances of 22 are measured in the pane,
    // hence the shift by pos(). In a pane of 600 × 400 the circle spans 534 to 578 across and 334
    // to 378 down.
    const QRectF circle = fab->circle().translated(fab->pos());
    EXPECT_DOUBLE_EQ(circle.right(), 600 - 22);
    EXPECT_DOUBLE_EQ(circle.bottom(), 400 - 22);
    EXPECT_DOUBLE_EQ(circle.width(), 44);
    // The shadow room beside the circle takes no hover or clicks.
    hover(fab, QPoint(2, 2));
    EXPECT_FALSE(fab->hovered());
    QTest::mouseClick(fab, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(n, 0);
    hover(fab, fab->circle().center().toPoint());
    EXPECT_TRUE(fab->hovered());
    // Compared exactly: the rise has to land on 1.0 and not stop just short of it.
    EXPECT_TRUE(waitFor([&] { return fab->lift() == 1.0; }, 2000));
    QTest::mouseClick(fab, Qt::LeftButton, {}, fab->circle().center().toPoint());
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(fab->toolTip().startsWith(u"담아두기 · "_s));
    EXPECT_FALSE(fab->toolTip().contains(u"⌥"_s));
}

TEST(Buttons, HiddenButtonForgetsItsHover)
{
    SegChip chip(u"일"_s, 3, false, {});
    chip.resize(chip.sizeHint());
    chip.show();
    hover(&chip, QPoint(3, 3));
    EXPECT_TRUE(chip.hovered());
    // No leave event is sent here, so the chip has to clear the flag itself when it is hidden.
    // Otherwise it would come back looking hovered with the pointer elsewhere.
    chip.hide();
    EXPECT_FALSE(chip.hovered());
}

TEST(SegChips, LookFollowsSelectionAndHover)
{
    int n = 0;
    SegChip chip(u"회사\n일"_s, 4, false, [&] { ++n; });
    EXPECT_EQ(chip.name(), u"회사 일"_s) << "names are shown on one line";
    chip.resize(chip.sizeHint());
    chip.show();
    EXPECT_EQ(chip.labelColor(), T::dim1());
    hover(&chip, QPoint(4, 4));
    // Hover fades the label colour, so both directions are polled. Selecting the chip below is
    // checked without a wait and has to show ink at once.
    EXPECT_TRUE(waitFor([&] { return chip.labelColor() == T::ink(); }, 2000));
    unhover(&chip);
    EXPECT_TRUE(waitFor([&] { return chip.labelColor() == T::dim1(); }, 2000));
    const int narrow = chip.sizeHint().width();
    chip.setOn(true);
    EXPECT_EQ(chip.labelColor(), T::ink());
    EXPECT_GE(chip.sizeHint().width(), narrow) << "semibold is not narrower";
    // The room below the chip is not part of it.
    QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(4, chip.height() - 1));
    QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(4, 12));
    // One check for two clicks: the one on the last pixel row must not count and the one at y = 12
    // must. If the room below took clicks, this would be 2.
    EXPECT_EQ(n, 1);

    // The caller decides the selection; a click does not flip it, accessibility reads it.
    EXPECT_TRUE(chip.on());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(&chip)->state().checked);
    chip.setOn(false);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(&chip)->state().checked);

    DotsH dots(false, {}, u"폴더 정리"_s);
    EXPECT_EQ(dots.dotColor(), T::dim2());
    dots.setActive(true);
    EXPECT_EQ(dots.dotColor(), T::ink());
    EXPECT_EQ(dots.toolTip(), u"폴더 정리"_s);
}

TEST(HoverOpacityTest, FadesWhileHovered)
{
    QLabel label(u"팀 카드"_s);
    HoverOpacity *h = HoverOpacity::attach(&label);
    label.show();
    EXPECT_EQ(h->opacity(), 1.0);
    hover(&label, QPoint(1, 1));
    EXPECT_TRUE(h->hovered());
    // Fetched only now because the effect exists just while the label is hovered; after the leave
    // event the label has none again.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(label.graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.7);
    EXPECT_DOUBLE_EQ(h->opacity(), 0.7);
    unhover(&label);
    EXPECT_EQ(label.graphicsEffect(), nullptr);
    EXPECT_EQ(h->opacity(), 1.0);
    // Another's effect (a fade in progress) is left alone.
    auto *fade = new QGraphicsOpacityEffect(&label);
    label.setGraphicsEffect(fade);
    hover(&label, QPoint(1, 1));
    // A QWidget owns its effect and deletes the old one when another is set. Replacing the fade on
    // hover would end it half way and leave its creator with a dangling pointer.
    EXPECT_EQ(label.graphicsEffect(), fade);
    unhover(&label);
    EXPECT_EQ(label.graphicsEffect(), fade);
}

// A content whose natural width the test sets.
class Block : public QWidget
{
public:
    explicit Block(int w) : m_w(w) {}
    void setNatural(int w)
    {
        m_w = w;
        // Tells the layouts above that the size hint has changed. Without it the new width would
        // go unnoticed and the waits in the tests would time out.
        updateGeometry();
    }
    QSize sizeHint() const override { return QSize(m_w, 28); }

private:
    int m_w;
};

// A row of the scroll, a gap of 10 and a fixed widget 30 wide. The pointers are only for looking:
// adding the widgets to the layout makes them children of the host, which frees them when the row
// goes.
struct HugRow {
    QWidget host;
    Block *content;
    HugHScroll *scroll;
    QWidget *after;
    // With the trailing stretch the spare width goes there and the scroll can stay at its
    // content's width. Without it the scroll is the one that can take up the spare width.
    HugRow(int contentWidth, int hostWidth, bool trailingStretch = true)
    {
        auto *lay = new QHBoxLayout(&host);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(10);
        content = new Block(contentWidth);
        scroll = new HugHScroll(content);
        after = new QWidget;
        after->setFixedSize(30, 20);
        lay->addWidget(scroll);
        lay->addWidget(after);
        if (trailingStretch)
            lay->addStretch(1);
        host.resize(hostWidth, 40);
        host.show();
        // Lets the pending layout work run, so that the tests can read final positions straight
        // after the constructor.
        QApplication::processEvents();
    }
};

TEST(HugHScrollTest, HugsANarrowContentAndScrollsAWideOne)
{
    HugRow narrow(120, 500);
    EXPECT_EQ(narrow.scroll->width(), 120);
    EXPECT_EQ(narrow.after->x(), 130) << "the next view follows right behind";
    EXPECT_EQ(narrow.scroll->height(), 28);

    HugRow wide(2000, 500);
    // Of the 500, the gap takes 10 and the fixed widget 30, which leaves 460 for the scroll while
    // the content keeps its 2000.
    EXPECT_EQ(wide.scroll->width(), 500 - 10 - 30);
    EXPECT_EQ(wide.content->width(), 2000) << "laid out at its natural width";
    // The bar is not shown but still keeps the range and the position, so the checks below read
    // the scrolling from it.
    EXPECT_FALSE(wide.scroll->horizontalScrollBar()->isVisible());
    EXPECT_GT(wide.scroll->horizontalScrollBar()->maximum(), 0);
    // A plain wheel scrolls sideways.
    QWheelEvent wheel(QPointF(10, 10), wide.scroll->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Sent to the viewport, which is where a scroll area receives its wheel events. The event has
    // a vertical step of -120 and no horizontal part, so any sideways movement comes from the
    // scroll turning it round.
    QApplication::sendEvent(wide.scroll->viewport(), &wheel);
    EXPECT_GT(wide.scroll->horizontalScrollBar()->value(), 0);
}

TEST(HugHScrollTest, FollowsTheContentAsItGrowsAndShrinks)
{
    HugRow row(120, 500);
    QSignalSpy spy(row.scroll, &HugHScroll::contentWidthChanged);
    row.content->setNatural(200);
    // The new hint travels through posted layout events, so the width changes only once the event
    // loop has run.
    EXPECT_TRUE(waitFor([&] { return row.scroll->width() == 200; }, 2000));
    row.content->setNatural(80);
    EXPECT_TRUE(waitFor([&] { return row.scroll->width() == 80; }, 2000));
    // Counts the signals so far instead of expecting a fixed number, so the check holds however
    // many the two real changes gave.
    const int announced = int(spy.count());
    row.content->setNatural(80);
    QApplication::processEvents();
    EXPECT_EQ(spy.count(), announced) << "an unchanged width causes no new layout";
    // Nothing to measure: the scroll takes the width it is offered.
    HugRow empty(0, 500, false);
    EXPECT_EQ(empty.scroll->contentWidth(), 0);
    EXPECT_EQ(empty.scroll->width(), 500 - 10 - 30);
    empty.content->setNatural(90);
    // Once there is a width to hug, the scroll shrinks to it even in a row without a trailing
    // stretch.
    EXPECT_TRUE(waitFor([&] { return empty.scroll->width() == 90; }, 2000));
}

TEST(ToastTest, ShowsSlidesAndLeaves)
{
    QWidget window;
    window.resize(800, 600);
    ToastView toast(&window);
    // Shown before the first message: a child of a hidden window is never visible, so the checks
    // of isVisible() below would say nothing.
    window.show();
    toast.setMessage(QString());
    EXPECT_FALSE(toast.isVisible()) << "an empty toast draws no empty box";
    toast.setMessage(u"‘회사’를 삭제했습니다."_s);
    EXPECT_TRUE(toast.isVisible());
    EXPECT_FALSE(toast.testAttribute(Qt::WA_TransparentForMouseEvents))
        << "a band that came up away from the pointer takes the click aimed at it";
    EXPECT_EQ(toast.accessibleName(), u"‘회사’를 삭제했습니다."_s);
    const QSize one = toast.size();
    // A newer message replaces the text, also in the middle of the slide.
    toast.setMessage(u"‘회사’를 삭제하고 3장을 모아둔 일로 옮겼습니다."_s);
    EXPECT_GT(toast.width(), one.width());
    // Resized while the toast is still sliding. It has to settle by the new width of 1000, not by
    // the 800 it started with.
    window.resize(1000, 600);
    EXPECT_TRUE(waitFor([&] { return toast.graphicsEffect() == nullptr; }, 2000)) << "the fade ends";
    QApplication::processEvents();
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the edge itself.
    EXPECT_EQ(toast.geometry().bottom() + 1, 600 - ToastView::lift);
    // A tolerance of 1 because the centre of an even width is rounded to a whole pixel.
    EXPECT_NEAR(toast.geometry().center().x(), window.rect().center().x(), 1);
    window.resize(900, 600);
    QApplication::processEvents();
    EXPECT_NEAR(toast.geometry().center().x(), window.rect().center().x(), 1) << "follows the window at rest";
    toast.setMessage(QString());
    // showing() turns false as soon as the message is emptied, while isVisible() stays true until
    // the band has left. Code that asks whether a message is up needs the first.
    EXPECT_FALSE(toast.showing());
    EXPECT_TRUE(waitFor([&] { return !toast.isVisible(); }, 2000));
    // Band colour and padding.
    toast.setMessage(u"x"_s);
    EXPECT_TRUE(waitFor([&] { return toast.graphicsEffect() == nullptr; }, 2000));
    const QImage img = toast.grab().toImage();
    EXPECT_TRUE(near(img.pixelColor(2, 2), QColor(0x10, 0x0F, 0x0C), 30));
    EXPECT_GE(toast.height(), 24);
}

TEST(ToastTest, FollowsTheStore)
{
    // Declared first and so destroyed last: the toast goes before the store it is bound to, and
    // the store before the folder it was given.
    QTemporaryDir dir;
    StoreOptions options;
    options.folder = dir.path();
    Store store(options);
    QWidget window;
    window.resize(600, 400);
    ToastView toast(&window);
    window.show();
    store.showToast(u"먼저"_s, 5);
    toast.bind(&store);
    EXPECT_TRUE(toast.showing()) << "a toast already up when the view binds is shown";
    // The new message brings its own time. The wait below is long enough for 0.3 but not for the 5
    // of the first message, so the first time must no longer count.
    store.showToast(u"‘집’을 삭제했습니다."_s, 0.3);
    EXPECT_EQ(toast.message(), u"‘집’을 삭제했습니다."_s);
    // The store empties it after its time; the band leaves.
    EXPECT_TRUE(waitFor([&] { return !toast.showing(); }, 3000));
    EXPECT_TRUE(waitFor([&] { return !toast.isVisible(); }, 2000));
}

TEST(PopoverChromeTest, CardInsideTheShadowRoom)
{
    PopoverFrame frame(9);
    auto *inner = new QWidget;
    inner->setFixedSize(220, 60);
    frame.cardLayout()->addWidget(inner);
    frame.resize(frame.sizeHint());
    frame.show();
    QApplication::processEvents();
    EXPECT_EQ(frame.cardRect().size(), QSize(220, 60));
    // The inner widget fills the card exactly, so the card's layout may add no margins of its own.
    EXPECT_EQ(inner->geometry(), frame.cardRect());
    const QMargins m = popoverShadowMargins();
    EXPECT_GT(m.bottom(), m.top()) << "the shadow falls downwards";
    // geometryForCard() puts the shadow room around a card. Taking the margins off again has to
    // give the same card back, whatever their sizes are.
    EXPECT_EQ(frame.geometryForCard(QRect(10, 20, 220, 60)).marginsRemoved(m), QRect(10, 20, 220, 60));
    QImage img(frame.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // Without DrawChildren the inner widget is left out, so the colours read below are those of
    // the frame itself.
    frame.render(&img, {}, {}, QWidget::DrawWindowBackground);
    const QPoint inCard = frame.cardRect().topLeft() + QPoint(30, 30);
    EXPECT_TRUE(near(img.pixelColor(inCard), T::window(), 3));
    EXPECT_GT(img.pixelColor(frame.cardRect().center().x(), frame.cardRect().bottom() + 10).alpha(), 0) << "shadow below";
}

TEST(TypeTest, MonospacedFaces)
{
    const QFont mono = monoFont(10);
    EXPECT_TRUE(QFontInfo(mono).fixedPitch());
    const QFont micro = microFont(10);
    EXPECT_NEAR(micro.letterSpacing(), 1.4, 0.02);
    // Absolute spacing means that the 1.4 is in pixels; read as a percentage it would squeeze the
    // letters together.
    EXPECT_EQ(micro.letterSpacingType(), QFont::AbsoluteSpacing);
    QLabel label;
    microLabel(&label, T::dim1(), 10);
    // Plain text keeps Qt from guessing: a label that looks like markup is shown as written.
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), T::dim1());
    // Each line break character becomes one space, so "\r\n" leaves two. The length of the text
    // does not change.
    EXPECT_EQ(flatLine(u"a\nb\r\nc"_s), u"a b  c"_s);
}

// Every look of the shared one-line label shows record text the same way: one line, bidi
// overrides dropped, cut at a whole grapheme; only where it sits and what it asks for differ.
TEST(TextLabelsTest, OneLineLooksShowRecordTextAlike)
{
    LineLook text;
    text.place = LineLook::Place::TextCentre;
    text.trailing = 0;
    LineLook box;
    box.place = LineLook::Place::LineBox;
    box.box = cssLine(11);
    box.natural = naturalLine(11);
    box.trailing = 0;
    const QFont font = Font::sans(11);
    // Holds the hard cases at once: a right-to-left override in front, a line break, and four
    // letters that are each an "e" with a separate combining accent.
    const QString record = u"\u202E팀 이름\n둘째 줄 e\u0301e\u0301e\u0301e\u0301"_s;
    for (const LineLook &look : {LineLook(), text, box}) {
        OneLine l(record, font, T::ink(), look);
        EXPECT_EQ(l.text(), u"팀 이름 둘째 줄 e\u0301e\u0301e\u0301e\u0301"_s);
        EXPECT_EQ(l.accessibleName(), l.text());
        const QFontMetricsF fm(font);
        // The default look keeps its own trailing value while the other two set 0, so the expected
        // width reads it from the look.
        EXPECT_EQ(l.sizeHint().width(), int(std::ceil(fm.horizontalAdvance(l.text()))) + look.trailing);
        // Cut inside the accents: the kept part ends on a whole "é", then the ellipsis.
        l.resize(int(fm.horizontalAdvance(u"팀 이름 둘째 줄 e\u0301e"_s) + fm.horizontalAdvance(u"…"_s)), 20);
        // The width has room for the first "é", a bare "e" and the ellipsis. A cut by code points
        // would keep that "e" and lose its accent; the cut has to step back to the whole letter
        // before it.
        EXPECT_EQ(l.shownText(), u"팀 이름 둘째 줄 e\u0301…"_s);
    }
    OneLine boxed(record, font, T::ink(), box);
    EXPECT_EQ(boxed.sizeHint().height(), int(std::ceil(cssLine(11).height(naturalLine(11)))));
}

// A wrapping text with a steady rhythm: every line takes the given height plus the spacing,
// whatever face a line falls back to, and a line break in the text starts a new line.
TEST(TextLabelsTest, WrapTextKeepsAFixedLineHeight)
{
    const QFont font = Font::sans(12);
    WrapLook look;
    look.box = {4, 2, 2};
    look.lineHeight = 15;
    WrapText t(u"한 줄\n두 줄\r\n세 줄"_s, font, T::ink(), look);
    // The "\r\n" counts as one break, so there are three lines and 3 × 19 = 57. That equals three
    // lines of 15, two gaps of 4 and the 2 above and below. A fourth line would give 76.
    EXPECT_EQ(t.heightForWidth(300), 3 * (15 + 4));
    look.hintFitsText = true;
    WrapText narrow(u"짧은 말"_s, font, T::ink(), look);
    // One pixel is added on top of the rounded-up text width when the hint is to fit the text.
    EXPECT_EQ(narrow.sizeHint().width(), int(std::ceil(QFontMetricsF(font).horizontalAdvance(u"짧은 말"_s))) + 1);
}

} // namespace
