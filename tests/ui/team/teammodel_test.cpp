// What the team screens show, as tables over small teams.
#include "TeamFixture.h"
#include "ui/support.h"
#include "ui/team/TeamModel.h"
#include "ui/theme/Theme.h"

#include <QBuffer>
#include <gtest/gtest.h>

using namespace varno;

using namespace varno::teamui;
using namespace Qt::Literals::StringLiterals;

namespace {

// Times are built in the local zone, since QDateTime takes a date and a time as local when no zone
// is named. Tests that need another frame convert with toUTC(), which keeps the instant and
// changes only how it is written.
QDateTime at(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// The table pins the order of the tests inside relativeDone: a missing date gives an empty text,
// then anything under 600 seconds old or still in the future is "방금", and only after that does the
// calendar day decide.
TEST(TeamHelpers, RelativeDone)
{
    // 08:50:01 to 09:00:00 is 599 s and still "방금"; one second more gives "오늘". 23:55 to 00:02 is
    // 7 minutes, so "방금" wins over the change of date, while 23:00 to 09:00 is only 10 hours yet
    // reads "어제" because days are counted by date and not by 24-hour spans.
    struct Case {
        const char *name;
        std::optional<QDateTime> date;
        QDateTime now;
        QString want;
    } cases[] = {
        {"none", std::nullopt, at(2026, 5, 4, 9, 0), u""_s},
        {"599 s", at(2026, 5, 4, 8, 50, 1), at(2026, 5, 4, 9, 0), u"방금"_s},
        {"future", at(2026, 5, 4, 9, 5), at(2026, 5, 4, 9, 0), u"방금"_s},
        {"600 s today", at(2026, 5, 4, 8, 50), at(2026, 5, 4, 9, 0), u"오늘"_s},
        {"across midnight, recent", at(2026, 5, 3, 23, 55), at(2026, 5, 4, 0, 2), u"방금"_s},
        {"yesterday", at(2026, 5, 3, 23, 0), at(2026, 5, 4, 9, 0), u"어제"_s},
        {"three days", at(2026, 5, 1, 0, 1), at(2026, 5, 4, 23, 0), u"3일 전"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(relativeDone(c.date, c.now), c.want) << c.name;
}

// A card stops being fresh 600 s after its time, so each wanted value is 600 minus the card's age,
// and the smallest one that still lies ahead wins.
TEST(TeamHelpers, NextFreshEndAcrossTimeFrames)
{
    // The refresh lands when the earliest still-fresh "방금" runs out, whether a time came in UTC
    // (store, sync) or local (older data), and whatever frame "now" is in.
    const QDateTime now = at(2026, 5, 4, 9, 0);
    auto team = [](QList<TeamCard> cards) {
        Team t = Team::create(u"t"_s);
        t.folders = {TeamFolder{u"f"_s, cards}};
        return t;
    };
    // Builds a card whose time is t. With asked set, the card also carries a requester, which
    // takes it out of the search for fresh cards however recent it is.
    auto created = [](const QDateTime &t, bool asked = false) {
        TeamCard c = teamCard(u"c"_s, t);
        if (asked)
            c.askFrom = u"지훈"_s;
        return c;
    };
    // A finish 400 s ago runs out in 200 s, before the 400 s left to the card created 200 s ago
    // that it is paired with. It is stored in UTC so that this case mixes the two frames as well.
    TeamCard doneRecently = teamCard(u"d"_s);
    doneRecently.doneAt = now.addSecs(-400).toUTC();
    // An age of exactly 600 s is already over, so the first case gives nothing. In the UTC case
    // the ages 30 and 500 leave 570 and 100 s, and 100 wins. In the asked case the 500 s old card
    // would have given 100 s, but it is skipped and the other card gives 540.
    struct Case {
        const char *name;
        Team team;
        std::optional<QDateTime> want;
    } cases[] = {
        {"none fresh", team({created(now.addSecs(-600)), created(now.addSecs(-601).toUTC())}), std::nullopt},
        {"local", team({created(now.addSecs(-300)), created(now.addSecs(-30))}), now.addSecs(300)},
        {"utc earliest", team({created(now.addSecs(-30)), created(now.addSecs(-500).toUTC())}), now.addSecs(100)},
        {"asked cards never fresh", team({created(now.addSecs(-500), true), created(now.addSecs(-60))}),
         now.addSecs(540)},
        {"a finish counts", team({created(now.addSecs(-200)), doneRecently}), now.addSecs(200)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same instant is passed once as local time and once as UTC; a comparison of clock
        // readings instead of instants would differ between the two wherever the local zone is not
        // UTC.
        for (const QDateTime &n : {now, now.toUTC()}) {
            const std::optional<QDateTime> got = nextFreshEnd(c.team, n);
            // A mismatch has to stop the test here, because the next block reads c.want on the
            // strength of got being set.
            ASSERT_EQ(got.has_value(), c.want.has_value());
            if (got) {
                EXPECT_EQ(got->toMSecsSinceEpoch(), c.want->toMSecsSinceEpoch());
            }
        }
    }
}

// Kept between refreshes, the answer stays what a fresh walk over the cards gives while time
// moves on, when it passes, when the clock goes back, and when the cards change.
TEST(TeamHelpers, FreshEndKeptMatchesAFreshWalk)
{
    // The two cards are 500 and 100 s old, so their ends lie at +100 and +500 s from now. The card
    // added to the later team is 550 s old and moves the earliest end to +50 s.
    const QDateTime now = at(2026, 5, 4, 9, 0);
    Team t = Team::create(u"t"_s);
    t.folders = {TeamFolder{u"f"_s, {teamCard(u"a"_s, now.addSecs(-500)), teamCard(u"b"_s, now.addSecs(-100))}}};
    Team later = t;
    later.folders[0].cards << teamCard(u"c"_s, now.addSecs(-550));
    // One value lives through all the steps, so each answer may rest on what the step before left
    // in it. Making it anew inside the loop would test nothing but the first call.
    FreshEnd kept;
    // The expected ends, in seconds from now, are 100, 100, 500, none, none, 100 and 50. At +100
    // the first card is exactly 600 s old and drops out. The flag is true only in the last step,
    // the one place where the cards differ from those of the step before.
    const struct {
        const char *name;
        const Team *team;
        int at;
        bool changed;
    } steps[] = {
        {"first", &t, 0, false},         {"a little later", &t, 60, false},
        {"the first end passed", &t, 100, false}, {"all passed", &t, 600, false},
        {"still none", &t, 900, false},  {"clock went back", &t, 0, false},
        {"cards changed", &later, 10, true},
    };
    for (const auto &s : steps)
        EXPECT_EQ(kept.at(*s.team, now.addSecs(s.at), s.changed), nextFreshEnd(*s.team, now.addSecs(s.at))) << s.name;
}

// A colour is read as a hexadecimal number and not by its number of digits, so the short CSS form
// is not widened: "#fff" is 0x000fff, that is red 0, green 15, blue 255.
TEST(TeamHelpers, TeamColor)
{
    // 162, 88, 31 is a2581f in hexadecimal. Eight digits give the same brown because the leading
    // FF is dropped. The hash is optional, a plus sign is accepted, and blanks or a tab around the
    // text are ignored.
    const QColor brown(162, 88, 31);
    const std::pair<QString, QColor> cases[] = {
        {u"#a2581f"_s, brown},       {u"a2581f"_s, brown},
        {u"  #A2581F\t"_s, brown},   {u"#fff"_s, QColor(0, 15, 255)},
        {u"#FFA2581F"_s, brown},     {u"+a2581f"_s, brown},
    };
    // rgb() packs the three channels with full alpha, so two colours match here on red, green and
    // blue alone.
    for (const auto &[text, want] : cases)
        EXPECT_EQ(teamColor(text).rgb(), want.rgb()) << text.toStdString();
    // Text that can't be read falls back to the accent colour. A line break at the end counts as
    // bad although a tab does not, and nine digits are refused, their value being too large for 32
    // bits.
    for (const QString &bad : {u"#a2581f\n"_s, u"#123456789"_s, u"#"_s, u""_s, u"#zz"_s, u"-1"_s})
        EXPECT_EQ(teamColor(bad).rgb(), T::accent().rgb()) << bad.toStdString();
}

TEST(TeamHelpers, PanelRoomAndInviteText)
{
    // An open panel takes 40% of the room, held between 300 and 380: 800 gives 320 and 850 gives
    // 340, while 1000 would give 400 and is cut to 380, and 600 would give 240 and is raised to
    // 300. The floor holds even with no room at all.
    const std::pair<qreal, qreal> rooms[] = {{1000, 380}, {800, 320}, {600, 300}, {850, 340}, {0, 300}};
    for (auto [avail, want] : rooms)
        EXPECT_DOUBLE_EQ(panelRoom(true, avail), want) << avail;
    // With the first argument false the panel takes nothing, so the floor of 300 must not be
    // applied before that is checked.
    EXPECT_DOUBLE_EQ(panelRoom(false, 1000), 0);
    // The shown form drops the scheme, the query and the slash before it, so both links come out
    // the same. It is for reading only and can't stand in for the link, whose query is lost.
    EXPECT_EQ(inviteShown(u"https://varno.app/j/ABC123/?t=%ED%8C%80&by=a"_s), u"varno.app/j/ABC123"_s);
    EXPECT_EQ(inviteShown(u"https://varno.app/j/ABC123"_s), u"varno.app/j/ABC123"_s);
}

// Korean particles depend on how the word before them ends, so these sentences can't be made by
// joining a name to a fixed ending.
TEST(TeamHelpers, ParticlesOfFolderHintsAndFinishers)
{
    // The four names cover the endings that matter. 디자인 ends in a consonant and takes 으로 and 을;
    // 리서치 and QA take 로 and 를. 개발 ends in ㄹ, which takes 로 like a vowel but 을 like a consonant, so
    // one shared check for a final consonant would get it wrong.
    const struct {
        QString folder, title, sub;
    } hints[] = {
        {u"디자인"_s, u"이렇게 적으면 디자인으로 들어와요"_s, u"할 일 뒤에 #디자인을 이어서 적어요"_s},
        {u"개발"_s, u"이렇게 적으면 개발로 들어와요"_s, u"할 일 뒤에 #개발을 이어서 적어요"_s},
        {u"리서치"_s, u"이렇게 적으면 리서치로 들어와요"_s, u"할 일 뒤에 #리서치를 이어서 적어요"_s},
        {u"QA"_s, u"이렇게 적으면 QA로 들어와요"_s, u"할 일 뒤에 #QA를 이어서 적어요"_s},
    };
    for (const auto &h : hints) {
        EXPECT_EQ(folderHintTitle(h.folder), h.title);
        EXPECT_EQ(folderHintSub(h.folder), h.sub);
    }
    // A final consonant takes 이 and an open syllable 가. An empty name has no last letter to look
    // at and must still give an answer, the open form.
    EXPECT_EQ(subjectParticle(u"지훈"_s), u"이"_s);
    EXPECT_EQ(subjectParticle(u"철수"_s), u"가"_s);
    EXPECT_EQ(subjectParticle(u"Kim"_s), u"가"_s); // a Latin ending takes the open form
    EXPECT_EQ(subjectParticle(u""_s), u"가"_s);
}

TEST(TeamHelpers, OtherPeoplesTextIsOneCappedLine)
{
    // A carriage return with its line feed becomes one space and not two.
    EXPECT_EQ(oneLine(u"a\nb\r\nc"_s), u"a b c"_s);
    EXPECT_EQ(oneLine(QString(100, u'가'), kPersonNameMax).size(), 40);
    // The family emoji is a single grapheme made of several code points and takes 8 UTF-16 units,
    // so a cut by size() at 1 would leave half a surrogate pair.
    EXPECT_EQ(capped(u"👩‍👩‍👧한글"_s, 1), u"👩‍👩‍👧"_s); // whole graphemes
}

// Names come from other members' data, so their length and line breaks have to be dealt with where
// a sentence is built. A new function that puts a name into a sentence belongs in this list too.
TEST(TeamHelpers, NamesInSentencesAreOneShortLine)
{
    // A team-mate's name of 64 KiB with line breaks, in every sentence the screens build from it.
    const QString huge = (u"지훈\n"_s + QString(200, u'가')).repeated(150);
    TeamStore ts;
    Team t = Team::create(u"팀"_s);
    TeamCard doing = teamCard(u"a"_s), asked = teamCard(u"b"_s), planned = teamCard(u"c"_s),
             done = teamCard(u"d"_s);
    doing.doer = huge;
    asked.askFrom = huge;
    asked.askTo = huge;
    planned.assignee = huge;
    done.doneBy = huge;
    done.doneAt = QDateTime::currentDateTime();
    t.folders = {TeamFolder{u"f"_s, {doing, asked, planned, done}}};
    ts.setTeam(t);
    const QDateTime now = QDateTime::currentDateTime();
    // The assignment line is asked for once with a doer and then for a planned and a finished card
    // without one, so that each of its branches that carries a name is reached.
    const QStringList texts{
        rowStatus(ts.store, doing, now).text,
        rowStatus(ts.store, asked, now).askFrom,
        rowStatus(ts.store, asked, now).askTo,
        finisherText(ts.store, huge),
        assignLine(ts.store, doing, doing.doer, now).text,
        assignLine(ts.store, planned, std::nullopt, now).text,
        assignLine(ts.store, done, std::nullopt, now).text,
        requestBadge(ts.store, asked),
        pickNote(ts.store, doing).value_or(QString()),
        feedRows(ts.store, ts.team()).value(0).meta,
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.left(20).toStdString());
        EXPECT_FALSE(text.contains(u'\n'));
        EXPECT_LE(text.size(), 2 * 40 + 20); // two names at most, each cut at 40
    }
}

// Starts each test with one other member and two empty folders, 개발 at index 0 and 디자인 at index 1.
// A test fills in the team and then hands it over with setTeam, and does so again after changing
// its copy. When setTeam gets no name, the viewer is 민지, which the expected texts of several tests
// rely on.
struct BoardTest : ::testing::Test {
    TeamStore ts;
    Team team = Team::create(u"디자인팀"_s);
    void SetUp() override
    {
        team.members = {member(u"지훈"_s)};
        team.folders = {TeamFolder{u"개발"_s, {}}, TeamFolder{u"디자인"_s, {}}};
    }
};

TEST_F(BoardTest, CountsPartitionTheOpenCards)
{
    TeamCard doing = teamCard(u"a"_s);
    doing.doer = u"지훈"_s;
    TeamCard mineAssigned = teamCard(u"b"_s);
    mineAssigned.assignee = u"민지"_s;
    // The word 나 as an assignee, with no account beside it, stands for the viewer, so this card
    // counts as planned by me just like the one for 민지.
    TeamCard literalMe = teamCard(u"c"_s);
    literalMe.assignee = u"나"_s;
    TeamCard other = teamCard(u"d"_s);
    other.assignee = u"지훈"_s;
    TeamCard spaced = teamCard(u"e"_s);
    spaced.assignee = u" 민지"_s; // the assignee is not trimmed
    TeamCard nobody = teamCard(u"f"_s);
    TeamCard doneToday = teamCard(u"g"_s);
    doneToday.doneAt = QDateTime::currentDateTime();
    TeamCard doneYesterday = teamCard(u"h"_s);
    doneYesterday.doneAt = QDateTime::currentDateTime().addDays(-1);
    TeamCard nowCard = teamCard(u"i"_s);
    nowCard.assignee = u"민지"_s;
    team.folders[0].cards = {doing, mineAssigned, literalMe, other};
    team.folders[1].cards = {spaced, nobody, doneToday, doneYesterday, nowCard};
    // My own name is trimmed before it is compared, while the assignee on a card is not. That is
    // why 민지 matches here and the card for " 민지" does not.
    ts.setTeam(team, u" 민지\t"_s);
    // The card is also assigned to me, but being my current item it counts as being done and not
    // as planned. Counting it in both places would break the sum.
    ts.store.startTeamCard(team.id, nowCard.id);
    const BoardCounts c = boardCounts(ts.store, ts.team());
    // Seven open cards split into 2 being done (지훈's and my current one), 2 planned by me, and 3
    // others: 지훈's plan, the one with the leading space and the one for nobody. The last two
    // numbers are the single card without an assignee and the single finish of today; yesterday's
    // finish is in none of them.
    EXPECT_EQ(c, (BoardCounts{7, 2, 2, 3, 1, 1}));
    EXPECT_FALSE(openCardsForm(c));
}

// The short form about open cards shows while there are open cards that nobody does or plans. Once
// nothing is open it gives way to the legend, even though every count is then zero.
TEST_F(BoardTest, OpenCardsLineAndAllFinished)
{
    team.folders[0].cards = {teamCard(u"a"_s), teamCard(u"b"_s), teamCard(u"c"_s)};
    ts.setTeam(team);
    BoardCounts c = boardCounts(ts.store, ts.team());
    EXPECT_TRUE(openCardsForm(c));
    EXPECT_EQ(c.unassigned, 3);
    EXPECT_EQ(teamBox(ts.team()), TeamBox::board);

    // Two days back keeps these finishes out of today's count, so that all six numbers are zero.
    for (TeamCard &card : team.folders[0].cards)
        card.doneAt = QDateTime::currentDateTime().addDays(-2);
    ts.setTeam(team);
    c = boardCounts(ts.store, ts.team());
    EXPECT_EQ(c, (BoardCounts{0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(openCardsForm(c)); // the legend with zeros
    EXPECT_EQ(teamBox(ts.team()), TeamBox::board); // finished cards count
}

// The bar has three segments and 6 units of gaps. What is left after the gaps is shared by weight,
// and an empty class still weighs 0.001 so that it does not vanish.
TEST(TeamBoard, SegmentWidthsKeepHairThinClassesAndNeverGoNegative)
{
    // 306 less 6 is 300, shared equally as 100 each. 606 leaves 600 over the weights 1, 0.001 and
    // 9, which sum to 10.001. A width of 4 is less than the gaps alone, and gives zeros where the
    // plain sum would be below zero.
    struct Case {
        qreal w;
        int d, p, n;
        std::array<qreal, 3> want;
    } cases[] = {
        {306, 1, 1, 1, {100, 100, 100}},
        {606, 1, 0, 9, {600 / 10.001, 600 * 0.001 / 10.001, 600 * 9 / 10.001}},
        {4, 1, 0, 0, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        const auto got = segmentWidths(c.w, c.d, c.p, c.n);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got[size_t(i)], c.want[size_t(i)], 1e-9) << c.w << ' ' << i;
        // The segments and the gaps fill the width exactly only when there is more than the gaps
        // to fill, so the narrow case is left out of this check.
        if (c.w > 6) {
            EXPECT_NEAR(got[0] + got[1] + got[2] + 6, c.w, 1e-9);
        }
    }
    EXPECT_GT(segmentWidths(606, 1, 0, 9)[1], 0); // hair-thin, not gone
    EXPECT_EQ(doneTodayLine(3), u"오늘 ✓ 3개 끝남"_s);
}

// Members are looked at before cards: without a team there is no box, with nobody else in the team
// the answer is alone even when cards exist, and only with a member does the lack of cards lead to
// firstCard.
TEST(TeamBoxChoice, ByMembersAndCards)
{
    EXPECT_EQ(teamBox(std::nullopt), TeamBox::none);
    Team t = Team::create(u"t"_s);
    t.folders = {TeamFolder{u"f"_s, {teamCard(u"x"_s)}}};
    EXPECT_EQ(teamBox(t), TeamBox::alone); // cards but nobody else
    t.members = {member(u"a"_s)};
    t.folders = {TeamFolder{u"f"_s, {}}};
    EXPECT_EQ(teamBox(t), TeamBox::firstCard);
}

// Names may repeat within a team and may equal mine, so a row's key has to come from the member
// and not from the name. Two rows with one key would be taken for the same row.
TEST_F(BoardTest, StatusRowsKeyedByIdentity)
{
    TeamCard first = teamCard(u"먼저"_s);
    first.doer = u"지훈"_s;
    TeamCard second = teamCard(u"나중"_s);
    second.doer = u"지훈"_s;
    TeamCard finished = teamCard(u"끝"_s);
    finished.doer = u"지훈"_s;
    finished.doneAt = QDateTime::currentDateTime();
    // The finished card stands first and has the same doer, so a search that did not skip finished
    // cards would choose it. Of the two open cards the one in the earlier folder wins.
    team.folders[0].cards = {finished, first};
    team.folders[1].cards = {second};
    TeamMember twin = member(u"지훈"_s);
    TeamMember likeMe = member(u"민지"_s);
    // What a member says they are doing makes the row live and brings its own group, but with no
    // card behind it there is nothing to open and so no tip.
    likeMe.now = u"회의"_s;
    likeMe.folder = u"운영"_s;
    // A name that looks like markup is treated as plain text, and its initial is simply its first
    // character.
    TeamMember idle = member(u"<b>x</b>"_s);
    idle.status = u""_s;
    team.members = {team.members[0], twin, likeMe, idle};
    ts.setTeam(team, u"  민지"_s);

    const Team t = ts.team();
    const StatusRow a = memberRow(ts.store, t, t.members[0]);
    const StatusRow b = memberRow(ts.store, t, t.members[1]);
    EXPECT_NE(a.key, b.key);
    EXPECT_EQ(a.text, u"먼저"_s);
    EXPECT_EQ(a.group, u"개발"_s);
    EXPECT_EQ(a.card, first.id);
    EXPECT_EQ(a.tip, u"카드 열기"_s);
    const StatusRow c = memberRow(ts.store, t, t.members[2]);
    EXPECT_TRUE(c.live);
    EXPECT_EQ(c.text, u"회의"_s);
    EXPECT_EQ(c.group, u"운영"_s);
    EXPECT_FALSE(c.card);
    EXPECT_TRUE(c.tip.isEmpty());
    const StatusRow d = memberRow(ts.store, t, t.members[3]);
    EXPECT_FALSE(d.live);
    EXPECT_EQ(d.text, u""_s); // an empty status shows as it is
    EXPECT_EQ(d.initial, u"<"_s);

    // My name is stored with its leading blanks and shown with them, while the initial is taken
    // from the trimmed name; otherwise it would be a space.
    StatusRow me = meRow(ts.store);
    EXPECT_EQ(me.key, u"me"_s);
    EXPECT_NE(me.key, c.key);
    EXPECT_EQ(me.initial, u"민"_s);
    EXPECT_EQ(me.name, u"  민지"_s);
    EXPECT_EQ(me.text, u"아직 고른 일 없음"_s);
    EXPECT_EQ(me.tip, u"팀 작업에서 고르기"_s);
    // Personal work is shown to be going on without its wording: the row says "개인 작업 중" and leaves
    // out "일".
    ts.store.startNow(u"개인"_s, u"일"_s, QString());
    EXPECT_EQ(meRow(ts.store).text, u"개인 작업 중"_s);
    ts.store.startTeamCard(t.id, second.id);
    me = meRow(ts.store);
    EXPECT_TRUE(me.live);
    EXPECT_EQ(me.text, u"나중"_s);
    EXPECT_EQ(me.group, u"디자인"_s);
    EXPECT_EQ(me.tip, u"카드 열기"_s);
}

// Rows run from the newest finish to the oldest, across folders.
TEST_F(BoardTest, FeedRowsAndToggle)
{
    const QDateTime today = QDateTime(QDate::currentDate(), QTime(14, 5));
    TeamCard byMe = teamCard(u"a"_s);
    byMe.doneBy = u"민지"_s;
    byMe.doneAt = today;
    TeamCard anon = teamCard(u"b"_s);
    anon.doneAt = today.addSecs(-60);
    TeamCard sameA = teamCard(u"c"_s), sameB = teamCard(u"d"_s);
    // Both finishes carry the same time, so only a stable order keeps the card of the first folder
    // ahead; a tie broken at random could make rows trade places between refreshes.
    sameA.doneAt = sameB.doneAt = today.addSecs(-120);
    sameA.doneBy = sameB.doneBy = u"지훈"_s;
    team.folders[0].cards = {sameA, byMe};
    team.folders[1].cards = {sameB, anon};
    ts.setTeam(team, u" 민지 "_s);
    const QList<FeedRow> rows = feedRows(ts.store, ts.team());
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].meta, u"나 · 14:05"_s);
    EXPECT_EQ(rows[1].meta, u"14:04"_s);
    EXPECT_EQ(rows[2].card, sameA.id); // ties keep folder order
    EXPECT_EQ(rows[3].card, sameB.id);
    // Four rows show before the list folds. At exactly four there is nothing hidden and so no
    // toggle; at five the text offers the rest, or folding back when all are shown.
    const struct {
        int n;
        bool all;
        int shown;
        QString toggle;
    } toggles[] = {{0, false, 0, u""_s}, {4, false, 4, u""_s}, {5, false, 4, u"모두 보기 →"_s}, {5, true, 5, u"접기"_s}};
    for (const auto &c : toggles) {
        EXPECT_EQ(feedShown(c.n, c.all), c.shown);
        EXPECT_EQ(feedToggle(c.n, c.all), c.toggle);
    }
}

// A team-mate whose name is the word "나" is told apart from me in the feed.
TEST_F(BoardTest, FeedTellsAMateNamedMeFromMe)
{
    // The finisher's account decides who is meant. The mate's card says 나 but carries another
    // account, so it gets 님 after the name, while mine becomes 나 although the card says 민지.
    const QDateTime today = QDateTime(QDate::currentDate(), QTime(9, 30));
    const QUuid myID = QUuid::createUuid();
    TeamCard mine = teamCard(u"a"_s), mate = teamCard(u"b"_s);
    mine.doneBy = u"민지"_s;
    mine.doneByID = myID;
    mine.doneAt = today;
    mate.doneBy = u"나"_s;
    mate.doneByID = QUuid::createUuid();
    mate.doneAt = today.addSecs(-60);
    team.folders[0].cards = {mine, mate};
    ts.setTeam(team, u"민지"_s);
    ts.store.setMyUserID(myID);
    const QList<FeedRow> rows = feedRows(ts.store, ts.team());
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].meta, u"나 · 09:30"_s);
    EXPECT_EQ(rows[1].meta, u"나 님 · 09:29"_s);
}

TEST_F(BoardTest, PickerGroupsNotesAndTitle)
{
    // The cards cover the note's order of choice. My current item comes first, then another person
    // doing the card, which hides the fact that it is assigned to me, then my own plan, then the
    // assignee's bare name, and for a free card no note at all.
    TeamCard mine = teamCard(u"a"_s);
    TeamCard doer = teamCard(u"b"_s);
    doer.doer = u"지훈"_s;
    doer.assignee = u"민지"_s;
    TeamCard literal = teamCard(u"c"_s);
    literal.assignee = u"나"_s;
    TeamCard other = teamCard(u"d"_s);
    other.assignee = u"수아"_s;
    TeamCard plain = teamCard(u"e"_s);
    TeamCard done = teamCard(u"f"_s);
    done.doneAt = QDateTime::currentDateTime();
    team.folders[0].cards = {mine, doer, literal, other, plain};
    team.folders[1].cards = {done};
    ts.setTeam(team);
    ts.store.startTeamCard(team.id, mine.id);
    const Team t = ts.team();
    const QList<PickGroup> g = pickGroups(t, std::nullopt);
    ASSERT_EQ(g.size(), 1); // the folder with only finished cards has no heading
    ASSERT_EQ(g[0].cards.size(), 5);
    const std::optional<QString> notes[] = {u"지금"_s, u"지훈 하는 중"_s, u"내 담당"_s, u"수아"_s, std::nullopt};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(pickNote(ts.store, g[0].cards[i]), notes[i]) << i;
    // The card given as the current one is left out of the choices, since changing to it would
    // change nothing, and its presence also switches the title.
    EXPECT_EQ(pickGroups(t, mine.id)[0].cards.size(), 4);
    EXPECT_EQ(pickTitle(t, std::nullopt), u"디자인팀 작업에서 고르기"_s);
    EXPECT_EQ(pickTitle(t, mine.id), u"다른 일로 바꾸기"_s);
}

TEST_F(BoardTest, HomeRowStatuses)
{
    // One moment is taken and passed to every call, so the cards of 599 and 600 s sit exactly on
    // either side of the limit however long the test runs.
    const QDateTime now = QDateTime::currentDateTime();
    TeamCard doing = teamCard(u"a"_s);
    doing.doer = u"지훈"_s;
    TeamCard literalMe = teamCard(u"b"_s);
    literalMe.doer = u"나"_s; // a doer comes from another member's presence: one named "나" is them
    TeamCard planned = teamCard(u"c"_s);
    // This card is both planned by me and asked of me, and the plan wins. Only a card without such
    // a plan shows its request.
    planned.assignee = u"민지"_s;
    planned.askFrom = u"지훈"_s;
    planned.askTo = u"민지"_s;
    TeamCard askMe = teamCard(u"d"_s);
    askMe.askFrom = u"지훈"_s;
    askMe.askTo = u"민지"_s;
    TeamCard askOther = teamCard(u"e"_s);
    askOther.askFrom = u"민지"_s;
    askOther.askTo = u"수아"_s;
    TeamCard fresh = teamCard(u"f"_s, now.addSecs(-599));
    TeamCard stale = teamCard(u"g"_s, now.addSecs(-600));
    // A request needs both sides to be shown as one. With only a sender the card is not a request,
    // yet it is not fresh either although it was made this moment, so its row stays empty.
    TeamCard halfAsk = teamCard(u"h"_s, now);
    halfAsk.askFrom = u"지훈"_s;
    team.folders[0].cards = {doing, literalMe, planned, askMe, askOther, fresh, stale, halfAsk};
    ts.setTeam(team);
    using K = RowStatus::Kind;
    const Team t = ts.team();
    const struct {
        K kind;
        QString text;
    } want[] = {{K::doing, u"지훈 하는 중"_s}, {K::doing, u"나 하는 중"_s}, {K::planned, u"내가 할 예정"_s},
                {K::ask, u""_s},                {K::ask, u""_s},              {K::fresh, u"방금"_s},
                {K::none, u""_s},               {K::none, u""_s}};
    for (int i = 0; i < 8; ++i) {
        const RowStatus r = rowStatus(ts.store, t.folders[0].cards[i], now);
        EXPECT_EQ(r.kind, want[i].kind) << i;
        EXPECT_EQ(r.text, want[i].text) << i;
    }
    const RowStatus a = rowStatus(ts.store, askMe, now);
    EXPECT_EQ(a.askFrom, u"지훈"_s);
    EXPECT_EQ(a.askTo, u"나에게 요청"_s);
    EXPECT_TRUE(a.askToMe);
    const RowStatus b = rowStatus(ts.store, askOther, now);
    EXPECT_EQ(b.askFrom, u"나"_s);
    EXPECT_EQ(b.askTo, u"수아에게 요청"_s);
    EXPECT_FALSE(rowStatus(ts.store, literalMe, now).mine);
    // The word 나 in the doer field did not make this card mine; starting it does. The card is then
    // read again from the store, because the local copy was made before the start.
    ts.store.startTeamCard(t.id, literalMe.id); // my now item: that is me doing it
    EXPECT_TRUE(rowStatus(ts.store, ts.store.teamCard(t.id, literalMe.id)->card, now).mine);
    EXPECT_EQ(rowStatus(ts.store, planned, now).avatarName, u"민지"_s);
    EXPECT_FALSE(rowStatus(ts.store, stale, now).avatarName);
}

TEST_F(BoardTest, TallyOrdersByCountThenName)
{
    // Takes a plain pointer so that a missing finisher (null) and an empty name can be told apart
    // when the card is made.
    auto done = [](const char *by) {
        TeamCard c = teamCard(u"x"_s);
        c.doneAt = QDateTime::currentDateTime();
        if (by)
            c.doneBy = QString::fromUtf8(by);
        return c;
    };
    ts.setTeam(team, u"팀원A"_s);
    // 나 is counted under my own name, here 팀원A. The finish without a name adds to the total of 4
    // but gets no entry, so the entries need not add up to the total.
    EXPECT_EQ(doneSummary(ts.store, {done("나"), done("팀원B"), done("팀원B"), done(nullptr)}),
              u"오늘 4개 · 팀원B 2 · 팀원A 1"_s);
    // 팀원A and 나 merge into 2 and come first; 가 and 다 tie at 1 and are ordered by name, not by
    // their place in the input. An empty name is counted in the total only, like a missing one.
    EXPECT_EQ(doneSummary(ts.store, {done("다"), done("가"), done(""), done("팀원A"), done("나")}),
              u"오늘 5개 · 팀원A 2 · 가 1 · 다 1"_s);
}

TEST_F(BoardTest, HomeGroupsSegmentsAndFinishedOrder)
{
    TeamCard a = teamCard(u"a"_s), b = teamCard(u"b"_s), c = teamCard(u"c"_s);
    b.doneAt = QDateTime::currentDateTime().addSecs(-100);
    c.doneAt = QDateTime::currentDateTime();
    team.folders[0].cards = {a, b};
    team.folders[1].cards = {c};
    ts.setTeam(team);
    const Team t = ts.team();
    // A chosen folder that is no longer in the team resolves to no choice, so the screen is not
    // left filtering on a name that matches nothing.
    EXPECT_EQ(homeSeg(u"없는 폴더"_s, t), std::nullopt);
    EXPECT_EQ(homeSeg(u"디자인"_s, t), u"디자인"_s);
    EXPECT_EQ(homeGroups(t, std::nullopt).size(), 1); // the folder with only finished cards has none
    // A folder chosen by name keeps its group even with no open cards, unlike in the view of all
    // folders, where it is left out.
    EXPECT_EQ(homeGroups(t, u"디자인"_s).size(), 1);
    const auto fin = finishedList(t, std::nullopt);
    ASSERT_EQ(fin.size(), 2);
    // The card from the second folder comes first because it was finished 100 s later, so the
    // order is by finish time and not by folder.
    EXPECT_EQ(fin[0].second.id, c.id);
    EXPECT_EQ(finishedCount(t, u"개발"_s), 1);
    // With the flag set the folder's name leads the line; without it the finisher does, if there
    // is one.
    EXPECT_EQ(doneRowMeta(ts.store, u"개발"_s, fin[1].second, true, QDateTime::currentDateTime()), u"개발 · 방금"_s);
    TeamCard byJ = b;
    byJ.doneBy = u"지훈"_s;
    EXPECT_EQ(doneRowMeta(ts.store, u"개발"_s, byJ, false, QDateTime::currentDateTime()), u"지훈이 완료함 · 방금"_s);
}

// A name of blanks trims to nothing, yet my place at the front is kept, which leaves the separator
// at the start of the text. The initial is then empty too and is not read from an empty string.
TEST_F(BoardTest, ClusterHelpStartsWithMyTrimmedName)
{
    ts.setTeam(team, u"   "_s);
    EXPECT_EQ(clusterHelp(ts.store, ts.team()), u" · 지훈"_s);
    EXPECT_EQ(clusterPeople(ts.store, ts.team())[0].initial, u""_s);
}

// Cutting each name is not enough, since several cut names side by side still make a wide line;
// the text is also broken into lines of at most kHelpLineMax.
TEST_F(BoardTest, ClusterHelpStaysNarrowWithHugeNames)
{
    team.members = {member(QString(300, u'A')), member(u"지훈"_s), member(QString(120, u'B'))};
    ts.setTeam(team, QString(300, u'M'));
    const QStringList lines = clusterHelp(ts.store, ts.team()).split(u'\n');
    EXPECT_EQ(lines.size(), 3);
    for (const QString &l : lines)
        EXPECT_LE(l.size(), kHelpLineMax) << l.toStdString();
    EXPECT_TRUE(lines[1].startsWith(QString(kPersonNameMax, u'A')));
}

TEST_F(BoardTest, AssignLineAndFooter)
{
    const QDateTime now = QDateTime::currentDateTime();
    TeamCard open = teamCard(u"a"_s);
    TeamCard mine = teamCard(u"b"_s);
    mine.assignee = u"민지"_s;
    TeamCard others = teamCard(u"c"_s);
    others.assignee = u"지훈"_s;
    TeamCard done = teamCard(u"d"_s);
    done.doneBy = u"지훈"_s;
    done.doneAt = now.addSecs(-300);
    TeamCard doneAnon = teamCard(u"e"_s);
    doneAnon.doneAt = now;
    TeamCard ask = teamCard(u"f"_s);
    ask.askFrom = u"지훈"_s;
    ask.askTo = u"민지"_s;
    TeamCard taken = teamCard(u"g"_s);
    taken.doer = u"수아"_s;
    team.folders[0].cards = {open, mine, others, done, doneAnon, ask, taken};
    ts.setTeam(team, u" 민지"_s);
    // The line and the footer are decided apart. A pending request still reads "담당자 정하기" in the
    // line and shows only in the footer, and a finish without a name drops its time as well as the
    // person.
    const struct {
        TeamCard card;
        QString text;
        Footer foot;
    } cases[] = {
        {open, u"담당자 정하기"_s, Footer::open},       {mine, u"내가 할 예정"_s, Footer::open},
        {others, u"지훈이 할 예정"_s, Footer::open},    {done, u"지훈이 완료함 · 방금"_s, Footer::finished},
        {doneAnon, u"완료됨"_s, Footer::finished},       {ask, u"담당자 정하기"_s, Footer::requested},
        {taken, u"수아가 하는 중"_s, Footer::taken},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(assignLine(ts.store, c.card, panelDoer(ts.store, c.card), now).text, c.text) << c.text.toStdString();
        EXPECT_EQ(footer(ts.store, c.card, false), c.foot) << c.text.toStdString();
        // Editing comes before every other state of the card, finished and taken ones included.
        EXPECT_EQ(footer(ts.store, c.card, true), Footer::editing);
    }
    // The badge shows the names as the card holds them, so 민지 stays 민지 here although that is me,
    // while the status row says 나 for the same person.
    EXPECT_EQ(requestBadge(ts.store, ask), u"지훈 → 민지"_s);
    TeamCard fromMe = ask;
    fromMe.askFrom = u"나"_s;
    fromMe.askTo = u"지훈"_s;
    EXPECT_EQ(requestBadge(ts.store, fromMe), u"나 → 지훈"_s);
    EXPECT_EQ(requestBadge(ts.store, done), u""_s);

    ts.store.startTeamCard(team.id, open.id);
    const TeamCard nowCard = ts.store.teamCard(team.id, open.id)->card;
    const AssignLine a = assignLine(ts.store, nowCard, panelDoer(ts.store, nowCard), now);
    EXPECT_EQ(a.text, u"내가 하는 중"_s);
    EXPECT_TRUE(a.pulse);
    EXPECT_FALSE(a.softPulse);
    EXPECT_TRUE(a.accentText);
    EXPECT_EQ(footer(ts.store, nowCard, false), Footer::working);
    const QList<Person> ps = people(ts.store, team.id);
    ASSERT_EQ(ps.size(), 2);
    EXPECT_EQ(ps[0], (Person{u"민지"_s, std::nullopt, true}));
    EXPECT_EQ(ps[1].name, u"지훈"_s);
    EXPECT_TRUE(pickChecked(a, ps[0]));
    EXPECT_FALSE(pickChecked(a, ps[1]));
}

// People on cards are told apart by account: a member named "나", or named like me, is that
// member, with their own words and face; cards from before accounts were kept go by name.
TEST_F(BoardTest, AMemberNamedLikeMeIsThatMember)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QUuid me = QUuid::createUuid();
    TeamMember na = member(u"나"_s);
    na.userID = QUuid::createUuid();
    TeamMember twin = member(u"민지"_s);
    twin.userID = QUuid::createUuid();
    team.members = {na, twin};
    // Puts the person either in the assignee fields or in the finisher fields, never in both, so
    // each case tests one path. Finishes are 30 s old to make their text end in "방금".
    auto card = [&](const char *text, std::optional<QString> by, std::optional<QUuid> byID, bool asAssignee) {
        TeamCard c = teamCard(QString::fromUtf8(text));
        if (asAssignee) {
            c.assignee = by;
            c.assigneeID = byID;
        } else {
            c.doneBy = by;
            c.doneByID = byID;
            c.doneAt = now.addSecs(-30);
        }
        return c;
    };
    // The checks further down pick cards 0, 4 and 5 by position, so a new case belongs at the end.
    const struct {
        const char *name;
        TeamCard card;
        QString line;
        bool mine;
    } cases[] = {
        {"finished by the member named 나", card("a", u"나"_s, na.userID, false), u"나가 완료함 · 방금"_s, false},
        {"finished by my namesake", card("b", u"민지"_s, twin.userID, false), u"민지가 완료함 · 방금"_s, false},
        {"finished by me", card("c", u"민지"_s, me, false), u"내가 완료함 · 방금"_s, true},
        {"assigned to the member named 나", card("d", u"나"_s, na.userID, true), u"나가 할 예정"_s, false},
        {"assigned to my namesake", card("e", u"민지"_s, twin.userID, true), u"민지가 할 예정"_s, false},
        {"assigned to me", card("f", u"민지"_s, me, true), u"내가 할 예정"_s, true},
        {"an old card without accounts", card("g", u"민지"_s, std::nullopt, true), u"내가 할 예정"_s, true},
    };
    for (const auto &c : cases)
        team.folders[0].cards.append(c.card);
    ts.setTeam(team, u"민지"_s);
    ts.store.setMyUserID(me);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const AssignLine a = assignLine(ts.store, c.card, panelDoer(ts.store, c.card), now);
        EXPECT_EQ(a.text, c.line);
        EXPECT_EQ(a.personIsMe, c.mine);
        if (c.card.assignee)
            EXPECT_EQ(ts.store.plannedByMe(c.card), c.mine);
        else
            EXPECT_EQ(finisherText(ts.store, *c.card.doneBy, c.card.doneByID), c.mine ? u"내가 완료함"_s : c.line.section(u" · "_s, 0, 0));
    }
    // The picker checks the namesake's row for their card, and only mine for mine.
    const QList<Person> ps = people(ts.store, team.id);
    // The order is me, then the members as the team lists them, so index 2 is the namesake.
    ASSERT_EQ(ps.size(), 3);
    const AssignLine theirs = assignLine(ts.store, cases[4].card, std::nullopt, now);
    EXPECT_EQ(QList<bool>({pickChecked(theirs, ps[0]), pickChecked(theirs, ps[1]), pickChecked(theirs, ps[2])}),
              QList<bool>({false, false, true}));
    const AssignLine ours = assignLine(ts.store, cases[5].card, std::nullopt, now);
    EXPECT_EQ(QList<bool>({pickChecked(ours, ps[0]), pickChecked(ours, ps[1]), pickChecked(ours, ps[2])}),
              QList<bool>({true, false, false}));

    // Assigning through the picker keeps the account; the count of my plans follows it.
    ts.store.assign(team.id, cases[0].card.id, ps[2].name, ps[2].userID);
    EXPECT_EQ(ts.store.teamCard(team.id, cases[0].card.id)->card.assigneeID, twin.userID);
    EXPECT_FALSE(ts.store.plannedByMe(ts.store.teamCard(team.id, cases[0].card.id)->card));
    // Accepting replaces the account as well as the person. If the namesake's account stayed on
    // the card, it would still count as theirs.
    ts.store.acceptAsk(team.id, cases[0].card.id);
    EXPECT_EQ(ts.store.teamCard(team.id, cases[0].card.id)->card.assigneeID, me);
}

} // namespace

