// The client of a copy whose network module could not be opened: every request fails, with
// its reason, and never from inside the call (team sync counts on that).
#include "team/UnavailableBackend.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

using namespace varno::team;

namespace {

void settle()
{
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

TEST(UnavailableBackend, TurnsEveryRequestDownLaterWithItsReason)
{
    std::unique_ptr<TeamBackend> client = makeUnavailableBackend();
    EXPECT_FALSE(client->storedSession());
    std::vector<QString> errors;
    int answered = 0;
    auto outcome = [&](Outcome o) {
        ++answered;
        EXPECT_FALSE(o.ok);
        EXPECT_FALSE(o.refused) << "nothing was wrong with the data";
        errors.push_back(o.error);
    };
    client->currentSession([&](Reply<AuthUser> r) {
        ++answered;
        EXPECT_FALSE(r.ok);
        errors.push_back(r.error);
    });
    client->sendCode(QStringLiteral("a@b.c"), outcome);
    client->select(Query{}, [&](Reply<QJsonArray> r) {
        ++answered;
        EXPECT_FALSE(r.ok);
        errors.push_back(r.error);
    });
    client->upsert(QStringLiteral("cards"), {}, QStringLiteral("id"), outcome);
    client->upload(QStringLiteral("avatars"), QStringLiteral("me.png"), {}, {}, {}, true, outcome);
    client->channel(QStringLiteral("team"))->subscribe(outcome);
    EXPECT_EQ(answered, 0) << "no answer from inside the call";
    settle();
    EXPECT_EQ(answered, 6);
    for (const QString &e : errors)
        EXPECT_EQ(e, unavailableText());
    EXPECT_TRUE(unavailableText().contains(QStringLiteral("libvarno-net.so")));

    // Signing out of nothing succeeds: the sign-out flow can always end.
    bool signedOut = false;
    client->signOut([&](Outcome o) { signedOut = o.ok; });
    settle();
    EXPECT_TRUE(signedOut);
}
