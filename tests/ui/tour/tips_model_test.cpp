// The in-app tips as values: the card title quoting the now item, which tip shows in each mode,
// and where the card goes beside its control.
#include "ui/tour/TourTipsModel.h"

#include <gtest/gtest.h>

using namespace varno;
using namespace varno::tour;
using namespace varno::tour::tourtips;

namespace {

// Expected both for a missing title and for an empty one. The test without a now item uses it too,
// to check that view falls back to this same text.
const QString kTitleFallback = QStringLiteral("지금 하는 일을 눌러보세요.");

// Gives an empty string for n of zero or less. Nineteen thumbs are 19 graphemes but 76 UTF-16
// units, so a cut counted in units would not end after 17 whole emoji.
QString repeat(const QString &unit, int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += unit;
    return s;
}

} // namespace

TEST(TipsModel, TitleTipQuotesTheNowTitleWithItsParticleAndCutsWholeGraphemes)
{
    // Each syllable is one UTF-16 unit, so left(17) below is exactly 17 characters. With 책 added,
    // the visible part ends in 다, a vowel that would take 를, while the full title ends in a
    // consonant and takes 을. The expected 을 therefore proves that the particle is chosen before
    // the cut.
    const QString hangul18 = QStringLiteral("가나다라마바사아자차카타파하가나다라");
    const QString thumbs = QStringLiteral("👍🏽"); // two code points, one grapheme
    struct Case {
        std::optional<QString> title;
        QString expected;
    } cases[] = {
        {std::nullopt, kTitleFallback},
        {QString(), kTitleFallback},
        {QStringLiteral("보고서 정리"), QStringLiteral("‘보고서 정리’를 눌러보세요.")},
        {QStringLiteral("책"), QStringLiteral("‘책’을 눌러보세요.")},
        {QStringLiteral("발표 자료 A"), QStringLiteral("‘발표 자료 A’를 눌러보세요.")},
        // A digit takes the particle of how it is read (1 일).
        {QStringLiteral("3분기 목표 1"), QStringLiteral("‘3분기 목표 1’를 눌러보세요.")},
        // A decomposed syllable reads as the composed one.
        {QString::fromUtf16(u"\u110E\u1162\u11A8"), QStringLiteral("‘책’을 눌러보세요.")},
        // 18 characters stay whole; 19 keep 17 and the particle still follows the full title.
        {hangul18, QStringLiteral("‘") + hangul18 + QStringLiteral("’를 눌러보세요.")},
        {hangul18 + QStringLiteral("책"),
         QStringLiteral("‘") + hangul18.left(17) + QStringLiteral("…’을 눌러보세요.")},
        {repeat(thumbs, 19), QStringLiteral("‘") + repeat(thumbs, 17) + QStringLiteral("…’를 눌러보세요.")},
        // One line inside the quotes, no direction overrides.
        {QStringLiteral("회의\n준비\u202E"), QStringLiteral("‘회의 준비’를 눌러보세요.")},
    };
    // The trace prints "(none)" for a missing title, which keeps it apart from an empty one when a
    // case fails.
    for (const Case &c : cases)
        EXPECT_EQ(titleTip(c.title, kTitleFallback), c.expected) << c.title.value_or(QStringLiteral("(none)")).toStdString();
}

