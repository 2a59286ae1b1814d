#pragma once
// Two members against the local stand-in backend, and what a test reads back from it: the rows
// as a member sees them over REST, and the inbox cards that hand a text back to the person.

#include "OutageProxy.h"
#include "support/LiveStand.h"

#include "model/Uuid.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace teamtest {

using varno::testing::DevBackend;
using varno::testing::DevBackendOptions;

// Commas, parentheses, quotes, a plus, spaces and Korean: each has a meaning somewhere in a
// request's address, and the old value travels there as a filter.
inline const QString kTricky = QStringLiteral("우리 팀, (설명) \"따옴표\" a+b & c=d");

class TeamLiveConflict : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        DevBackendOptions o;
        o.otpIntervalSecs = 3;
        dev = new DevBackend(o);
        started = dev->start();
        if (!started)
            startError = dev->lastError();
    }
    static void TearDownTestSuite()
    {
        delete dev;
        dev = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(started) << startError.toStdString(); }

    // The team's row as a member reads it over REST.
    static QJsonObject teamRow(const DevBackend::Session &as, const QUuid &team)
    {
        const QJsonArray rows = dev->request("GET", "/rest/v1/teams?select=name,description&id=eq." + ::Uuid::lowerText(team),
                                             {}, as.accessToken)
                                    .json()
                                    .toArray();
        return rows.size() == 1 ? rows.at(0).toObject() : QJsonObject();
    }
    // One column of a card's row, trashed or not; "<no row>" when the member sees none.
    static QString cardColumn(const DevBackend::Session &as, const QUuid &card, const QString &column)
    {
        const QJsonArray rows =
            dev->request("GET", "/rest/v1/team_cards?select=" + column + "&id=eq." + ::Uuid::lowerText(card), {},
                         as.accessToken)
                .json()
                .toArray();
        return rows.size() == 1 ? rows.at(0).toObject().value(column).toString() : QStringLiteral("<no row>");
    }
    static QString cardNote(const DevBackend::Session &as, const QUuid &card) { return cardColumn(as, card, "note"); }

    static inline DevBackend *dev = nullptr;
    static inline bool started = false;
    static inline QString startError;
};

// A signed in through a proxy the test can cut, B straight to the stand-in, the two in one team,
// and B's session for reading rows as a member sees them. `ready` tells whether all of it worked.
struct CutOffPair {
    explicit CutOffPair(DevBackend &dev) : live(dev), proxy(QUrl(dev.url()))
    {
        if (!proxy.up())
            return;
        a = live.user("하나", proxy.url());
        b = live.user("두리");
        if (const std::optional<Team> made = live.teamOf(*a, *b))
            team = made->id;
        reader = dev.signIn(live.email(*b));
        EXPECT_TRUE(reader.ok) << reader.error.toStdString();
    }
    bool ready() const { return a && b && !team.isNull() && reader.ok; }

    LiveUsers live;
    OutageProxy proxy;
    std::unique_ptr<Peer> a;
    std::unique_ptr<Peer> b;
    QUuid team;
    DevBackend::Session reader;
};

// The inbox card that holds a text handed back to the person.
inline std::optional<Card> keptCard(Peer &p, const QString &titleStart)
{
    for (const Card &c : p.store->s().inbox)
        if (c.text.startsWith(titleStart))
            return c;
    return std::nullopt;
}

} // namespace teamtest
