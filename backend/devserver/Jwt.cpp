/*
 * Signs a JSON claim set into a three-part token with HMAC-SHA256, and checks such a token in
 * stages. verify settles the structure first, then algorithm and signature, then expiry, so a
 * result of Expired implies that the signature matched. Both directions share one secret and the
 * same unpadded base64url form.
 */
#include "Jwt.h"

#include <QJsonDocument>
#include <QMessageAuthenticationCode>

namespace devbackend {

namespace {
constexpr auto kB64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

bool constantTimeEqual(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    // Differences pile up in diff instead of ending the loop, so the time taken does not show how
    // many leading bytes matched.
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}
} // namespace

QByteArray Jwt::sign(const QJsonObject& claims) const
{
    const QByteArray header = QByteArray(R"({"alg":"HS256","typ":"JWT"})").toBase64(kB64);
    const QByteArray payload = QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(kB64);
    const QByteArray input = header + '.' + payload;
    const QByteArray sig = QMessageAuthenticationCode::hash(input, secret_, QCryptographicHash::Sha256).toBase64(kB64);
    return input + '.' + sig;
}

Jwt::Check Jwt::verify(const QByteArray& token, QJsonObject* claims, qint64 nowSecs) const
{
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty())
        return Check::Malformed;
    auto decode = [](const QByteArray& part, QJsonObject* out) {
        auto r = QByteArray::fromBase64Encoding(part, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
        if (!r)
            return false;
        QJsonParseError err;
        QJsonDocument d = QJsonDocument::fromJson(*r, &err);
        if (err.error != QJsonParseError::NoError || !d.isObject())
            return false;
        *out = d.object();
        return true;
    };
    QJsonObject header, payload;
    if (!decode(parts[0], &header) || !decode(parts[1], &payload))
        return Check::Malformed;
    if (header.value(QStringLiteral("alg")).toString() != QStringLiteral("HS256"))
        return Check::BadSignature;
    // The MAC covers the encoded parts as received, because writing the JSON again could change
    // key order or spacing.
    const QByteArray expected = QMessageAuthenticationCode::hash(parts[0] + '.' + parts[1], secret_, QCryptographicHash::Sha256).toBase64(kB64);
    if (!constantTimeEqual(expected, parts[2]))
        return Check::BadSignature;
    // Written before the expiry test, so a caller can read the claims of an expired token.
    if (claims)
        *claims = payload;
    const QJsonValue exp = payload.value(QStringLiteral("exp"));
    // An exp equal to nowSecs is already expired, and a missing or non-numeric exp counts as
    // expired too.
    if (!exp.isDouble() || qint64(exp.toDouble()) <= nowSecs)
        return Check::Expired;
    return Check::Valid;
}

} // namespace devbackend
