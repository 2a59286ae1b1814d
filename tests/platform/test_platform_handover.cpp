// A launch handing its request to the running copy before its toolkit starts (the capture key's
// `varno --capture`): one private libdbus connection and the call, against a copy that answers,
// an owner that refuses, nobody at all, and a bus that is gone.
#include "platform/PrivateBus.h"
#include "platform/SingleInstance.h"
#include "support/Wait.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using varno::platform::SingleInstance;
using Handed = SingleInstance::Handed;

namespace {

// Runs the launch's blocking call on a thread of its own while this thread's event loop lets the
// copy answer it.
Handed handOver(const QStringList &urls, const QString &action, const QByteArray &address, QString *error)
{
    std::atomic<bool> done{false};
    Handed handed = Handed::refused;
    std::thread launch([&] {
        handed = SingleInstance::forwardDirect(urls, action, address, error);
        done = true;
    });
    const bool ended = testwait::until([&] { return done.load(); }, 15000);
    launch.join();
    EXPECT_TRUE(ended);
    return handed;
}

} // namespace

TEST(HandOverBeforeStart, TheRunningCopyGetsTheRequestItWouldGetFromTheToolkitsCall)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.ok());
    SingleInstance first(bus.connection());
    ASSERT_EQ(first.claim(), SingleInstance::Role::Primary);
    QSignalSpy actions(&first, &SingleInstance::actionRequested);
    QSignalSpy opens(&first, &SingleInstance::openRequested);
    QSignalSpy reopens(&first, &SingleInstance::activateRequested);

    struct Case {
        const char *what;
        QStringList urls;
        QString action;
        int actions, opens, reopens;
    };
    const QList<Case> cases = {
        {"the capture key's command", {}, SingleInstance::kCaptureAction, 1, 0, 0},
        {"a plain launch reopens", {}, {}, 0, 0, 1},
        {"URLs are opened, text as given", {QStringLiteral("varno://join/ABC"), QStringLiteral("메모 é")}, {}, 0, 1, 0},
        {"an unknown action reopens", {}, QStringLiteral("nonsense"), 0, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        actions.clear();
        opens.clear();
        reopens.clear();
        QString error;
        EXPECT_EQ(handOver(c.urls, c.action, bus.address().toUtf8(), &error), Handed::yes) << error.toStdString();
        // The adaptor's signals come through this thread's event loop.
        WAIT_FOR(actions.size() + opens.size() + reopens.size() == 1, 5000);
        EXPECT_EQ(actions.size(), c.actions);
        EXPECT_EQ(opens.size(), c.opens);
        EXPECT_EQ(reopens.size(), c.reopens);
        if (c.actions == 1) {
            EXPECT_EQ(actions.at(0).at(0).toString(), c.action);
        }
        if (c.opens == 1) {
            EXPECT_EQ(opens.at(0).at(0).toStringList(), c.urls);
        }
    }
}

TEST(HandOverBeforeStart, NobodyToHandToMeansAFullStartAndARefusalIsAnError)
{
    // Nobody owns the name (the copy quit since its socket answered, or it runs in another
    // session): the launch starts in full.
    PrivateBus bus;
    ASSERT_TRUE(bus.ok());
    QString error;
    EXPECT_EQ(handOver({}, SingleInstance::kCaptureAction, bus.address().toUtf8(), &error), Handed::nobody);
    EXPECT_TRUE(error.isEmpty());

    // Someone owns the name but serves nothing there: an error, said, and no second copy.
    QDBusConnection squatter = bus.connection();
    ASSERT_TRUE(squatter.registerService(SingleInstance::kBusName));
    EXPECT_EQ(handOver({}, SingleInstance::kCaptureAction, bus.address().toUtf8(), &error), Handed::refused);
    EXPECT_FALSE(error.isEmpty());

    // The bus has gone (a session ending) or never was: a full start, which then runs alone.
    const QByteArray address = bus.address().toUtf8();
    bus.end();
    error.clear();
    EXPECT_EQ(handOver({}, SingleInstance::kCaptureAction, address, &error), Handed::nobody);
    EXPECT_EQ(handOver({}, {}, QByteArrayLiteral("unix:path=/nonexistent/varno-test-bus"), &error), Handed::nobody);
    EXPECT_TRUE(error.isEmpty());
}