TEST(TipsModel, WhichTipShowsPerModeAndIndex)
{
    using K = View::Kind;
    using Tg = Tour::Target;
    // The same index can point at different controls: tip 2 is works in personal mode and team in
    // invited mode. An index just past a mode's tips gives the closing pill, at 3 for personal and
    // 2 for creator, while -1 gives nothing. For K::none rows the fields after kind are only
    // fillers.
    struct Case {
        bool active;
        TourStep step;
        TourMode mode;
        int tip;
        K kind;
        std::optional<Tg> target;
        QString title;
        // The title card and the sidebar pills carry no button, whereas the memo pill and the
        // closing pill do.
        std::optional<QString> btn;
        qreal width;
    } cases[] = {
        {false, TourStep::appTips, TourMode::personal, 0, K::none, std::nullopt, {}, std::nullopt, 0},
        {true, TourStep::folderSaved, TourMode::personal, 0, K::none, std::nullopt, {}, std::nullopt, 0},
        {true, TourStep::appTips, TourMode::personal, -1, K::none, std::nullopt, {}, std::nullopt, 0},
        {true, TourStep::appTips, TourMode::personal, 0, K::card, Tg::title,
         QStringLiteral("‘보고서 정리’를 눌러보세요."), std::nullopt, 320},
        {true, TourStep::appTips, TourMode::personal, 1, K::pill, Tg::memo, QStringLiteral("오른쪽에 메모를 적어요 →"),
         QStringLiteral("다음"), 300},
        {true, TourStep::appTips, TourMode::personal, 2, K::pill, Tg::works, QStringLiteral("↑ \"할 일\"을 눌러보세요"),
         std::nullopt, 196},
        {true, TourStep::appTips, TourMode::personal, 3, K::closing, std::nullopt,
         QStringLiteral("준비 끝. 이제 자유롭게 써보세요."), QStringLiteral("시작하기"), 380},
        {true, TourStep::appTips, TourMode::invited, 2, K::pill, Tg::team, QStringLiteral("↑ \"팀 현황\"을 눌러보세요"),
         std::nullopt, 196},
        {true, TourStep::appTips, TourMode::invited, 4, K::closing, std::nullopt,
         QStringLiteral("준비 끝. 이제 자유롭게 써보세요."), QStringLiteral("시작하기"), 380},
        {true, TourStep::appTips, TourMode::joined, 0, K::pill, Tg::teamworks,
         QStringLiteral("↑ \"팀 작업들\"을 눌러보세요"), std::nullopt, 196},
        {true, TourStep::appTips, TourMode::creator, 1, K::pill, Tg::teamworks,
         QStringLiteral("↑ \"팀 작업들\"을 눌러보세요"), std::nullopt, 196},
        {true, TourStep::appTips, TourMode::creator, 2, K::closing, std::nullopt,
         QStringLiteral("준비 끝. 이제 자유롭게 써보세요."), QStringLiteral("시작하기"), 380},
    };
    for (const Case &c : cases) {
        Input in;
        in.active = c.active;
        in.step = c.step;
        in.mode = c.mode;
        in.tip = c.tip;
        // The total counts the closing pill as one more stop after the tips. Personal mode has
        // three tips, so its first card gets {4, 0}.
        in.progress = {int(Tour::tips(c.mode).size()) + 1, c.tip};
        in.nowTitle = QStringLiteral("보고서 정리");
        const View v = view(in);
        SCOPED_TRACE(tourModeName(c.mode).toStdString() + " tip " + std::to_string(c.tip));
        EXPECT_EQ(v.kind, c.kind);
        // Nothing is drawn in this case, so the rest of the view is not part of the contract.
        if (c.kind == K::none)
            continue;
        // The identity follows the tip index, so a changed title on the same tip does not look
        // like a new tip.
        EXPECT_EQ(v.identity, c.tip);
        EXPECT_EQ(v.target, c.target);
        EXPECT_EQ(v.title, c.title);
        EXPECT_EQ(v.btn, c.btn);
        EXPECT_EQ(v.width, c.width);
        // Of the kinds that show, only the closing pill sets fit.
        EXPECT_EQ(v.fit, c.kind == K::closing);
        if (c.kind == K::closing) {
            EXPECT_TRUE(v.body.isEmpty());
        }
        if (c.kind == K::card) {
            // The progress reaches the card unchanged from the input.
            EXPECT_EQ(v.progress, (Tour::Progress{4, 0}));
        }
    }
}

