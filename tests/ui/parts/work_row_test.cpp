// The age text of a card, the row value and the row's heights and painting.
#include "app/UIState.h"
#include "ui/parts/Type.h"
#include "ui/parts/WorkRow.h"
#include "ui/theme/Theme.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "ui/support.h"

using namespace varno;

namespace {

using namespace varno::parts;
using namespace Qt::Literals::StringLiterals;

// A fixed zone, so the calendar days in these tests do not depend on the machine's own. Seoul is
// nine hours ahead of UTC.
const QTimeZone kSeoul("Asia/Seoul");

// A time on day d of one fixed month, so the tables can be read as day, hour and minute.
QDateTime seoul(int d, int h, int m)
{
    return QDateTime(QDate(2026, 3, d), QTime(h, m), kSeoul);
}

// Leaving out the read time gives a card that has never been read, which is not the same as one
// read when it was written.
Card card(QDateTime created, std::optional<QDateTime> read = std::nullopt, QString note = {})
{
    Card c;
    c.id = QUuid::createUuid();
    c.text = QStringLiteral("보고서 초안");
    c.createdAt = created;
    c.lastReadAt = read;
    c.note = note;
    return c;
}

// Each case carries its own "now", because those around midnight need another one than the rest.
struct AgeCase {
    const char *name;
    QDateTime created;
    std::optional<QDateTime> read;
    QDateTime now;
    QString text;
    bool stale;
};

TEST(WorkRowAge, Table)
{
    const QDateTime now = seoul(10, 15, 0);
    // Under an hour counts as just now, even across midnight: 23:50 to 00:30 is 40 minutes.
    // Exactly 3600 seconds is already too old for that. Beyond it calendar days count, not hours:
    // 16:00 on the 7th to 15:00 on the 10th is three days though it is less than 72 hours. A card
    // is stale from the seventh day on, and a later read replaces the written date.
    const AgeCase cases[] = {
        {"written 30 minutes ago", now.addSecs(-30 * 60), {}, now, u"방금"_s, false},
        {"written last week, re-read 10 minutes ago", now.addDays(-8), now.addSecs(-600), now, u"방금 다시 읽음"_s, false},
        {"read at the moment it was written", now.addSecs(-20 * 60), now.addSecs(-20 * 60), now, u"방금"_s, false},
        {"written 23:50, seen 00:30", seoul(9, 23, 50), {}, seoul(10, 0, 30), u"방금"_s, false},
        {"written two hours ago", now.addSecs(-2 * 3600), {}, now, u"오늘"_s, false},
        {"written yesterday", seoul(9, 14, 0), {}, now, u"어제"_s, false},
        {"yesterday late, a few hours ago", seoul(9, 23, 0), {}, seoul(10, 1, 30), u"어제"_s, false},
        {"three days", seoul(7, 16, 0), {}, now, u"3일 전"_s, false},
        {"six calendar days", seoul(4, 23, 59), {}, now, u"6일 전"_s, false},
        {"seven calendar days", seoul(3, 0, 1), {}, now, u"7일 전"_s, true},
        {"written long ago, read six days ago", seoul(1, 9, 0), seoul(4, 9, 0), now, u"6일 전"_s, false},
        {"read long ago: the read date counts", seoul(1, 9, 0), seoul(2, 9, 0), now, u"8일 전"_s, true},
        {"written in the future", now.addDays(2), {}, now, u"방금"_s, false},
        {"read in the future", now.addDays(-9), now.addDays(1), now, u"방금 다시 읽음"_s, false},
        {"read exactly an hour ago", now.addDays(-3), now.addSecs(-3600), now, u"오늘"_s, false},
    };
    for (const AgeCase &c : cases) {
        // Adds the case's name to any failure in the loop, which would otherwise show only the two
        // differing values.
        SCOPED_TRACE(c.name);
        const Card k = card(c.created, c.read);
        EXPECT_EQ(WorkRow::ageText(k, c.now, kSeoul), c.text);
        EXPECT_EQ(WorkRow::stale(k, c.now, kSeoul), c.stale);
    }
}

TEST(WorkRowAge, CalendarDaysFollowTheTimeZone)
{
    // 23:30 UTC on the 9th is 08:30 on the 10th in Seoul: yesterday in UTC, today in Seoul.
    const QDateTime written(QDate(2026, 3, 9), QTime(23, 30), Qt::UTC);
    // 15:00 on the 10th in Seoul, so there both times fall on the same day while in UTC a midnight
    // lies between them.
    const QDateTime now(QDate(2026, 3, 10), QTime(6, 0), Qt::UTC);
    const Card k = card(written);
    EXPECT_EQ(WorkRow::ageText(k, now, QTimeZone::utc()), u"어제"_s);
    EXPECT_EQ(WorkRow::ageText(k, now, kSeoul), u"오늘"_s);
    EXPECT_EQ(WorkRow::days(now, written, kSeoul), 0) << "never negative";
    // A default QDateTime is invalid; it counts as no days instead of some huge number.
    EXPECT_EQ(WorkRow::days(QDateTime(), now, kSeoul), 0);
}

TEST(WorkRowValue, TrailingTextsAndColours)
{
    const QDateTime now = seoul(10, 15, 0);
    // The 1st to the 10th is nine days, past the limit of seven, so the label takes the accent.
    // The card of the 8th below is two days old and stays dim.
    const Card old = card(seoul(1, 9, 0));

    const WorkRow::Value plain = WorkRow::value(old, false, now, kSeoul);
    EXPECT_EQ(plain.trailing, u"9일 전"_s);
    EXPECT_EQ(plain.trailingColor(), T::accent());

    const WorkRow::Value recent = WorkRow::value(card(seoul(8, 9, 0)), false, now, kSeoul);
    EXPECT_EQ(recent.trailingColor(), T::dim3());

    // The now card says so whatever its age.
    const WorkRow::Value now_ = WorkRow::value(old, true, now, kSeoul);
    EXPECT_EQ(now_.trailing, u"지금 하는 중"_s);
    EXPECT_EQ(now_.trailingColor(), T::accent());
    EXPECT_EQ(WorkRow::accessibleText(now_), u"보고서 초안, 지금 하는 중"_s);
}

TEST(WorkRowValue, MemoLeadAndTitle)
{
    const QDateTime now = seoul(10, 15, 0);
    // The lead comes from the first block that has text, so blank lines and an empty check are
    // passed over. A numbered line is counted afresh, which turns "3." into "1.".
    struct {
        const char *name;
        QString note;
        QString lead;
    } cases[] = {
        {"empty", QString(), QString()},
        {"blank blocks only", u"\n   \n- [ ]  \n"_s, QString()},
        {"ticked check first", u"\n- [x] 우유 사기\n- [ ] 빵"_s, u"☑ 우유 사기"_s},
        {"bullet", u"- 첫 줄"_s, u"· 첫 줄"_s},
        {"numbered", u"3. 셋째"_s, u"1. 셋째"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const WorkRow::Value v = WorkRow::value(card(now, {}, c.note), false, now, kSeoul);
        EXPECT_EQ(v.lead, c.lead);
        // Only whether there is a lead decides the height, not its length. The overloads for a
        // value, a flag and a card have to agree, or a row would be laid out at one height and
        // painted at another.
        EXPECT_EQ(WorkRow::height(v), WorkRow::height(!c.lead.isEmpty()));
        EXPECT_EQ(WorkRow::height(card(now, {}, c.note)), WorkRow::height(v)) << "the height needs no texts";
    }
    Card twoLines = card(now);
    twoLines.text = u"첫 줄\n둘째 줄"_s;
    EXPECT_EQ(WorkRow::value(twoLines, false, now, kSeoul).title, u"첫 줄 둘째 줄"_s);
}

TEST(WorkRowValue, HeightsFromTheLineBoxes)
{
    const qreal title = cssLine(14.5).height(naturalLine(14.5));
    const qreal memo = cssLine(12.5).height(naturalLine(12.5));
    EXPECT_DOUBLE_EQ(WorkRow::height(false), 8 + title + 9);
    // The memo adds its own line box and a gap of 3 to the 8 above and the 9 below that both
    // heights share.
    EXPECT_DOUBLE_EQ(WorkRow::height(true), 8 + title + 3 + memo + 9);
}

TEST(LineBoxes, OneAndTwoArguments)
{
    // With one argument the extra room is 0.28 of the size, split unevenly: 0.115 above and 0.165
    // below. For 12.5 that is 1.4375 and 2.0625, together the spacing of 3.5.
    const LineBox b = cssLine(12.5);
    EXPECT_DOUBLE_EQ(b.spacing, 3.5);
    EXPECT_DOUBLE_EQ(b.above, 1.4375);
    EXPECT_DOUBLE_EQ(b.below, 2.0625);
    EXPECT_DOUBLE_EQ(cssLine(14.5).above, 1.6675);
    EXPECT_DOUBLE_EQ(cssLine(14.5).below, 2.3925);

    // With two arguments the first is a line height factor. (1.38 - 1) × 14 = 5.32 is the spacing,
    // and half of it goes above and half below.
    const LineBox wide = cssLine(1.38, 14);
    EXPECT_NEAR(wide.spacing, 5.32, 1e-9);
    EXPECT_NEAR(wide.above, 2.66, 1e-9);
    EXPECT_NEAR(wide.below, 2.66, 1e-9);
    // Under 1 the box tightens; spacing never goes negative.
    const LineBox tight = cssLine(0.96, 30);
    EXPECT_DOUBLE_EQ(tight.spacing, 0);
    // (0.96 - 1) × 30 = -1.2 is still split into halves of -0.6 although the spacing is held at 0,
    // so two lines of 40 come to 78.8.
    EXPECT_NEAR(tight.above, -0.6, 1e-9);
    EXPECT_NEAR(tight.height(40, 2), 40 * 2 - 1.2, 1e-9);
    // Spacing lies only between lines, so three lines have two gaps: 60 + 10.64 + 5.32 = 75.96.
    EXPECT_NEAR(wide.height(20, 3), 20 * 3 + 2 * 5.32 + 2 * 2.66, 1e-9);
}

// Paints on the opaque window colour, so an untouched pixel equals T::window() exactly. The height
// is rounded up to keep a fractional last row in the image.
QImage render(const WorkRow::Value &v, qreal hover, qreal now, int width = 420)
{
    QImage img(width, int(std::ceil(WorkRow::height(v))), QImage::Format_ARGB32_Premultiplied);
    img.fill(T::window());
    QPainter p(&img);
    WorkRow::paint(p, QRectF(img.rect()), {&v, hover, now});
    return img;
}

// Adds up the differences of the three channels, so the tolerance is for their sum and not for
// each one. The area has to lie inside the image, as both its edges are read.
bool hasColourNear(const QImage &img, const QRect &area, const QColor &c, int tol = 40)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor px = img.pixelColor(x, y);
            if (qAbs(px.red() - c.red()) + qAbs(px.green() - c.green()) + qAbs(px.blue() - c.blue()) < tol)
                return true;
        }
    return false;
}

