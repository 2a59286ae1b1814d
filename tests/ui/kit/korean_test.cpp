#include "model/Korean.h"

#include <gtest/gtest.h>

namespace {

QString nfd(const QString &s)
{
    return s.normalized(QString::NormalizationForm_D);
}

} // namespace

TEST(Korean, ParticlesFollowTheLastSound)
{
    const struct { QString word; const char *subject, *object, *topic, *with, *direction; } cases[] = {
        {"책", "이", "을", "은", "과", "으로"},           // ㄱ final
        {"모아둔 일", "이", "을", "은", "과", "로"},      // ㄹ final takes 로
        {"서울", "이", "을", "은", "과", "로"},
        {"회의", "가", "를", "는", "와", "로"},           // no final
        {"집", "이", "을", "은", "과", "으로"},
        {nfd("책"), "이", "을", "은", "과", "으로"},      // decomposed input reads the same
        {nfd("모아둔 일"), "이", "을", "은", "과", "로"},
        {nfd("회의"), "가", "를", "는", "와", "로"},
        // Latin letters and digits take the open forms whatever their reading.
        {"abc", "가", "를", "는", "와", "로"},
        {"html", "가", "를", "는", "와", "로"},
        {"Kitchen", "가", "를", "는", "와", "로"},
        {"Team", "가", "를", "는", "와", "로"},
        {"PR", "가", "를", "는", "와", "로"},
        {"2026", "가", "를", "는", "와", "로"},
        {"1", "가", "를", "는", "와", "로"},
        {"ㄱ", "가", "를", "는", "와", "로"},             // a lone jamo is no syllable
        {"디자인팀", "이", "을", "은", "과", "으로"},
        {"", "가", "를", "는", "와", "로"},
        {"폴더!", "가", "를", "는", "와", "로"},          // a symbol at the end: the plain form
        {"🎉", "가", "를", "는", "와", "로"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Korean::subjectParticle(c.word), QString::fromUtf8(c.subject)) << c.word.toStdString();
        EXPECT_EQ(Korean::objectParticle(c.word), QString::fromUtf8(c.object)) << c.word.toStdString();
        EXPECT_EQ(Korean::topicParticle(c.word), QString::fromUtf8(c.topic)) << c.word.toStdString();
        EXPECT_EQ(Korean::withParticle(c.word), QString::fromUtf8(c.with)) << c.word.toStdString();
        EXPECT_EQ(Korean::directionParticle(c.word), QString::fromUtf8(c.direction)) << c.word.toStdString();
    }
}

TEST(Korean, FinalConsonantOfEverySlotKind)
{
    // 가 (none), 각 (ㄱ, 1), 갈 (ㄹ, 8), 갛 (ㅎ, 27): the ends of the table and ㄹ.
    EXPECT_EQ(Korean::finalOf("가"), Korean::Final::None);
    EXPECT_EQ(Korean::finalOf("각"), Korean::Final::Other);
    EXPECT_EQ(Korean::finalOf("갈"), Korean::Final::Rieul);
    EXPECT_EQ(Korean::finalOf("갛"), Korean::Final::Other);
    EXPECT_EQ(Korean::finalOf("힣"), Korean::Final::Other);
    EXPECT_EQ(Korean::finalOf(nfd("갈")), Korean::Final::Rieul);
}

TEST(Korean, InitialsAndCutsTakeWholeGraphemes)
{
    const struct { QString in, initial; } initials[] = {
        {"kim", "K"}, {"  lee", "L"}, {"한결", "한"}, {nfd("한결"), "한"},
        {"👨‍👩‍👧 family", "👨‍👩‍👧"}, {"é", "É"}, {"e\u0301x", "É"}, {"ßa", "ß"}, {"", ""}, {"   ", ""},
    };
    for (const auto &c : initials)
        EXPECT_EQ(Korean::initials(c.in), c.initial) << c.in.toStdString();

    const struct { QString in; int n; QString out; } cuts[] = {
        {"도쿄 숙소 알아보기", 2, "도쿄"},
        {nfd("도쿄"), 1, nfd("도")},
        {"👍🏽👍🏽👍🏽", 2, "👍🏽👍🏽"},
        {"ab", 5, "ab"},
        {"ab", 0, ""},
        {"", 3, ""},
    };
    for (const auto &c : cuts)
        EXPECT_EQ(Korean::cut(c.in, c.n), c.out) << c.in.toStdString() << " " << c.n;
}

// A team named for what it is ("디자인팀") is not called a team twice.
TEST(Korean, TeamPhraseSaysTeamOnce)
{
    const struct { QString name, phrase; } cases[] = {
        {"디자인팀", "디자인팀"},
        {nfd("디자인팀"), nfd("디자인팀")}, // decomposed: still ends in 팀
        {"Quorvelle", "Quorvelle 팀"},
        {"팀", "팀"},
        {"팀장 모임", "팀장 모임 팀"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Korean::teamPhrase(c.name), c.phrase) << c.name.toStdString();
    const QString made = Korean::teamPhrase("디자인팀") + Korean::objectParticle(Korean::teamPhrase("디자인팀"));
    EXPECT_EQ(made, QStringLiteral("디자인팀을"));
}
