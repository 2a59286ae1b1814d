#pragma once
// Users of the local stand-in backend for the team screens' tests: each signs in with an
// e-mail code and gets a store and a team sync of their own.
#include "../../team/TeamPeer.h"
#include "DevBackend.h"

#include "platform/backend/Backend.h"
#include "team/ClientBackend.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace teamtest {

struct Stand {
    varno::testing::DevBackend dev{[] {
        varno::testing::DevBackendOptions o;
        o.otpIntervalSecs = 3;
        return o;
    }()};
    QTemporaryDir dir;
    int users = 0;
    QHash<QString, QString> emails; // by user name

    std::unique_ptr<Peer> user(const QString &name)
    {
        const QString email = QStringLiteral("teamui%1@example.com").arg(++users);
        emails.insert(name, email);
        const QString folder = dir.path() + u'/' + name;
        const QUrl url(dev.url());
        const QString key = dev.key();
        auto peer = std::make_unique<Peer>(name, folder, [url, key, folder] {
            varno::backend::Config c;
            c.url = url;
            c.key = key;
            c.sessionDir = folder;
            c.storageKey = QStringLiteral("varno-auth-test");
            c.requestTimeoutMs = 4000;
            c.joinTimeoutMs = 3000;
            c.reconnectDelaysMs = {200, 300, 500};
            return std::make_unique<varno::team::ClientBackend>(std::make_unique<varno::backend::Backend>(c, nullptr));
        });
        peer->open();
        peer->sync->sendCode(email);
        EXPECT_TRUE(waitFor([&] { return peer->sync->linkSentTo().has_value(); }, 20000));
        peer->sync->verify(dev.lastCode(email));
        EXPECT_TRUE(waitFor([&] { return peer->sync->email().has_value() && !peer->sync->busy(); }, 20000));
        return peer;
    }

    // B makes a team and A joins it by its code; both are subscribed when it returns.
    std::optional<Team> teamOf(Peer &b, Peer &a)
    {
        std::optional<Team> created;
        b.sync->createTeam(QStringLiteral("라이브 팀"), QString(), [&](std::optional<Team> t) { created = t; });
        if (!waitFor([&] { return created.has_value(); }, 20000) || !created)
            return std::nullopt;
        bool joined = false;
        a.sync->joinTeam(created->inviteCode, [&](std::optional<Team> t) { joined = t.has_value(); });
        if (!waitFor([&] { return joined; }, 20000))
            return std::nullopt;
        if (!waitFor([&] { return a.sync->subscribed(created->id) && b.sync->subscribed(created->id); }, 20000))
            return std::nullopt;
        return created;
    }
};

} // namespace teamtest