TEST(TipsModel, TheTitleCardFallsBackToTheTipsOwnTitleWithoutANowItem)
{
    // Mode, tip and now title keep their defaults, which is enough to reach the title card once
    // the tour is active and on appTips.
    Input in;
    in.active = true;
    in.step = TourStep::appTips;
    const View v = view(in);
    EXPECT_EQ(v.title, kTitleFallback);
    EXPECT_EQ(v.body, QStringLiteral("옆에 패널이 열리고, 하면서 떠오르는 걸 메모할 수 있어요."));
}

TEST(TipsModel, CardsSitBesideTheirControlAndInsideTheLayer)
{
    using Tg = Tour::Target;
    // The expected point is the card's top left. In the first row the title card starts 40 left of
    // its control, 300 - 40 = 260. Title and memo cards keep 12 from the sides: 760 - 320 - 12 =
    // 428 for the title, 1000 - 300 - 12 = 688 for the memo. In a layer 300 wide the right limit
    // would be -32, and the left margin of 12 wins. Sidebar rows just add an offset, 8 + 10 = 18
    // and 128 + 5 = 133, even when that leaves the layer, as 723 does in a height of 700.
    struct Case {
        const char *what;
        Tg target;
        QRectF anchor;
        QSizeF layer;
        QPointF at;
    } cases[] = {
        {"title, room all round", Tg::title, {300, 100, 200, 40}, {1000, 700}, {260, 258}},
        {"title near the right edge of a narrow window", Tg::title, {700, 100, 200, 40}, {760, 700}, {428, 258}},
        {"title near the left edge", Tg::title, {20, 100, 200, 40}, {1000, 700}, {12, 258}},
        {"title near the bottom", Tg::title, {300, 560, 200, 40}, {1000, 700}, {260, 530}},
        {"title in a layer too small for the card", Tg::title, {100, 100, 100, 40}, {300, 150}, {12, 12}},
        {"memo, room all round", Tg::memo, {600, 200, 300, 100}, {1000, 700}, {344, 350}},
        {"memo past the right edge", Tg::memo, {1100, 200, 300, 100}, {1000, 700}, {688, 350}},
        {"memo near the bottom", Tg::memo, {600, 620, 300, 60}, {1000, 700}, {344, 640}},
        {"memo near the left edge", Tg::memo, {100, 200, 300, 100}, {1000, 700}, {12, 350}},
        {"sidebar row", Tg::works, {8, 100, 196, 28}, {1000, 700}, {18, 133}},
        {"sidebar row, never clamped", Tg::teamworks, {900, 690, 100, 28}, {1000, 700}, {910, 723}},
        {"team row", Tg::team, {8, 300, 196, 28}, {1000, 700}, {18, 333}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(placeFor(c.target, c.anchor, c.layer), c.at) << c.what;
    // Centred across, (1000 - 300) / 2 = 350, with 28 left below: 700 - 44 - 28 = 628.
    EXPECT_EQ(placeClosing({300, 44}, {1000, 700}), QPointF(350, 628));
}

TEST(TipsModel, RingsReachOutsideTheirControlByTarget)
{
    // The title ring reaches out 10 at each side and 4 above and below, so 200 by 40 becomes 220
    // by 48 from (90, 96). The memo ring uses 8 and 6, giving 216 by 52 from (92, 94).
    const QRectF r(100, 100, 200, 40);
    EXPECT_EQ(ringRect(Tour::Target::title, r), QRectF(90, 96, 220, 48));
    EXPECT_EQ(ringFor(Tour::Target::title).radius, 10);
    EXPECT_EQ(ringRect(Tour::Target::memo, r), QRectF(92, 94, 216, 52));
    EXPECT_EQ(ringFor(Tour::Target::memo).radius, 8);
    // Sidebar rows get a ring of exactly their own rectangle with square corners.
    for (Tour::Target t : {Tour::Target::works, Tour::Target::team, Tour::Target::teamworks}) {
        EXPECT_EQ(ringRect(t, r), r);
        EXPECT_EQ(ringFor(t).radius, 0);
    }
}