TEST(WorkRowPaint, TitleCutWhileTheTrailingLabelKeepsItsWidth)
{
    const QDateTime now = seoul(10, 15, 0);
    Card k = card(seoul(1, 9, 0));
    k.text = QString(200, QChar(u'가'));
    const WorkRow::Value v = WorkRow::value(k, false, now, kSeoul);
    const QRectF row(0, 0, 300, WorkRow::height(v));
    const QRectF title = WorkRow::titleRect(row, v);
    EXPECT_GT(title.width(), 0);
    // The title has to end before 300 - 8 - 24 = 268, although its 200 characters would fill the
    // row many times over.
    EXPECT_LT(title.right(), 300 - 8 - 24);
    // The stale label is drawn in the accent at the right end.
    const QImage img = render(v, 0, 0, 300);
    EXPECT_TRUE(hasColourNear(img, QRect(230, 0, 62, img.height()), T::accent()));
    // The last 8 columns, x = 292 to 299, directly behind the area searched above.
    EXPECT_FALSE(hasColourNear(img, QRect(292, 0, 8, img.height()), T::accent(), 20)) << "8 in from the edge";
}

TEST(WorkRowPaint, HoverWashAndNowDot)
{
    const QDateTime now = seoul(10, 15, 0);
    const WorkRow::Value v = WorkRow::value(card(now), true, now, kSeoul);
    const QImage rest = render(v, 0, 1);
    const QImage hover = render(v, 1, 1);
    // The wash shows in an empty corner of the row only while hovered.
    EXPECT_EQ(rest.pixelColor(200, 3), T::window());
    EXPECT_NE(hover.pixelColor(200, 3), T::window());
    // The now dot is filled with the accent at its centre; a plain row's dot is hollow.
    const qreal baseline = 8 + cssLine(14.5).firstBaseline(Font::sans(14.5), naturalLine(14.5));
    // The dot starts 8 in from the left and its top lies 7.7325 above the title's baseline; 3 and
    // 3.5 lead to its middle. These numbers have to move together with the painting code.
    const QPoint centre(8 + 3, int(baseline - 7.7325 + 3.5));
    EXPECT_TRUE(hasColourNear(rest, QRect(centre, QSize(1, 1)), T::accent(), 30));
    const QImage plain = render(WorkRow::value(card(now), false, now, kSeoul), 0, 0);
    EXPECT_EQ(plain.pixelColor(centre), T::window());
}

TEST(WorkRowClick, OpensThenClosesAndSwitches)
{
    varno::UIState ui;
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    WorkRow::toggleOpen(ui, a);
    EXPECT_EQ(ui.openNote(), a);
    // Another row's id replaces the open one directly, with no closing step between. Only the id
    // that is already open clears the value.
    WorkRow::toggleOpen(ui, b);
    EXPECT_EQ(ui.openNote(), b);
    WorkRow::toggleOpen(ui, b);
    EXPECT_FALSE(ui.openNote().has_value());
}

} // namespace
