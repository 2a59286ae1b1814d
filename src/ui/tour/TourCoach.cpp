/*
 * Turns the tour's state into the coach card's text, place and button action, and into the
 * team-mate's visibility and notice line. The functions keep no state: what they need arrives as
 * arguments, apart from the reason the capture key is held, which is asked of the platform.
 * coachSpec() chooses by step first, then by mode and flags, and the first matching case wins.
 * coachSignature() reduces the same input to one text that can be compared from one render to the
 * next.
 */
#include "ui/tour/TourCoach.h"

#include "model/Korean.h"
#include "platform/PlatformWords.h"
#include "ui/kit/PlainText.h"

namespace varno::tour {

namespace {

using Kind = CoachPlace::Kind;

// The creator's cards wait over the window for as long as the team does: they can be put away.
const QString kPutAway = QStringLiteral("건너뛰기");
// Why the key does not reach us here (another program, or a Wayland session), and what to do.
QString hotKeyHeld()
{
    QString why = platform::words::captureKeyReason();
    if (why.isEmpty()) // told only that the key is held (a picture of the card, say)
        why = QStringLiteral("다른 프로그램이 Alt+Space를 쓰고 있어요.");
    return why + QStringLiteral(" 아래 키 그림을 눌러 열어보세요.");
}

// A name in a card's sentence: its start, so the words around it stay in a line or two. The
// particle after it still reads the whole name.
QString named(const QString &name)
{
    return kit::PlainText::shortName(name);
}

CoachSpec spec(CoachContent c, CoachPlace p, CoachAction a = CoachAction::none)
{
    return {std::move(c), p, a};
}

} // namespace

// Gives no card for a step without a case of its own, nor for folderSaved without a saved record.
// The number in the content and the width in the place are the same in each card, so change them
// together.
std::optional<CoachSpec> coachSpec(const CoachInput &in)
{
    const bool personal = in.mode == TourMode::personal;
    switch (in.step) {
    case TourStep::keys: {
        // Most Linux desktops keep Alt+Space for themselves: the key never reaches us, so the card
        // points at its own key picture, which opens the sheet when clicked.
        CoachContent c{QStringLiteral("할 일이 생각나면 바로 적어요."),
                       in.noHotKey ? hotKeyHeld() : QStringLiteral("지금 쓰던 앱 그대로, 이 두 키를 같이 누르세요."), true, true,
                       std::nullopt, 420, std::nullopt};
        c.keysHeld = in.noHotKey;
        return spec(c, {Kind::centered, 420, 0.28});
    }
    case TourStep::saved:
        // A line that went to a team is in the team's list, not in the person's cloud.
        if (in.savedTeam)
            return spec({QStringLiteral("저장됐어요."),
                         named(*in.savedTeam) + QStringLiteral("에 들어갔어요. 팀 할 일로 팀원도 함께 봐요."), false, false,
                         std::nullopt, 300, std::nullopt},
                        {Kind::underItem, 300, 0});
        // Reached when the line stayed with the user. Without a tray there is no icon to press, so
        // this card carries a button with openPick; the card after it has no button and waits for
        // the press on the icon.
        if (in.noTray)
            return spec({QStringLiteral("저장됐어요."), QStringLiteral("적은 건 구름에 모여요. 눌러서 열어보세요."), false, false,
                         QStringLiteral("구름 열어보기"), 300, std::nullopt},
                        {Kind::underItem, 300, 0}, CoachAction::openPick);
        return spec({QStringLiteral("저장됐어요."), QStringLiteral("적은 건 위쪽 구름 아이콘에 모여요. 눌러보세요 ↑"), false, false,
                     std::nullopt, 300, std::nullopt},
                    {Kind::underItem, 300, 0});
    case TourStep::pinned:
        // The mode is asked before the tray, so an invited person gets the privacy card with or
        // without a tray. All three cards lead on through toFolder.
        if (in.mode == TourMode::invited)
            return spec({QStringLiteral("다른 사람 화면엔 \"개인 작업 중\"으로만 떠요."),
                         QStringLiteral("내 작업은 제목도 내용도 나만 봐요. 팀으로 보낸 일만 팀원에게 보여요."), false, false,
                         QStringLiteral("다음"), 320, std::nullopt},
                        {Kind::besideMate, 320, 0}, CoachAction::toFolder);
        if (in.noTray)
            return spec({QStringLiteral("지금 하는 일로 정했어요."),
                         QStringLiteral("varno 창을 열면 맨 위에 떠 있어요. 딴 데 갔다 와도 뭘 하던 중이었는지 바로 보여요."), false,
                         false, QStringLiteral("다음"), 340, std::nullopt},
                        {Kind::underItem, 340, 0}, CoachAction::toFolder);
        return spec({QStringLiteral("화면 맨 위를 보세요 ↑"),
                     QStringLiteral("하던 일이 계속 떠 있어요. 딴 데 갔다 와도 뭘 하던 중이었는지 바로 보여요."), false, false,
                     QStringLiteral("다음"), 340, std::nullopt},
                    {Kind::underItem, 340, 0}, CoachAction::toFolder);
    case TourStep::folder: {
        // Starts with the personal text, which is then overwritten for a team tour and last for a
        // refused name, so a refusal wins in any mode. The skip link and the key picture's
        // settings stay the same throughout.
        CoachContent c{QStringLiteral("또 떠올랐어요? 이번엔 폴더까지."), QStringLiteral("적고 끝에 #폴더이름. 없는 이름이면 새 폴더가 생겨요."),
                       true, true, std::nullopt, 420, QStringLiteral("건너뛰기")};
        if (!personal) {
            c.title = QStringLiteral("팀과 같이 할 일만 팀으로 보내요.");
            c.body = QStringLiteral("\"내 작업\"은 나만 보고, \"") + named(in.teamName) + QStringLiteral("\"")
                + Korean::directionParticle(in.teamName)
                + QStringLiteral(" 보낸 일만 팀이 봐요. 입력창 왼쪽에서 바꾸고 끝에 #팀폴더를 붙여요.");
        }
        // A folder name the store keeps for itself: the card went without it, and the step says why.
        if (in.refused) {
            const QString tag = QStringLiteral("#") + *in.refused;
            c.title = QStringLiteral("#") + named(*in.refused) + Korean::topicParticle(tag) + QStringLiteral(" 쓸 수 없는 폴더 이름이에요.");
            c.body = QStringLiteral("방금 적은 건 폴더 없이 넣었어요. 다른 이름을 붙여 한 번 더 적어보세요.");
        }
        c.keysHeld = in.noHotKey;
        return spec(c, {Kind::centered, 420, personal ? 0.28 : 0.3});
    }
    case TourStep::folderSaved: {
        // TourController::save() stores the record before it moves to this step. With no record
        // there is nothing to describe, so there is no card.
        if (!in.last)
            return std::nullopt;
        const Tour::Saved &l = *in.last;
        CoachContent c{QString(), QString(), false, false, QStringLiteral("앱 열어보기"), 320, std::nullopt};
        // Both halves matter: in a team tour, a line the user kept private goes on to the folder
        // texts below, though its card still stands beside the team-mate's screen.
        if (!personal && l.team) {
            c.title = l.folder ? named(in.teamName) + QStringLiteral(" · #") + named(*l.folder) + QStringLiteral("에 들어갔어요.")
                               : named(in.teamName) + QStringLiteral(" 팀 할 일로 들어갔어요.");
            // The two conditions together pick the first text: a creator still waiting for
            // somebody reads that members will see the list once they come in. A creator with
            // mateIn set, or an invited person, reads that it is on the members' screens already.
            c.body = in.mode == TourMode::creator && !in.mateIn ? QStringLiteral("팀원이 들어오면 바로 이 목록을 보게 돼요.")
                                                                 : QStringLiteral("팀원 모두의 화면에 바로 떴어요 →");
            return spec(c, {Kind::besideMate, 320, 0}, CoachAction::openApp);
        }
        // Three outcomes: no folder, a folder made by this save, and one that existed before. With
        // folder "shop", isNew true announces a new #shop, and false says the line went into the
        // #shop folder.
        if (!l.folder)
            c.title = QStringLiteral("치워뒀어요.");
        else if (l.isNew)
            c.title = QStringLiteral("새 폴더 #") + named(*l.folder) + Korean::objectParticle(*l.folder) + QStringLiteral(" 만들고 넣었어요.");
        else
            c.title = QStringLiteral("#") + named(*l.folder) + QStringLiteral(" 폴더에 넣었어요.");
        c.body = QStringLiteral("맨 위의 하던 일은 그대로죠? 딴생각은 구름으로, 하던 일은 맨 위에.");
        return spec(c, personal ? CoachPlace{Kind::underItem, 320, 0} : CoachPlace{Kind::besideMate, 320, 0},
                    CoachAction::openApp);
    }
    case TourStep::invite:
        // One step shows two cards in turn. Once copied is set, the button stops copying the link
        // and leads to the folder step instead, so the creator can go on before anyone has joined.
        if (in.copied)
            return spec({QStringLiteral("링크를 복사했어요."),
                         QStringLiteral("메신저로 보내주세요. ") + named(in.mate) + Korean::subjectParticle(in.mate)
                             + QStringLiteral(" 들어오면 알려드릴게요. 기다리는 동안 팀 할 일을 먼저 만들어둘 수 있어요."),
                         true, false, QStringLiteral("팀 할 일 먼저 만들기"), 420, kPutAway},
                        {Kind::centered, 420, 0.3}, CoachAction::toFolder);
        return spec({QStringLiteral("팀원을 불러볼까요?"), QStringLiteral("링크를 보내면 들어올 수 있어요. 들어오면 서로 지금 하는 일이 보여요."),
                     true, false, QStringLiteral("초대 링크 복사"), 420, kPutAway},
                    {Kind::centered, 420, 0.3}, CoachAction::copyInvite);
    // Steps such as welcome, sheet, picking and appTips have no coach card.
    default:
        return std::nullopt;
    }
}

// mateIn counts for a creator alone; an invited person sees the team-mate whatever its value.
// Personal and joined tours give false at every step.
bool mateWanted(TourStep step, TourMode mode, bool mateIn, bool popoverOpen)
{
    if (popoverOpen)
        return false;
    if (mode == TourMode::invited)
        return step == TourStep::pinned || step == TourStep::folderSaved;
    return mode == TourMode::creator && mateIn && (step == TourStep::folderSaved || step == TourStep::invite);
}

QString mateNotice(TourStep step, const std::optional<Tour::Saved> &last, const QString &userName,
                   const QString &teamName)
{
    // An empty text means no notice: the step is another one, nothing was saved, or the line was
    // not sent to the team.
    if (step != TourStep::folderSaved || !last || !last->team)
        return {};
    const QString me = userName.trimmed();
    return named(me) + Korean::subjectParticle(me) + QLatin1Char(' ') + named(teamName) + QStringLiteral("에 새 할 일을 추가했어요 · ")
        + named(last->title);
}

QString coachSignature(const CoachInput &in)
{
    // Indexed by the step's numeric value, so the order must follow the declaration of the step
    // enum. A step added there needs its name at the same position here, or the lookup gives a
    // wrong name or reads past the end.
    static const char *const steps[] = {"welcome", "leaving", "keys", "sheet", "saved", "picking", "pinned",
                                        "folder", "folderSaved", "invite", "appTips", "joinSheet", "joinedChoice",
                                        "login"};
    QString last = QStringLiteral("none");
    if (in.last) {
        // Lengths keep two records from spelling the same text.
        const auto &l = *in.last;
        // Title "abc" in a newly made folder "ab", not sent to a team, gives "3:abc|2:ab|10";
        // without a folder and not new it gives "3:abc|-|00". The size says where a text ends even
        // when the text itself contains a bar.
        last = QString::number(l.title.size()) + QLatin1Char(':') + l.title + QLatin1Char('|')
            + (l.folder ? QString::number(l.folder->size()) + QLatin1Char(':') + *l.folder : QStringLiteral("-"))
            + QLatin1Char('|') + (l.isNew ? QLatin1Char('1') : QLatin1Char('0'))
            + (l.team ? QLatin1Char('1') : QLatin1Char('0'));
    }
    // The saved team, the refused name and the held key are added just at the steps whose cards
    // read them. A savedTeam left from an earlier save therefore does not alter the signature at
    // the folder step.
    return QString::fromLatin1(steps[int(in.step)]) + QLatin1Char('|') + tourModeName(in.mode) + QLatin1Char('|')
        + (in.copied ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char('|')
        + (in.mateIn ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char('|') + last
        + (in.noTray ? QStringLiteral("|notray") : QString())
        + (in.savedTeam && in.step == TourStep::saved ? QStringLiteral("|team:") + *in.savedTeam : QString())
        + (in.refused && in.step == TourStep::folder ? QStringLiteral("|refused:") + *in.refused : QString())
        + (in.noHotKey && (in.step == TourStep::keys || in.step == TourStep::folder) ? QStringLiteral("|nohotkey")
                                                                                     : QString());
}

} // namespace varno::tour
