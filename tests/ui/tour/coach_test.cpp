/*
 * Checks how the tour's state turns into a coach card: which card a step and mode get, its
 * wording, place and button, and when the team-mate's screen and notice appear. Each test builds a
 * CoachInput, changes the fields it is about and compares the result of coachSpec, or of
 * coachSignature, which tells apart inputs that need a different card. Korean texts are compared
 * literally, so a change of wording in the application has to be made here too. The reason why the
 * hot key is out of reach is global state, which the test that sets it puts back.
 */
#include "ui/tour/TourCoach.h"
#include "platform/CaptureKey.h"

#include <gtest/gtest.h>

using namespace varno;
using namespace varno::tour;
using S = TourStep;
using M = TourMode;
using K = CoachPlace::Kind;

namespace {
// Defaults describe a tour where nothing was copied, nobody joined and nothing was saved. Flags
// without a parameter, such as noTray, noHotKey and savedTeam, are set on the returned value by
// the tests that need them.
CoachInput ci(S step, M mode, bool copied = false, bool mateIn = false, std::optional<Tour::Saved> last = std::nullopt,
              QString team = QStringLiteral("Quorvelle"), QString mate = QString())
{
    CoachInput in;
    in.step = step;
    in.mode = mode;
    in.copied = copied;
    in.mateIn = mateIn;
    in.last = std::move(last);
    in.teamName = std::move(team);
    in.mate = std::move(mate);
    return in;
}
} // namespace

// The particles come from the app's one Korean helper: the team name's direction particle in
// the folder card, the new folder's object particle and the mate's subject particle.
TEST(TourCoach, ParticlesAfterNames)
{
    struct Case {
        QString name;
        QString direction, object;
    };
    // The last sound of the name decides. A vowel takes 로 and 를, a final consonant takes 으로 and 을,
    // but a final ㄹ takes 로 while keeping 을. 서울 is the row that tells these two rules apart, so
    // one shared "ends in a consonant" check would fail on it. A Latin name ending in a vowel
    // letter and an empty name use the vowel forms.
    const Case cases[] = {
        {QStringLiteral("디자이너"), QStringLiteral("로"), QStringLiteral("를")},
        {QStringLiteral("마케팅팀"), QStringLiteral("으로"), QStringLiteral("을")},
        {QStringLiteral("디자인"), QStringLiteral("으로"), QStringLiteral("을")},
        {QStringLiteral("서울"), QStringLiteral("로"), QStringLiteral("을")},
        {QStringLiteral("Quorvelle"), QStringLiteral("로"), QStringLiteral("를")},
        {QString(), QStringLiteral("로"), QStringLiteral("를")},
    };
    for (const auto &c : cases) {
        CoachInput folder = ci(S::folder, M::joined);
        folder.teamName = c.name;
        // The particle follows the closing quote but is chosen by the name inside it: "서울"로 보낸 일만,
        // "디자인"으로 보낸 일만.
        EXPECT_TRUE(coachSpec(folder)->content.body.contains(QLatin1Char('"') + c.name + QLatin1Char('"') + c.direction
                                                             + QStringLiteral(" 보낸 일만")))
            << c.name.toStdString();
        // The empty row stands for a missing team name and is compared for the direction particle
        // only.
        if (c.name.isEmpty())
            continue;
        // The third value marks the folder as new and the fourth says the line did not go to a
        // team; together they select the title that carries the object particle, as in 새 폴더 #서울을
        // 만들고 넣었어요.
        const auto saved = coachSpec(ci(S::folderSaved, M::personal, false, false,
                                        Tour::Saved{QStringLiteral("x"), c.name, true, false}));
        EXPECT_EQ(saved->content.title, QStringLiteral("새 폴더 #") + c.name + c.object + QStringLiteral(" 만들고 넣었어요."))
            << c.name.toStdString();
    }
}

// Without a tray nothing on screen shows the cloud: the card itself opens the pick, or the
// tour would stop at this step.
TEST(TourCoach, SavedWithoutTrayOpensThePickFromTheCard)
{
    CoachInput in = ci(S::saved, M::personal);
    in.noTray = true;
    const auto spec = coachSpec(in);
    ASSERT_TRUE(spec);
    EXPECT_EQ(spec->action, CoachAction::openPick);
    // With a tray this card has neither action nor button, as the "saved" row of
    // CardPerStepAndMode shows; both appear only because there is no item to press.
    EXPECT_TRUE(spec->content.btn.has_value());
    EXPECT_FALSE(spec->content.body.contains(QStringLiteral("↑")));
    // The signature has to change with the flag, or the two variants would pass for the same card.
    EXPECT_NE(coachSignature(in), coachSignature(ci(S::saved, M::personal)));
}

