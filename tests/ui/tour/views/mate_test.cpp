// The team-mate's screen: who is the mate, who else is listed, the chip, the own row.
#include "ui/tour/views/MateScreen.h"
#include "ui/ShownTexts.h"
#include "ui/support.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace varno::tourviews;

namespace {
// Checks the mate's screen in two layers: first mateRoles as a plain function over a table of
// teams, then the widget that shows its outcome. The widget test keeps one MateValue, changes it
// step by step and hands it over again through setValue, so what an earlier block set is still
// there in the later ones.
MateMember m(QString id, QString name, QString folder = {}, QString now = {})
{
    return {std::move(id), std::move(name), std::move(folder), std::move(now)};
}
QStringList ids(const std::vector<MateMember> &ms)
{
    // Keeps the order of the list, so comparing ids also checks the order in which the others are
    // listed.
    QStringList out;
    for (const auto &x : ms)
        out << x.id;
    return out;
}
} // namespace

TEST(MateScreen, Roles)
{
    struct Case {
        const char *what;
        bool hasTeam;
        std::vector<MateMember> members;
        QString mate;
        QStringList others;
        QString now;
        bool onTeam;
    };
    // A member named 한결 is the mate wherever they stand in the list; otherwise the first one is.
    // Without a team the members are ignored. The chip needs a folder and a team item: "x" without
    // a folder gets none, and neither does personal work, even with folder F.
    const std::vector<Case> cases = {
        {"no team", false, {m("a", "한결")}, "", {}, "아직 고른 일 없음", false},
        {"no members", true, {}, "", {}, "아직 고른 일 없음", false},
        {"by name", true, {m("a", "지우"), m("b", "한결", "9월 출시", "스토어 스크린샷 교체")}, "b", {"a"},
         "스토어 스크린샷 교체", true},
        {"none named: first", true, {m("a", "지우", "", "x"), m("b", "민")}, "a", {"b"}, "x", false},
        {"two named: first is mate", true, {m("a", "한결"), m("b", "한결")}, "a", {"b"}, "아직 고른 일 없음", false},
        {"personal work: no chip", true, {m("a", "한결", "F", "개인 작업 중")}, "a", {}, "개인 작업 중", false},
    };
    for (const Case &c : cases) {
        MateValue v;
        v.hasTeam = c.hasTeam;
        v.members = c.members;
        const MateRoles r = mateRoles(v);
        // An empty id in the table stands for no mate at all.
        EXPECT_EQ(r.mate ? r.mate->id : QString(), c.mate) << c.what;
        EXPECT_EQ(ids(r.others), c.others) << c.what;
        EXPECT_EQ(r.mateNow, c.now) << c.what;
        EXPECT_EQ(r.mateOnTeam, c.onTeam) << c.what;
    }
}

TEST(MateScreen, ShowsPlainTextsAndFollowsValues)
{
    MateValue v;
    v.team = "디자인";
    v.hasTeam = true;
    v.userName = "나";
    v.members = {m("a", "한결", "9월 출시", "스토어 스크린샷 교체"), m("b", "<i>x</i>\u202E", "", "")};
    MateScreen s(v);
    s.show();
    EXPECT_EQ(s.width(), 320);
    for (auto *l : s.findChildren<QLabel *>())
        EXPECT_EQ(l->textFormat(), Qt::PlainText);
    QStringList texts = testui::shownTexts(&s, true);
    EXPECT_TRUE(texts.contains("한결의 화면"));
    // The tags stay as literal text while the bidi override after them is dropped.
    EXPECT_TRUE(texts.contains("<i>x</i>")) << texts.join('|').toStdString();
    // The no-break space keeps the team name and the word after it on the same line.
    EXPECT_TRUE(texts.contains(QStringLiteral("디자인\u00A0팀 작업")));
    EXPECT_EQ(texts.count("아직 고른 일 없음"), 2); // own row and the other member
    EXPECT_TRUE(texts.filter("의 화면").size() == 1);

    // A long item of the mate is cut to two lines.
    v.members[0].now = QString(200, QChar(u'가'));
    s.setValue(v);
    auto *now = s.findChild<QLabel *>("mateNow");
    ASSERT_TRUE(now);
    // The cut is made in the label's own text, not just in painting, so text() is already
    // shortened.
    EXPECT_TRUE(now->text().endsWith(QStringLiteral("…")));
    EXPECT_LT(now->text().size(), 200);

    // The own row shows what team-mates see; the notice appears only when set.
    v.ownNow = "로고 다듬기";
    v.notice = "방금 담은 일이 팀에 보여요";
    s.setValue(v);
    texts = testui::shownTexts(&s, true);
    EXPECT_TRUE(texts.contains("로고 다듬기"));
    EXPECT_TRUE(texts.contains("방금 담은 일이 팀에 보여요"));

    v.meFlash = true;
    s.setValue(v);
    // The flash is animated, so its value is polled until it reaches full strength.
    EXPECT_TRUE(waitFor([&] { return s.flash() >= 1; }, 2000));
}
