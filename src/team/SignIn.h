#pragma once

// The pure rules of e-mail code sign-in: address check, code filtering, the
// Korean messages for backend failures and the session storage key.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace varno::team::signin {

inline constexpr int kCodeLength = 6;
inline constexpr int kMaxAttempts = 5;
// The hosted auth service's defaults, which the local stand-in keeps: a new code to the same
// address only 60 s after the last one, and a code that lives an hour. The sheet's countdown
// and the expiry judgement follow them, so neither promises what the server refuses.
inline constexpr int kResendSeconds = 60;
inline constexpr int kExpirySeconds = 3600;
inline constexpr double kToastSeconds = 2.6;

inline const QString kBadAddress = QStringLiteral("이메일 주소를 확인해 주세요");
inline const QString kSentRecently = QStringLiteral("방금 보냈어요. 잠시 뒤에 다시 보낼 수 있어요");
inline const QString kNoConnection = QStringLiteral("연결할 수 없어요. 잠시 후 다시 해주세요");
inline const QString kTooManyTries = QStringLiteral("여러 번 틀렸어요. 새 코드를 받아 주세요");
inline const QString kExpired = QStringLiteral("코드가 만료됐어요");
inline const QString kWrongCode = QStringLiteral("코드가 맞지 않아요. 다시 적어주세요");

// True when the trimmed address has the form x@y.z without spaces or a second "@".
bool validEmail(const QString &trimmed);

// Keeps the characters that are numbers in the Unicode sense (any script).
QString codeDigits(const QString &typed);

// Message for a failed send, from the client's error description; when the server said how
// long to wait, the wait in seconds and a message that says it.
struct SendFailure {
    QString message;
    std::optional<int> waitSeconds;
};
SendFailure sendFailure(const QString &description);
// "방금 보냈어요. N초 뒤에 다시 보낼 수 있어요"
QString sentRecentlyWait(int seconds);

struct VerifyFailure {
    QString message;
    bool expired = false;
};
// Message for a rejected verification. An answer that says only "expired" or only "invalid"
// decides; one that says "expired or invalid" alike is judged by the code's age: `sentAt` is when
// it was sent, `lifetime` how long the server keeps a code.
VerifyFailure verifyFailure(const QString &description, const std::optional<QDateTime> &sentAt,
                            const QDateTime &now, int lifetime = kExpirySeconds);

// Message for a failed team request (create, join); also writes the log line.
QString requestMessage(const QString &description);

} // namespace varno::team::signin
