// HS256 JSON Web Tokens as the hosted auth service issues them.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace devbackend {

class Jwt {
public:
    enum class Check { Valid, Malformed, BadSignature, Expired };

    explicit Jwt(QByteArray secret) : secret_(std::move(secret)) {}

    QByteArray sign(const QJsonObject& claims) const;
    // Verifies signature and expiry; claims are filled whenever the token could be decoded.
    Check verify(const QByteArray& token, QJsonObject* claims, qint64 nowSecs) const;

private:
    QByteArray secret_;
};

} // namespace devbackend
