#include "team/SignIn.h"

#include "team/TeamLog.h"

#include <QRegularExpression>

#include <algorithm>

namespace varno::team::signin {

bool validEmail(const QString &trimmed)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(trimmed).hasMatch();
}

QString codeDigits(const QString &typed)
{
    QString out;
    const QList<uint> points = typed.toUcs4();
    for (uint cp : points) {
        if (QChar::isNumber(char32_t(cp)))
            out.append(QString::fromUcs4(reinterpret_cast<const char32_t *>(&cp), 1));
    }
    return out;
}

QString sentRecentlyWait(int seconds)
{
    return QStringLiteral("방금 보냈어요. %1초 뒤에 다시 보낼 수 있어요").arg(seconds);
}

SendFailure sendFailure(const QString &description)
{
    if ((description.contains(QLatin1String("after")) && description.contains(QLatin1String("seconds")))
        || description.contains(QLatin1String("rate"))) {
        // "…you can only request this after 27 seconds."
        static const QRegularExpression wait(QStringLiteral("after\\s+(\\d{1,6})\\s+seconds?"));
        const QRegularExpressionMatch m = wait.match(description);
        if (m.hasMatch()) {
            const int n = std::max(1, m.captured(1).toInt());
            return {sentRecentlyWait(n), n};
        }
        return {kSentRecently, std::nullopt};
    }
    return {kNoConnection, std::nullopt};
}

VerifyFailure verifyFailure(const QString &description, const std::optional<QDateTime> &sentAt,
                            const QDateTime &now, int lifetime)
{
    // The hosted service's error code "otp_expired" comes with wrong codes too: only the words count.
    const QString said = description.toLower().remove(QLatin1String("otp_expired"));
    const bool expired = said.contains(QLatin1String("expired"));
    const bool invalid = said.contains(QLatin1String("invalid"));
    if (!expired && !invalid && !description.contains(QLatin1String("otp"), Qt::CaseInsensitive))
        return {kNoConnection, false};
    // A server that names the code's fate is believed: the code's lifetime is the server's own
    // setting, which the client cannot know.
    if (expired && !invalid)
        return {kExpired, true};
    if (invalid && !expired)
        return {kWrongCode, false};
    // The hosted service says "expired or invalid" alike: the age against its default lifetime.
    if (sentAt && sentAt->msecsTo(now) >= qint64(lifetime) * 1000)
        return {kExpired, true};
    return {kWrongCode, false};
}

QString requestMessage(const QString &description)
{
    logFailure(QStringLiteral("요청"), description);
    if (description.contains(QLatin1String("invite not found")))
        return QStringLiteral("초대를 찾을 수 없어요. 링크를 다시 확인해 주세요.");
    if (description.contains(QLatin1String("rate limit")) || description.contains(QLatin1String("over_email_send_rate_limit")))
        return QStringLiteral("메일을 너무 자주 보냈어요. 잠시 뒤에 다시 해 주세요.");
    if (description.contains(QLatin1String("offline")) || description.contains(QLatin1String("NSURLErrorDomain")))
        return QStringLiteral("인터넷 연결을 확인해 주세요.");
    return kNoConnection;
}

} // namespace varno::team::signin
