// The system keyring through QtKeychain, whatever this machine offers: a secret service that
// answers, one that is missing, or no session bus at all. Either way an answer comes within
// the time-out and a signed-in session survives a restart.

#include "platform/backend/SessionStore.h"
#include "support/Wait.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace varno::backend;

namespace {

Session sample()
{
    Session s;
    s.accessToken = QStringLiteral("access");
    s.refreshToken = QStringLiteral("refresh");
    s.expiresAt = QDateTime::currentDateTimeUtc().addSecs(3600);
    s.user = {QUuid::createUuid(), QStringLiteral("me@example.com")};
    return s;
}

} // namespace

TEST(SystemKeyring, AnswersWithinItsTimeOut)
{
    auto keyring = Keyring::system(3000);
    QObject context;
    std::optional<Keyring::Answer> answer;
    keyring->read(QStringLiteral("varno-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces), &context,
                  [&](Keyring::Answer a) { answer = a; });
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }, 6000));
    // No such entry: "not found" from a working keyring, "unavailable" without one.
    EXPECT_NE(answer->status, Keyring::Status::Ok);
}

TEST(SystemKeyring, SessionSurvivesARestartWithOrWithoutAKeyring)
{
    QTemporaryDir dir;
    const QString key = QStringLiteral("varno-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const Session s = sample();
    {
        SessionStore store(dir.path(), key, Keyring::system(3000));
        bool written = false;
        store.save(s, [&] { written = true; });
        ASSERT_TRUE(waitFor([&] { return written; }, 6000));
    }
    if (qEnvironmentVariableIsSet("VARNO_EXPECT_KEYRING")) {
        // A keyring answered: the tokens are there, the file only names the user.
        QFile f(dir.filePath(key + QStringLiteral(".json")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray onDisk = f.readAll();
        EXPECT_FALSE(onDisk.contains("refresh")) << onDisk.constData();
        EXPECT_TRUE(onDisk.contains("keyring")) << onDisk.constData();
    }
    SessionStore store(dir.path(), key, Keyring::system(3000));
    ASSERT_TRUE(store.cached()); // the user at once
    EXPECT_EQ(store.cached()->user, s.user);
    ASSERT_TRUE(waitFor([&] { return store.loaded(); }, 6000));
    ASSERT_TRUE(store.cached());
    EXPECT_EQ(store.cached()->refreshToken, s.refreshToken);
    bool cleared = false;
    store.clear([&] { cleared = true; });
    ASSERT_TRUE(waitFor([&] { return cleared; }, 6000));
}