// With the hot key held elsewhere the keys card says so and points at its own key picture (which
// opens the sheet); the picture's hint offers only the click there and on the folder card.
TEST(TourCoach, KeyHeldElsewhereTheKeysCardSaysSo)
{
    for (M m : {M::personal, M::creator}) {
        CoachInput in = ci(S::keys, m);
        // Taken before the flag is set, so both specs come from the same input and differ by
        // noHotKey alone.
        const auto plain = coachSpec(in);
        in.noHotKey = true;
        const auto spec = coachSpec(in);
        ASSERT_TRUE(plain && spec);
        EXPECT_TRUE(spec->content.body.contains(QStringLiteral("Alt+Space")));
        EXPECT_TRUE(spec->content.keys) << "the picture is what opens the sheet";
        // Only wording and hint react to the held key; the card stays where it was.
        EXPECT_EQ(spec->place, plain->place);
        EXPECT_NE(coachSignature(in), coachSignature(ci(S::keys, m)));
        EXPECT_TRUE(spec->content.keysHeld);
        EXPECT_FALSE(plain->content.keysHeld);
        CoachInput folder = ci(S::folder, m);
        folder.noHotKey = true;
        const auto folderHeld = coachSpec(folder);
        ASSERT_TRUE(folderHeld);
        EXPECT_TRUE(folderHeld->content.keysHeld);
        // On the folder card the title is unchanged, so the difference has to come through
        // keysHeld, and the signature must follow it.
        EXPECT_EQ(folderHeld->content.title, coachSpec(ci(S::folder, m))->content.title);
        EXPECT_NE(coachSignature(folder), coachSignature(ci(S::folder, m)));
    }
    EXPECT_TRUE(tourviews::CoachCard::keysHint(true).contains(QStringLiteral("대신 여기를 눌러"))) << "the click, not the key";
    // 누른 채로 speaks of holding a key down, which is no use when the key does not reach the
    // application.
    EXPECT_FALSE(tourviews::CoachCard::keysHint(true).contains(QStringLiteral("누른 채로")));
}

// The keys card gives the true reason: on X11 another program holds Alt+Space; on a Wayland
// session no program does (the session gives the key to none), so it never says one does.
TEST(TourCoach, TheKeysCardSaysWhyTheKeyIsOutOfReach)
{
    // `says` is the reason expected for a gap, and `never` is a phrase that belongs to the other
    // reason. Each body is checked for both, so a card that listed the two reasons together would
    // fail.
    const struct {
        platform::KeyGap gap;
        const char *says;
        const char *never;
    } cases[] = {
        {platform::KeyGap::heldByOther, "다른 프로그램이 Alt+Space를 쓰고 있어요.", "Wayland"},
        {platform::KeyGap::waylandSession, "이 데스크톱(Wayland)은 Alt+Space를 앱에 넘겨주지 않아요.", "다른 프로그램"},
    };
    for (const auto &c : cases) {
        // The reason is read from this global setting, while noHotKey on the input is what makes
        // the card mention it. Both have to be set.
        platform::setCaptureKeyGap(c.gap);
        CoachInput in = ci(S::keys, M::personal);
        in.noHotKey = true;
        const auto spec = coachSpec(in);
        ASSERT_TRUE(spec);
        EXPECT_TRUE(spec->content.body.contains(QString::fromUtf8(c.says))) << spec->content.body.toStdString();
        EXPECT_FALSE(spec->content.body.contains(QString::fromUtf8(c.never))) << spec->content.body.toStdString();
        // Whatever the reason, the way on is the same: press the key picture below.
        EXPECT_TRUE(spec->content.body.endsWith(QStringLiteral("아래 키 그림을 눌러 열어보세요.")));
    }
    // Put back so that tests running later in the same process do not see the Wayland reason.
    platform::setCaptureKeyGap(platform::KeyGap::none);
}

