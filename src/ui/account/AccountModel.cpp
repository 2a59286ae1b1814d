/*
 * Works out what the account pane and the sign-in sheets show, from arguments alone. The current
 * time is passed in where it matters, so the same input gives the same answer. The smaller
 * functions feed the larger: enterCode() compares filtered codes, resend() builds on the seconds
 * left, and accountValue() gathers a whole refresh into one value that can be compared with ==.
 */
#include "ui/account/AccountModel.h"

#include "model/AppState.h"
#include "model/Dates.h"
#include "model/Korean.h"

#include <QRegularExpression>

#include <cmath>

namespace varno::account {

QString filterCode(const QString &typed)
{
    QString out;
    for (QChar c : typed) {
        // A range test and not QChar::isDigit(), which also accepts the digits of other scripts. A
        // pasted "12-34 5678" comes out as "123456".
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            out += c;
            if (out.size() == 6)
                break;
        }
    }
    return out;
}

CodeEntry enterCode(const QString &current, const QString &typed)
{
    const QString code = filterCode(typed);
    // Compares after filtering, so a letter or a seventh digit counts as no change and the same
    // code is not submitted twice. Going from "12345" to "123456" gives both changed and submit.
    if (code == current)
        return {current, false, false};
    return {code, true, code.size() == 6};
}

bool plausibleAddress(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return re.match(text).hasMatch();
}

Hint hint(const std::optional<QString> &loginError, bool codeStage)
{
    // An error wins over the hint of either stage.
    if (loginError)
        return {*loginError, true};
    if (codeStage)
        return {QStringLiteral("메일함의 6자리를 적어요"), false};
    return {QStringLiteral("로그인 코드 6자리를 메일로 보내요 · enter"), false};
}

int resendSeconds(const std::optional<QDateTime> &resendAt, const QDateTime &now)
{
    if (!resendAt || !resendAt->isValid())
        return 0;
    const double left = double(now.msecsTo(*resendAt)) / 1000.0;
    // Rounded up, so 400 ms left still reads as 1 and the button only comes alive once the wait is
    // really over.
    return left <= 0 ? 0 : int(std::ceil(left));
}

Resend resend(const std::optional<QDateTime> &resendAt, bool codeExpired, const QDateTime &now)
{
    const int left = resendSeconds(resendAt, now);
    Resend r;
    r.label = left < 1 ? QStringLiteral("다시 보내기") : QStringLiteral("다시 보내기 %1초").arg(left);
    r.semibold = codeExpired;
    r.live = left < 1;
    // The countdown wins over an expired code: while seconds are left the tone stays dim3, though
    // the label is already semibold.
    r.tone = left > 0 ? Resend::Tone::dim3 : codeExpired ? Resend::Tone::accent : Resend::Tone::dim1;
    return r;
}

LogoutView logoutView(int pending, bool failed, bool working)
{
    LogoutView v;
    // `failed` counts only while changes are pending; with 0 pending there is no status line and
    // just the one choice.
    if (pending >= 1) {
        v.status = failed ? QStringLiteral("보내지 못했어요 · 인터넷 연결을 확인해 주세요")
                          : QStringLiteral("아직 보내지 않은 팀 변경 %1개가 있어요.").arg(pending);
        v.twoChoices = true;
    }
    // Work in progress wins over the pending count, and the button row is off for as long as it
    // lasts.
    v.pill = working ? QStringLiteral("보내는 중…") : pending >= 1 ? QStringLiteral("보내고 로그아웃")
                                                                   : QStringLiteral("로그아웃");
    v.enabled = !working;
    return v;
}

QString countLine(int otherMembers, int folders)
{
    return QStringLiteral("%1명 · 팀 폴더 %2개").arg(otherMembers + 1).arg(folders);
}

AccountValue accountValue(const AppState &s, const QImage &photo, const std::optional<QString> &email,
                          const QSet<QUuid> &askLeave)
{
    AccountValue v;
    v.name = s.userName;
    v.initials = Korean::initials(s.userName);
    v.photo = photo;
    v.email = email;
    // The member list is handed over as the others; countLine() adds the user, so 2 members read
    // as 3.
    for (const Team &t : s.teams)
        v.teams.append({t.id, t.name, countLine(int(t.members.size()), int(t.folders.size())), t.remote,
                        askLeave.contains(t.id)});
    v.watcher = s.watcherEnabled;
    // Without a stored choice the pane shows 60 minutes.
    v.minutes = s.remindAfterMinutes.value_or(60);
    v.notice = s.updateNoticeEnabled;
    v.accent = s.accent.toLower();
    return v;
}

QString checkedLine(const UpdateFacts &f, const QDateTime &now)
{
    // What failed is said whatever the notice setting: "지금 확인" would otherwise seem to do nothing.
    if (f.failed && !f.checking && !f.failure.isEmpty())
        return f.failure;
    if (!f.noticeEnabled)
        return QStringLiteral("알림이 꺼져 있습니다 · 「지금 확인」은 누를 때만 봅니다");
    // Tested before the failure below, so a new check hides the result of the last one.
    if (f.checking)
        return QStringLiteral("확인하는 중…");
    if (f.failed)
        return QStringLiteral("확인하지 못했습니다 · 인터넷 연결을 확인해 주세요");
    if (!f.lastCheck || !f.lastCheck->isValid())
        return QStringLiteral("아직 확인한 적 없습니다");
    if (Dates::isSameDay(*f.lastCheck, now))
        return QStringLiteral("오늘 ") + Dates::string(*f.lastCheck, QStringLiteral("HH:mm"), false)
             + QStringLiteral(" 확인");
    return Dates::string(*f.lastCheck, QStringLiteral("M월 d일 EEE"), true) + QStringLiteral(" 확인");
}

QString exportName(const QDateTime &now)
{
    return QStringLiteral("varno-") + Dates::string(now, QStringLiteral("M월 d일 EEE"), true)
         + QStringLiteral(".json");
}

QString displayLink(const QString &link)
{
    QString s = link;
    s.remove(QStringLiteral("https://"));
    // The query goes before the slash, since the slash may only become the last character then:
    // "join/?c=1" turns into "join/" and then "join".
    if (const qsizetype q = s.indexOf(QLatin1Char('?')); q >= 0)
        s.truncate(q);
    if (s.endsWith(QLatin1Char('/')))
        s.chop(1);
    return s;
}

} // namespace varno::account