namespace {
// Gives the encoded form that setMemberPhoto takes. PNG loses nothing, so a single pixel is enough
// later to tell whose photo came back. The byte array is declared before the buffer that writes
// into it and therefore outlives it.
QByteArray png(QColor c)
{
    QImage img(4, 4, QImage::Format_ARGB32);
    img.fill(c);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}
} // namespace

// The faces value answers as the store would for me, other members, a name without an account
// or a photo, and an unassigned card; the painters read it instead of the store.
TEST(TeamFaces, PhotosResolvedOnceAsTheStoreWould)
{
    TeamStore ts;
    const QUuid myID = QUuid::createUuid(), jihunID = QUuid::createUuid(), suaID = QUuid::createUuid();
    Team t = Team::create(u"팀"_s);
    TeamMember jihun = member(u"지훈"_s), sua = member(u"수아"_s), hana = member(u"하나"_s);
    jihun.userID = jihunID;
    sua.userID = suaID;
    TeamMember jihun2 = member(u"지훈"_s); // a later member of the same name: the first counts
    jihun2.userID = QUuid::createUuid();
    t.members = {jihun, sua, hana, jihun2};
    ts.setTeam(t, u" 민지\t"_s);
    ts.store.setMyUserID(myID);
    QImage mine(4, 4, QImage::Format_ARGB32);
    mine.fill(Qt::red);
    ts.store.savePhoto(mine, QRectF(0, 0, 4, 4));
    ts.store.setMemberPhoto(jihunID, png(Qt::blue));
    // The second 지훈 gets a photo of another colour, so that a lookup by name which took the wrong
    // member would show up as green.
    ts.store.setMemberPhoto(jihun2.userID.value(), png(Qt::green));

    // Built only after all the photos are in place, because the value holds what the store had at
    // this moment.
    const TeamFaces faces = teamFaces(ts.store, ts.team());
    EXPECT_EQ(faces.myName, u"민지"_s);
    EXPECT_FALSE(faces.myPhoto.isNull());
    EXPECT_FALSE(faces.memberPhoto(jihunID).isNull());
    EXPECT_TRUE(faces.memberPhoto(suaID).isNull());
    EXPECT_TRUE(faces.memberPhoto(std::nullopt).isNull());

    // The last case has an account but no name: the missing name alone means unassigned, so the
    // photo behind that account must not be shown.
    struct Case {
        const char *name;
        std::optional<QString> who;
        std::optional<QUuid> id;
        bool shown;
    } cases[] = {
        {"me by account", u"민지"_s, myID, true},
        {"me by name", u"민지"_s, std::nullopt, true},
        {"me as 나", u"나"_s, std::nullopt, true},
        {"member by account", u"지훈"_s, jihunID, true},
        {"member by name: the first of that name", u"지훈"_s, std::nullopt, true},
        {"member with no photo", u"수아"_s, suaID, false},
        {"member without an account", u"하나"_s, std::nullopt, false},
        {"someone not in the team", u"누구"_s, std::nullopt, false},
        {"unassigned", std::nullopt, jihunID, false},
    };
    for (const Case &c : cases) {
        const QImage got = faces.photo(c.who, c.id);
        EXPECT_EQ(!got.isNull(), c.shown) << c.name;
        // QImage compares by size and content, so the two answers need not share data, and two
        // null images count as equal.
        EXPECT_EQ(got, ts.store.photo(c.who, t.id, c.id)) << c.name;
    }
    EXPECT_EQ(faces.photo(u"지훈"_s, std::nullopt).pixelColor(0, 0), QColor(Qt::blue));

    // No team: only me.
    const TeamFaces alone = teamFaces(ts.store, std::nullopt);
    // The store still has 지훈's photo, but without a team there are no members to look a name up
    // in.
    EXPECT_TRUE(alone.photo(u"지훈"_s, std::nullopt).isNull());
    EXPECT_FALSE(alone.photo(u"나"_s, std::nullopt).isNull());
}