// Without a tray the pinned item shows nowhere at the top: the card must not point there.
TEST(TourCoach, PinnedWithoutTrayDoesNotPointAtTheTop)
{
    CoachInput in = ci(S::pinned, M::personal);
    in.noTray = true;
    const auto spec = coachSpec(in);
    ASSERT_TRUE(spec);
    EXPECT_FALSE(spec->content.title.contains(QStringLiteral("↑")));
    EXPECT_FALSE(spec->content.body.contains(QStringLiteral("↑")));
    // Dropping the arrow must not drop the button's action, since it is what leads on to the
    // folder step.
    EXPECT_EQ(spec->action, CoachAction::toFolder) << "the way on stays";
    EXPECT_NE(coachSignature(in), coachSignature(ci(S::pinned, M::personal)));
    // The same card with a tray does carry the arrow, which shows that the checks above test the
    // flag and not a text that lacks the arrow anyway.
    EXPECT_EQ(coachSpec(ci(S::pinned, M::personal))->content.title, QStringLiteral("화면 맨 위를 보세요 ↑"));
}

// An empty result means that no coach card is wanted. The listed steps give none in each of the
// four modes, so a new mode belongs in the inner list.
TEST(TourCoach, NoCardWhereOtherPanelsCarryTheStep)
{
    for (S s : {S::welcome, S::leaving, S::sheet, S::picking, S::appTips, S::joinSheet, S::joinedChoice, S::login})
        for (M m : {M::personal, M::invited, M::joined, M::creator})
            EXPECT_FALSE(coachSpec(ci(s, m))) << int(s);
    // The folderSaved card is worded from the saved record, so without one there is no card,
    // although the step otherwise has one.
    EXPECT_FALSE(coachSpec(ci(S::folderSaved, M::personal))) << "nothing saved yet";
}

// One row per variant of a card. The mode decides the place: after a save, the personal tour's
// card sits under the item, while the invited, joined and creator rows sit beside the team-mate's
// screen.
TEST(TourCoach, CardPerStepAndMode)
{
    struct Case {
        const char *name;
        CoachInput in;
        QString title;
        CoachPlace place;
        CoachAction action;
        std::optional<QString> btn;
    };
    // The text is the same in each row because no title quotes it; folder, newness and team are
    // what select the wording.
    const auto saved = [](std::optional<QString> folder, bool isNew, bool team) {
        return Tour::Saved{QStringLiteral("장보기"), folder, isNew, team};
    };
    // The folderSaved titles follow the record. A team record names the team, with the folder if
    // there is one: 디자인 · #기본에 들어갔어요, or 디자인 팀 할 일로 들어갔어요 without. For a personal record a new
    // folder is announced as made, an existing one as filled, and no folder gives 치워뒀어요.
    const Case cases[] = {
        {"keys", ci(S::keys, M::invited), QStringLiteral("할 일이 생각나면 바로 적어요."), {K::centered, 420, 0.28},
         CoachAction::none, std::nullopt},
        {"saved", ci(S::saved, M::personal), QStringLiteral("저장됐어요."), {K::underItem, 300, 0}, CoachAction::none,
         std::nullopt},
        {"pinned, invited", ci(S::pinned, M::invited), QStringLiteral("다른 사람 화면엔 \"개인 작업 중\"으로만 떠요."),
         {K::besideMate, 320, 0}, CoachAction::toFolder, QStringLiteral("다음")},
        {"pinned, personal", ci(S::pinned, M::personal), QStringLiteral("화면 맨 위를 보세요 ↑"), {K::underItem, 340, 0},
         CoachAction::toFolder, QStringLiteral("다음")},
        {"folder, personal", ci(S::folder, M::personal), QStringLiteral("또 떠올랐어요? 이번엔 폴더까지."),
         {K::centered, 420, 0.28}, CoachAction::none, std::nullopt},
        {"folder, team", ci(S::folder, M::creator), QStringLiteral("팀과 같이 할 일만 팀으로 보내요."), {K::centered, 420, 0.3},
         CoachAction::none, std::nullopt},
        {"new folder", ci(S::folderSaved, M::personal, false, false, saved(QStringLiteral("여행"), true, false)),
         QStringLiteral("새 폴더 #여행을 만들고 넣었어요."), {K::underItem, 320, 0}, CoachAction::openApp,
         QStringLiteral("앱 열어보기")},
        {"new open folder", ci(S::folderSaved, M::personal, false, false, saved(QStringLiteral("일기"), true, false)),
         QStringLiteral("새 폴더 #일기를 만들고 넣었어요."), {K::underItem, 320, 0}, CoachAction::openApp,
         QStringLiteral("앱 열어보기")},
        {"existing folder", ci(S::folderSaved, M::invited, false, false, saved(QStringLiteral("일기"), false, false)),
         QStringLiteral("#일기 폴더에 넣었어요."), {K::besideMate, 320, 0}, CoachAction::openApp,
         QStringLiteral("앱 열어보기")},
        {"inbox", ci(S::folderSaved, M::personal, false, false, saved(std::nullopt, false, false)),
         QStringLiteral("치워뒀어요."), {K::underItem, 320, 0}, CoachAction::openApp, QStringLiteral("앱 열어보기")},
        {"team folder", ci(S::folderSaved, M::creator, false, false, saved(QStringLiteral("기본"), false, true), QStringLiteral("디자인")),
         QStringLiteral("디자인 · #기본에 들어갔어요."), {K::besideMate, 320, 0}, CoachAction::openApp,
         QStringLiteral("앱 열어보기")},
        {"team default folder", ci(S::folderSaved, M::joined, false, false, saved(std::nullopt, false, true), QStringLiteral("디자인")),
         QStringLiteral("디자인 팀 할 일로 들어갔어요."), {K::besideMate, 320, 0}, CoachAction::openApp,
         QStringLiteral("앱 열어보기")},
        {"invite", ci(S::invite, M::creator), QStringLiteral("팀원을 불러볼까요?"), {K::centered, 420, 0.3},
         CoachAction::copyInvite, QStringLiteral("초대 링크 복사")},
        {"invite, copied", ci(S::invite, M::creator, true, false, std::nullopt, QStringLiteral("Quorvelle"), QStringLiteral("한결")),
         QStringLiteral("링크를 복사했어요."), {K::centered, 420, 0.3}, CoachAction::toFolder,
         QStringLiteral("팀 할 일 먼저 만들기")},
    };
    for (const auto &c : cases) {
        const auto spec = coachSpec(c.in);
        // Stops before the dereferences below; the row's name in the message says which case had
        // no card.
        ASSERT_TRUE(spec) << c.name;
        EXPECT_EQ(spec->content.title, c.title) << c.name;
        EXPECT_EQ(spec->place, c.place) << c.name;
        EXPECT_EQ(spec->action, c.action) << c.name;
        EXPECT_EQ(spec->content.btn, c.btn) << c.name;
        // The width is held in both the place and the content, and the two must agree: a row with
        // 320 in its place expects 320 in the content.
        EXPECT_EQ(spec->content.width, c.place.width) << c.name;
    }
}

