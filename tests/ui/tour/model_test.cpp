/*
 * Checks the tour's state object and the hash-tag parser on their own, with no controller, store
 * or window. The model tables build a new Tour for each row, put it into a mode, step and tip
 * through its setters, and compare what it derives from them, so no row depends on the one before.
 * The parser tests feed in lines of text and compare the split result, first the raw tail and then
 * the trimmed text with its folder.
 */
#include "ui/tour/Tour.h"

#include <gtest/gtest.h>

using namespace varno;
using namespace varno::tour;
using S = TourStep;
using M = TourMode;

// prev() is already keys while step() is still welcome, so reading it before a sheet was ever
// opened gives a usable step.
TEST(TourModel, FreshTourStartsBeforeTheHotKeyStep)
{
    Tour t;
    EXPECT_FALSE(t.active());
    EXPECT_EQ(t.step(), S::welcome);
    EXPECT_EQ(t.prev(), S::keys);
    EXPECT_EQ(t.mate, QStringLiteral("한결"));
}

// The sizes set the range of tip numbers in each mode: with three personal tips, 0 to 2 are real
// and 3 is past the end. The same sizes return in the progress totals below.
TEST(TourModel, TipTablesPerMode)
{
    EXPECT_EQ(Tour::tips(M::personal).size(), 3);
    EXPECT_EQ(Tour::tips(M::invited).size(), 4);
    EXPECT_EQ(Tour::tips(M::joined).size(), 2);
    EXPECT_EQ(Tour::tips(M::creator).size(), 2);
    EXPECT_EQ(Tour::tips(M::personal)[2].title, QStringLiteral("↑ \"할 일\"을 눌러보세요"));
    EXPECT_EQ(Tour::tips(M::personal)[1].btn, QStringLiteral("다음"));
    EXPECT_TRUE(Tour::tips(M::personal)[1].body.isEmpty());
    EXPECT_EQ(Tour::tips(M::joined)[0].target, Tour::Target::teamworks);
    EXPECT_EQ(Tour::tips(M::creator)[0].target, Tour::Target::team);
}

// A tip is current only when the step is appTips and the number lies inside the mode's table.
// Invited has four tips, so 3 gives one and 4 gives none; -1 and any number at another step in the
// table give none too.
TEST(TourModel, CurrentTipOnlyAtAppTipsAndInsideTheTable)
{
    struct Case {
        M mode;
        S step;
        int tip;
        std::optional<Tour::Target> want;
    };
    const Case cases[] = {
        {M::personal, S::appTips, 0, Tour::Target::title},
        {M::personal, S::appTips, 2, Tour::Target::works},
        {M::personal, S::appTips, 3, std::nullopt},
        {M::invited, S::appTips, 3, Tour::Target::teamworks},
        {M::invited, S::appTips, 4, std::nullopt},
        {M::joined, S::appTips, 2, std::nullopt},
        {M::creator, S::appTips, 1, Tour::Target::teamworks},
        {M::personal, S::folderSaved, 0, std::nullopt},
        {M::personal, S::welcome, 0, std::nullopt},
        {M::personal, S::appTips, -1, std::nullopt},
    };
    for (const auto &c : cases) {
        Tour t;
        t.setMode(c.mode);
        t.setStep(c.step);
        t.setTip(c.tip);
        const auto tip = t.currentTip();
        SCOPED_TRACE(tourModeName(c.mode).toStdString() + " tip " + std::to_string(c.tip));
        EXPECT_EQ(tip.has_value(), c.want.has_value());
        // EXPECT_EQ does not end the test, so a row that failed above still gets here; the guard
        // keeps it from reading an empty optional.
        if (tip && c.want) {
            EXPECT_EQ(tip->target, *c.want);
        }
    }
}