// The viewer value built once per refresh answers "is that me / my card / whose account" as the
// store does, where a copy could drift: a name padded with a wide space, a name given as "나",
// an account that outranks the name, a name whose first member has no account, a member of
// another team, and my now item.
TEST(TeamFaces, ViewerAnswersAsTheStoreWould)
{
    TeamStore ts;
    const QUuid myID = QUuid::createUuid(), jihunID = QUuid::createUuid(), otherID = QUuid::createUuid();
    Team t = Team::create(u"팀"_s);
    TeamMember jihunNoAccount = member(u"지훈"_s), jihun = member(u"지훈"_s);
    jihun.userID = jihunID;
    // The first 지훈 has no account, so a lookup that stopped at the first matching name would find
    // nothing.
    t.members = {jihunNoAccount, jihun};
    TeamCard mineNow = teamCard(u"a"_s), planned = teamCard(u"b"_s), theirs = teamCard(u"c"_s);
    planned.assignee = u"나"_s;
    theirs.assignee = u"민지"_s;
    theirs.assigneeID = jihunID; // the account outranks the name
    t.folders = {TeamFolder{u"개발"_s, {mineNow, planned, theirs}}};
    Team other = Team::create(u"다른 팀"_s);
    TeamMember sua = member(u"수아"_s);
    sua.userID = otherID;
    other.members = {sua};
    // U+3000 is the wide space of East Asian text. It counts as white space in Qt, so trimming has
    // to remove it as it does the ordinary space at the end.
    ts.setTeam(t, u"\u3000민지 "_s);
    AppState s = ts.store.s();
    s.teams.append(other);
    ts.store.setS(s);
    ts.store.setMyUserID(myID);
    // My current item has to be set before the viewer value is built, since that value does not
    // follow later changes in the store.
    ts.store.startTeamCard(t.id, mineNow.id);

    const TeamFaces v = teamFaces(ts.store, ts.team());
    // With an account given, the name is not consulted: my account under 지훈 is me, and 민지 under
    // another account is not. The name counts only when there is no account.
    struct Case {
        const char *name;
        std::optional<QString> who;
        std::optional<QUuid> id;
    } cases[] = {
        {"my name inside wide spaces", u"민지"_s, std::nullopt},
        {"나", u"나"_s, std::nullopt},
        {"my account under another name", u"지훈"_s, myID},
        {"my name under another account", u"민지"_s, jihunID},
        {"someone else", u"지훈"_s, std::nullopt},
        {"no name", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(v.isMe(c.who, c.id), ts.store.isMe(c.who, c.id)) << c.name;
    EXPECT_TRUE(v.isMe(u"민지"_s));
    const Team team = ts.team(); // a copy: the loop must not walk a temporary's cards
    for (const TeamCard &c : team.folders[0].cards) {
        EXPECT_EQ(v.doing(c.id), ts.store.iAmDoing(c.id)) << c.text.toStdString();
        EXPECT_EQ(v.planned(c), ts.store.plannedByMe(c)) << c.text.toStdString();
    }
    // The loop shows only that both sides agree, which they would also do if both said false, so
    // the true answers are pinned here as well.
    EXPECT_TRUE(v.doing(mineNow.id));
    EXPECT_TRUE(v.planned(ts.team().folders[0].cards[1]));
    EXPECT_EQ(v.memberID(u"지훈"_s), jihunID);  // the first of that name with an account
    EXPECT_EQ(v.memberID(u"수아"_s), otherID);  // from any team
    EXPECT_EQ(v.memberID(u"누구"_s), std::nullopt);
    // The faces follow: my photo by my name even inside wide spaces.
    QImage mine(4, 4, QImage::Format_ARGB32);
    mine.fill(Qt::red);
    ts.store.savePhoto(mine, QRectF(0, 0, 4, 4));
    // A second value is needed because the first was built before the photo was saved.
    const TeamFaces f = teamFaces(ts.store, ts.team());
    EXPECT_EQ(f.photo(u"민지"_s, std::nullopt), ts.store.photo(u"민지"_s, t.id, std::nullopt));
    EXPECT_FALSE(f.photo(u"민지"_s, std::nullopt).isNull());
}