TEST(TourCoach, BodiesWithNames)
{
    // A saved line that went to a team says where: the team, not the person's cloud.
    CoachInput toTeam = ci(S::saved, M::personal);
    // A set savedTeam changes the body and must change the signature with it, although step, mode
    // and the other fields are equal.
    toTeam.savedTeam = QStringLiteral("디자인팀");
    EXPECT_EQ(coachSpec(toTeam)->content.body, QStringLiteral("디자인팀에 들어갔어요. 팀 할 일로 팀원도 함께 봐요."));
    EXPECT_NE(coachSignature(toTeam), coachSignature(ci(S::saved, M::personal)));

    CoachInput folder = ci(S::folder, M::invited);
    folder.teamName = QStringLiteral("디자인");
    // The name is followed by 으로 here because 디자인 ends in a consonant other than ㄹ.
    EXPECT_EQ(coachSpec(folder)->content.body,
              QStringLiteral("\"내 작업\"은 나만 보고, \"디자인\"으로 보낸 일만 팀이 봐요. 입력창 왼쪽에서 바꾸고 끝에 #팀폴더를 붙여요."));
    EXPECT_TRUE(coachSpec(folder)->content.keys);
    EXPECT_EQ(coachSpec(folder)->content.skip, QStringLiteral("건너뛰기"));

    CoachInput copied = ci(S::invite, M::creator, true);
    // The three names tried here end in a consonant, so each takes the subject particle 이: 한결이,
    // 새봄이, 팀원이.
    copied.mate = QStringLiteral("한결");
    // The creator's cards wait over the window as long as the team does: they can be put away.
    EXPECT_EQ(coachSpec(copied)->content.skip, QStringLiteral("건너뛰기"));
    EXPECT_EQ(coachSpec(ci(S::invite, M::creator))->content.skip, QStringLiteral("건너뛰기"));
    EXPECT_TRUE(coachSpec(copied)->content.body.startsWith(QStringLiteral("메신저로 보내주세요. 한결이 들어오면")));
    copied.mate = QStringLiteral("새봄");
    EXPECT_TRUE(coachSpec(copied)->content.body.startsWith(QStringLiteral("메신저로 보내주세요. 새봄이 들어오면")));
    copied.mate = QStringLiteral("팀원");
    EXPECT_TRUE(coachSpec(copied)->content.body.startsWith(QStringLiteral("메신저로 보내주세요. 팀원이 들어오면")));

    CoachInput waiting = ci(S::folderSaved, M::creator);
    waiting.last = Tour::Saved{QStringLiteral("x"), std::nullopt, false, true};
    // Until someone has joined, the card speaks of what the team-mate will see; it must not claim
    // that the line is on their screen already.
    EXPECT_EQ(coachSpec(waiting)->content.body, QStringLiteral("팀원이 들어오면 바로 이 목록을 보게 돼요."));
    waiting.mateIn = true;
    // The arrow points at the team-mate's screen, which for a creator is wanted at this step only
    // once mateIn is true; MateScreen holds the matching rows.
    EXPECT_EQ(coachSpec(waiting)->content.body, QStringLiteral("팀원 모두의 화면에 바로 떴어요 →"));
}

