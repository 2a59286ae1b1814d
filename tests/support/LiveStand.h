#pragma once
// Users of the local stand-in backend: each signs in through the e-mail code flow and gets a
// store and a team sync of their own (team/TeamPeer.h), with the real backend client. Tests
// that link varno_devbackend_testing.

#include "DevBackend.h"
#include "team/TeamPeer.h"

#include "platform/backend/Backend.h"
#include "team/ClientBackend.h"

#include <QHash>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace teamtest {

// E-mail addresses no other user of the same stand-in has had.
inline QString uniqueEmail(const char *prefix)
{
    static int n = 0;
    return QStringLiteral("%1%2@example.com").arg(QLatin1String(prefix)).arg(++n);
}

class LiveUsers {
public:
    explicit LiveUsers(varno::testing::DevBackend &dev) : m_dev(dev) {}

    QTemporaryDir dir;

    // A user signed in; `through` reaches the stand-in another way (a proxy).
    std::unique_ptr<Peer> user(const QString &name, std::optional<QUrl> through = std::nullopt,
                               varno::team::TeamSync::Intervals intervals = fastIntervals())
    {
        const QString email = uniqueEmail("user");
        const QString folder = dir.path() + u'/' + name;
        const QUrl url = through.value_or(QUrl(m_dev.url()));
        const QString key = m_dev.key();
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
        peer->open(intervals);
        m_emails.insert(peer.get(), email);
        EXPECT_TRUE(signIn(*peer, email));
        return peer;
    }

    QString email(Peer &p) const { return m_emails.value(&p); }

    // The code the stand-in mailed, entered.
    bool signIn(Peer &p, const QString &email)
    {
        p.sync->sendCode(email);
        if (!waitFor([&] { return p.sync->linkSentTo().has_value() || p.sync->loginError().has_value(); }, 20000)
            || !p.sync->linkSentTo())
            return false;
        p.sync->verify(m_dev.lastCode(email));
        return waitFor([&] { return p.sync->email().has_value() && !p.sync->busy(); }, 20000);
    }

    // `maker` makes a team and `joiner` joins it by its code, after reading its invitation;
    // both are subscribed when it returns.
    std::optional<Team> teamOf(Peer &maker, Peer &joiner)
    {
        std::optional<Team> created;
        bool done = false;
        maker.sync->createTeam(QStringLiteral("라이브 팀"), QString(), [&](std::optional<Team> t) {
            created = t;
            done = true;
        });
        EXPECT_TRUE(waitFor([&] { return done; }, 20000));
        if (!created)
            return std::nullopt;
        std::optional<varno::team::InvitePreview> preview;
        done = false;
        joiner.sync->preview(created->inviteCode, [&](std::optional<varno::team::InvitePreview> p) {
            preview = p;
            done = true;
        });
        EXPECT_TRUE(waitFor([&] { return done; }, 20000));
        EXPECT_TRUE(preview && preview->owner() == maker.name);
        done = false;
        std::optional<Team> joined;
        joiner.sync->joinTeam(created->inviteCode, [&](std::optional<Team> t) {
            joined = t;
            done = true;
        });
        EXPECT_TRUE(waitFor([&] { return done; }, 20000));
        EXPECT_TRUE(joined);
        if (!joined
            || !waitFor([&] { return maker.sync->subscribed(created->id) && joiner.sync->subscribed(created->id); },
                        20000)) {
            ADD_FAILURE() << "the team's two members are not both subscribed";
            return std::nullopt;
        }
        return created;
    }

private:
    varno::testing::DevBackend &m_dev;
    QHash<Peer *, QString> m_emails;
};

// A stand-in of the test's own (start it first) with its users.
struct Stand {
    varno::testing::DevBackend dev{[] {
        varno::testing::DevBackendOptions o;
        o.otpIntervalSecs = 3;
        return o;
    }()};
    LiveUsers users{dev};

    std::unique_ptr<Peer> user(const QString &name) { return users.user(name); }
    std::optional<Team> teamOf(Peer &maker, Peer &joiner) { return users.teamOf(maker, joiner); }
};

} // namespace teamtest
