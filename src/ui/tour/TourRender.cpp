/*
 * Derives the content of the welcome, join and mate cards from the tour's mode and step, the
 * invitation and the store, without touching a widget. Values and signatures are made separately:
 * TourPanel builds a card again only when its signature differs, so whatever must force a rebuild
 * has to be part of that string. The join card gets its content, signature, width and height
 * fraction together from one switch on the step.
 */
#include "ui/tour/TourRender.h"

#include "store/Store.h"
#include "ui/kit/PlainText.h"

namespace varno::tour::tourrender {

namespace {
const QString kDemoTeam = QStringLiteral("Quorvelle");
}

QString teamName(const Store &store, const std::optional<QUuid> &teamID)
{
    if (!teamID)
        return kDemoTeam;
    // An id the store no longer knows gets the same fallback name as no id at all.
    const auto team = store.team(teamID);
    return team ? team->name : kDemoTeam;
}

WelcomeText welcomeText(TourMode mode, const QString &teamName)
{
    if (mode == TourMode::creator)
        return {kit::PlainText::shortName(teamName) + QStringLiteral(" 팀이 만들어졌어요."),
                QStringLiteral("팀원을 부르면 서로 지금 하는 일이 보이고, 할 일을 같이 나눠 볼 수 있어요."),
                QStringLiteral("팀원 부르기"), false};
    // Modes other than creator share this text and ignore `teamName`; the last value turns on the
    // invite-code entry for personal mode alone.
    return {QStringLiteral("설치가 끝났어요."), QStringLiteral("할 일 하나를 직접 적어보면서 시작해볼게요."),
            QStringLiteral("30초 둘러보기"), mode == TourMode::personal};
}

QString welcomeSignature(TourMode mode)
{
    return QStringLiteral("welcome:") + tourModeName(mode);
}

JoinSpec joinSpec(const JoinInput &in)
{
    JoinSpec s;
    // A missing preview counts as 0, so the signature changes once a preview with members arrives.
    const qint64 count = in.preview ? in.preview->count : 0;
    switch (in.step) {
    case TourStep::login:
        s.card = JoinCard::login;
        s.sig = QStringLiteral("login");
        s.width = 420;
        s.frac = 0.24;
        // The flag marks the team's name as the part that may be shortened; the title below is the
        // same sentence in full.
        s.titleLine = {{in.inviteTeam, true}, {QStringLiteral("에 참여하려면 로그인이 필요해요")}};
        s.title = kit::PlainText::wholeText(s.titleLine);
        return s;
    case TourStep::joinedChoice:
        s.card = JoinCard::joined;
        s.sig = QStringLiteral("joined:") + tourModeName(in.mode);
        s.width = 380;
        s.frac = 0.244;
        if (in.mode == TourMode::joined) {
            s.title = QStringLiteral("팀 할 일 넣는 법만 볼까요?");
            s.body = QStringLiteral("10초면 돼요. 이미 아시면 건너뛰어도 괜찮아요.");
        } else {
            s.title = QStringLiteral("쓰는 법 30초만 볼까요?");
            s.body = QStringLiteral("직접 한 번 해보면 바로 익숙해져요. 나중에 계정 설정에서 다시 볼 수 있어요.");
        }
        return s;
    case TourStep::joinSheet:
        // Signing in during this step moves from the sign-in card to the confirm card, whose
        // different signature prefix makes the panel rebuild.
        if (!in.email) {
            s.card = JoinCard::signIn;
            s.sig = QStringLiteral("preview:") + QString::number(count);
            s.width = 530;
            s.frac = 0.2;
            return s;
        }
        s.card = JoinCard::confirm;
        // Error and busy are included so that a failed or running join redraws the card. Without
        // preview or error and while idle, the part after the mode reads :0::false; an empty error
        // gives the same string as none.
        s.sig = QStringLiteral("confirm:") + in.inviteCode + QLatin1Char(':') + tourModeName(in.mode) + QLatin1Char(':')
                + QString::number(count)
            + QLatin1Char(':') + in.error.value_or(QString()) + QLatin1Char(':')
            + (in.busy ? QStringLiteral("true") : QStringLiteral("false"));
        s.width = 360;
        s.frac = 0.22;
        s.confirm.email = *in.email;
        if (in.preview) {
            // The preview's owner is preferred as inviter, with the tour's mate standing in when
            // it names none.
            s.confirm.inviter = in.preview->owner().value_or(in.mate);
            s.confirm.teamName = in.preview->name;
            s.confirm.desc = in.preview->description;
        } else {
            s.confirm.inviter = in.mate;
            s.confirm.teamName = in.inviteTeam;
        }
        s.confirm.error = in.error;
        s.confirm.busy = in.busy;
        s.confirm.code = in.inviteCode;
        return s;
    // Other steps have no join card: the spec keeps JoinCard::none, an empty signature and zero
    // width.
    default:
        return s;
    }
}

tourviews::MateValue mateValue(const Store &store, const Tour &tour, const QString &teamName, const QString &notice)
{
    tourviews::MateValue v;
    v.mateName = tour.mate;
    v.meFlash = tour.meFlash();
    v.team = teamName;
    v.userName = store.s().userName;
    v.notice = notice;
    const auto team = store.team(tour.teamID());
    // When the lookup finds no team, `members` stays empty and hasTeam is false, though v.team
    // still carries the name the caller passed.
    v.hasTeam = team.has_value();
    if (team)
        for (const TeamMember &m : team->members)
            v.members.push_back({m.id.toString(QUuid::WithoutBraces), m.name, m.folder, m.now});
    v.ownNow = store.publicNow(tour.teamID()).value_or(QString());
    return v;
}

QString mateSignature(const QString &notice, const QString &mate)
{
    // Only the notice and the mate's name count here; a change in members, flash or ownNow leaves
    // the signature as it was.
    return QStringLiteral("mate:") + notice + QLatin1Char(':') + mate;
}

} // namespace varno::tour::tourrender