// Two inputs must share a signature exactly when the same card can serve both: too few differences
// would leave an old card up, too many would rebuild it for nothing.
TEST(TourCoach, SignatureFollowsWhatTheCardTakes)
{
    CoachInput a = ci(S::folderSaved, M::creator);
    a.last = Tour::Saved{QStringLiteral("a|b"), QStringLiteral("c"), false, true};
    CoachInput b = a;
    // Joined with a bare bar, both records would read a|b|c. The pair passes only if the signature
    // keeps the border between text and folder.
    b.last = Tour::Saved{QStringLiteral("a"), QStringLiteral("b|c"), false, true};
    EXPECT_NE(coachSignature(a), coachSignature(b)) << "different records never read alike";
    CoachInput c = a;
    c.mateIn = true;
    EXPECT_NE(coachSignature(a), coachSignature(c));
    CoachInput d = a;
    d.teamName = QStringLiteral("다른 팀"); // read live by the card, not rebuilt
    EXPECT_EQ(coachSignature(a), coachSignature(d));
    // Fixes the whole format for a plain input: step, mode, two flags and "none" for the missing
    // record, parted by bars.
    EXPECT_EQ(coachSignature(ci(S::keys, M::personal)), QStringLiteral("keys|personal|false|false|none"));
}

TEST(TourCoach, MateScreen)
{
    struct Case {
        S step;
        M mode;
        bool mateIn, popover, want;
    };
    // An invited user has the team-mate's screen at pinned and folderSaved without waiting for an
    // arrival, but not while the popover is open. A creator has it only after the mate came in.
    // The personal row gets none even with mateIn set, nor does a joined user at the invite step.
    const Case cases[] = {
        {S::pinned, M::invited, false, false, true},     {S::folderSaved, M::invited, false, false, true},
        {S::pinned, M::invited, false, true, false},     {S::folder, M::invited, true, false, false},
        {S::pinned, M::personal, true, false, false},    {S::folderSaved, M::creator, false, false, false},
        {S::folderSaved, M::creator, true, false, true}, {S::invite, M::creator, true, false, true},
        {S::invite, M::joined, true, false, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(mateWanted(c.step, c.mode, c.mateIn, c.popover), c.want) << int(c.step) << int(c.mode);

    const Tour::Saved team{QStringLiteral("시안 보내기"), std::nullopt, false, true};
    // The name is trimmed before its particle is chosen: " 민준 " becomes 민준 and, ending in a
    // consonant, 민준이.
    EXPECT_EQ(mateNotice(S::folderSaved, team, QStringLiteral(" 민준 "), QStringLiteral("디자인")),
              QStringLiteral("민준이 디자인에 새 할 일을 추가했어요 · 시안 보내기"));
    // With no name only the particle remains, in its vowel form 가; the rest of the notice is
    // unchanged.
    EXPECT_EQ(mateNotice(S::folderSaved, team, QString(), QStringLiteral("디자인")),
              QStringLiteral("가 디자인에 새 할 일을 추가했어요 · 시안 보내기"));
    // A personal line gives no notice, because a team-mate would not see it.
    EXPECT_TRUE(mateNotice(S::folderSaved, Tour::Saved{QStringLiteral("x"), std::nullopt, false, false},
                           QStringLiteral("민준"), QStringLiteral("디자인")).isEmpty());
    // The record alone is not enough: the same team record at another step gives an empty notice.
    EXPECT_TRUE(mateNotice(S::invite, team, QStringLiteral("민준"), QStringLiteral("디자인")).isEmpty());
}