TEST(TourModel, Progress)
{
    struct Case {
        M mode;
        S step;
        S prev;
        int tip;
        Tour::Progress want;
    };
    // At appTips the first number is the size of the tip table plus one and the second is the tip:
    // personal has three tips, so tip 1 gives {4, 1}. The joined rows before the tips have a
    // single position. The sheet has no place of its own and takes that of prev: opened from
    // folder it gives {3, 2}, from keys {3, 0}.
    const Case cases[] = {
        {M::personal, S::appTips, S::keys, 1, {4, 1}},
        {M::invited, S::appTips, S::keys, 0, {5, 0}},
        {M::joined, S::appTips, S::keys, 1, {3, 1}},
        {M::joined, S::folder, S::keys, 0, {1, 0}},
        {M::joined, S::joinSheet, S::keys, 0, {1, 0}},
        {M::personal, S::sheet, S::folder, 0, {3, 2}},
        {M::personal, S::sheet, S::keys, 0, {3, 0}},
        {M::personal, S::folder, S::keys, 0, {3, 2}},
        {M::personal, S::folderSaved, S::keys, 0, {3, 2}},
        {M::creator, S::invite, S::keys, 0, {3, 0}},
        {M::creator, S::sheet, S::invite, 0, {3, 0}},
        {M::personal, S::keys, S::keys, 0, {3, 0}},
        {M::personal, S::saved, S::keys, 0, {3, 0}},
        {M::personal, S::picking, S::keys, 0, {3, 1}},
        {M::personal, S::pinned, S::keys, 0, {3, 1}},
        {M::personal, S::welcome, S::keys, 0, {3, 1}},
    };
    int row = 0;
    for (const auto &c : cases) {
        Tour t;
        t.setMode(c.mode);
        t.setStep(c.step);
        t.setPrev(c.prev);
        t.setTip(c.tip);
        EXPECT_EQ(t.progress(), c.want) << "row " << row;
        ++row;
    }
}

TEST(TourParse, HashTail)
{
    using TourParse::Tail;
    struct Case {
        QString text;
        std::optional<Tail> want;
    };
    // A "#" counts at the start of the text or after white space, a line break included. The part
    // before it keeps its trailing space, and a bare "#" gives two empty strings, which is still a
    // match.
    const Case cases[] = {
        {QStringLiteral("장보기 #여행"), Tail{QStringLiteral("장보기 "), QStringLiteral("여행")}},
        {QStringLiteral("#"), Tail{QString(), QString()}},
        {QStringLiteral("a#b"), std::nullopt},
        {QStringLiteral("no tag"), std::nullopt},
        {QStringLiteral("줄\n#x"), Tail{QStringLiteral("줄\n"), QStringLiteral("x")}},
        {QStringLiteral("a #b #c"), Tail{QStringLiteral("a #b "), QStringLiteral("c")}},
        {QStringLiteral("a #b c#d"), std::nullopt}, // only the last "#" counts
    };
    for (const auto &c : cases)
        EXPECT_EQ(TourParse::hashTail(c.text), c.want) << c.text.toStdString();
}

// A tag with a space in it is taken only when it names a folder in the list: "두 단어" is one, "두 말"
// is not, so the second loses its tag and gets no folder. A single word such as "새폴더" is taken
// even when the list lacks it.
TEST(TourParse, Parse)
{
    using TourParse::Parsed;
    const QStringList folders{QStringLiteral("모아둔 일"), QStringLiteral("여행"), QStringLiteral("두 단어")};
    struct Case {
        QString text;
        Parsed want;
    };
    const Case cases[] = {
        {QStringLiteral("장보기 #여행"), {QStringLiteral("장보기"), QStringLiteral("여행")}},
        {QStringLiteral("장보기 #새폴더 "), {QStringLiteral("장보기"), QStringLiteral("새폴더")}},
        {QStringLiteral("  그냥 적기\t"), {QStringLiteral("그냥 적기"), std::nullopt}},
        {QStringLiteral("메일#여행"), {QStringLiteral("메일#여행"), std::nullopt}},
        {QStringLiteral("#"), {QString(), std::nullopt}},
        {QStringLiteral("일 #두 말"), {QStringLiteral("일"), std::nullopt}},
        {QStringLiteral("일 #두 단어"), {QStringLiteral("일"), QStringLiteral("두 단어")}},
        {QStringLiteral("a #b #여행"), {QStringLiteral("a #b"), QStringLiteral("여행")}},
        {QStringLiteral("일 #a\nb"), {QStringLiteral("일"), std::nullopt}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TourParse::parse(c.text, folders), c.want) << c.text.toStdString();
}
