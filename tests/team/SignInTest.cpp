/*
 * Checks the text helpers of sign-in against tables of cases: which address is accepted, which
 * characters of a typed code survive, and what message and state an error text from the backend
 * turns into. A row's input is printed with its assertion, so a failure names the row. No server,
 * event loop or system clock takes part; the verify test passes in both the sending time and the
 * current time.
 */
#include "team/SignIn.h"

#include <gtest/gtest.h>

using namespace varno::team::signin;

// The rule asks for one @, no white space, and a dot with something on either side of it after the
// @. It is loose on purpose of these rows: "a@b..c" passes, while "a@.c" fails because nothing
// stands before its dot. The last row ends in a no-break space, so white space beyond ASCII has to
// be refused too.
TEST(SignIn, AddressPattern)
{
    struct Case {
        const char *text;
        bool ok;
    } cases[] = {
        {"a@b.c", true},         {"A.Name@Example.co.kr", true}, {"a@b..c", true},
        {"a@bc", false},         {"a b@c.d", false},             {"a@b@c.d", false},
        {"@b.c", false},         {"a@.c", false},                 {"", false},
        {"한글@도메인.한국", true}, {"a@b.c\u00a0", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(validEmail(QString::fromUtf8(c.text)), c.ok) << c.text;
}

// Digits are kept in their own script, not turned into ASCII, and everything else is dropped
// wherever it stands. Length is not judged here: "12345" comes back as five digits.
TEST(SignIn, CodeKeepsNumbersOfAnyScript)
{
    struct Case {
        const char *typed;
        const char *digits;
    } cases[] = {
        {"123 456", "123456"},
        {"12-34-56", "123456"},
        {"abc123def456", "123456"},
        {"١٢٣٤٥٦", "١٢٣٤٥٦"},      // Arabic-Indic digits count
        {"１２３４５６", "１２３４５６"}, // full-width digits count
        {"12345", "12345"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(codeDigits(QString::fromUtf8(c.typed)), QString::fromUtf8(c.digits)) << c.typed;
}

// A number in the error ends up in two places, the message and waitSeconds. A rate limit without a
// number gets the fixed message and no countdown, and an unknown server error shares the message
// of a lost connection.
TEST(SignIn, SendFailureMessages)
{
    struct Case {
        const char *error;
        QString want;
        std::optional<int> wait;
    } cases[] = {
        // The server's wait becomes the message and the countdown.
        {"For security purposes, you can only request this after 27 seconds.",
         QStringLiteral("방금 보냈어요. 27초 뒤에 다시 보낼 수 있어요"), 27},
        {"429: you can only request this after 1 seconds", QStringLiteral("방금 보냈어요. 1초 뒤에 다시 보낼 수 있어요"), 1},
        {"email rate limit exceeded (over_email_send_rate_limit)", kSentRecently, std::nullopt},
        {"offline: Connection refused", kNoConnection, std::nullopt},
        {"Internal Server Error", kNoConnection, std::nullopt},
    };
    for (const Case &c : cases) {
        const SendFailure f = sendFailure(QString::fromUtf8(c.error));
        EXPECT_EQ(f.message, c.want) << c.error;
        EXPECT_EQ(f.waitSeconds, c.wait) << c.error;
    }
}

// A text that says "expired or is invalid", or gives just the bare code, leaves the cause open,
// and then the age of the code decides: 3599 s is wrong, 3600 s is expired. Without a sending time
// there is no age, so the answer stays "wrong".
TEST(SignIn, VerifyFailureMessagesAndExpiry)
{
    const QDateTime sent = QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC);
    struct Case {
        const char *error;
        std::optional<QDateTime> sentAt;
        // Seconds from `sent` to the moment of the answer. It is applied even in rows without
        // sentAt, where it must make no difference.
        qint64 after;
        const QString &want;
        bool expired;
    } cases[] = {
        // The server's code lifetime (the hosted default, an hour) tells expired from wrong.
        {"Token has expired or is invalid (otp_expired)", sent, 599, kWrongCode, false},
        {"Token has expired or is invalid (otp_expired)", sent, 3599, kWrongCode, false},
        {"Token has expired or is invalid (otp_expired)", sent, 3600, kExpired, true},
        {"Token has expired or is invalid", std::nullopt, 5000, kWrongCode, false},
        {"otp_expired", sent, 10, kWrongCode, false},
        // An answer that names one fate decides, whatever the client's clock says.
        {"Token has expired (otp_expired)", sent, 5, kExpired, true},
        {"Token is invalid (otp_invalid)", sent, 4000, kWrongCode, false},
        {"Invalid OTP", std::nullopt, 0, kWrongCode, false},
        {"offline: Connection refused", sent, 10, kNoConnection, false},
    };
    for (const Case &c : cases) {
        const auto f = verifyFailure(QString::fromUtf8(c.error), c.sentAt, sent.addSecs(c.after));
        EXPECT_EQ(f.message, c.want) << c.error << " +" << c.after;
        EXPECT_EQ(f.expired, c.expired) << c.error << " +" << c.after;
    }
}

// A code in brackets after the text does not stop a match, and both spellings of the mail limit
// lead to one message. Text that matches nothing gets a general "try again", so raw database
// wording is not shown.
TEST(SignIn, RequestMessages)
{
    struct Case {
        const char *error;
        const char *want;
    } cases[] = {
        {"invite not found (P0001)", "초대를 찾을 수 없어요. 링크를 다시 확인해 주세요."},
        {"email rate limit exceeded", "메일을 너무 자주 보냈어요. 잠시 뒤에 다시 해 주세요."},
        {"over_email_send_rate_limit", "메일을 너무 자주 보냈어요. 잠시 뒤에 다시 해 주세요."},
        {"offline: Host not found", "인터넷 연결을 확인해 주세요."},
        {"permission denied for table teams", "연결할 수 없어요. 잠시 후 다시 해주세요"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(requestMessage(QString::fromUtf8(c.error)), QString::fromUtf8(c.want)) << c.error;
}
