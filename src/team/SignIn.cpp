#include "team/SignIn.h"

#include "team/TeamLog.h"

#include <QRegularExpression>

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

QString sendFailure(const QString &description)
{
    if ((description.contains(QLatin1String("after")) && description.contains(QLatin1String("seconds")))
        || description.contains(QLatin1String("rate")))
        return kSentRecently;
    return kNoConnection;
}

VerifyFailure verifyFailure(const QString &description, const std::optional<QDateTime> &sentAt,
                            const QDateTime &now)
{
    if (description.contains(QLatin1String("expired")) || description.contains(QLatin1String("invalid"))
        || description.contains(QLatin1String("otp"))) {
        if (sentAt && sentAt->msecsTo(now) > qint64(kExpirySeconds) * 1000)
            return {kExpired, true};
        return {kWrongCode, false};
    }
    return {kNoConnection, false};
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
