// Idle time from the session's services, chosen at run time, on a private session bus.
#include "support/Wait.h"
#include "platform/FakeIdleServices.h"
#include "platform/PrivateBus.h"

#include "platform/DBusIdle.h"
#include "platform/IdleTime.h"
#include "platform/WaylandIdle.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using varno::platform::BusIdle;
using varno::platform::ChosenIdle;
using varno::platform::IdleKind;
using varno::platform::IdleSource;
using varno::platform::MutterIdle;
using varno::platform::ProbedIdle;

namespace {

// The X server's extension, present or not.
class FakeX11Idle final : public IdleSource {
public:
    explicit FakeX11Idle(bool present) : m_present(present) {}
    std::optional<double> secondsSinceInput() override { return m_present ? std::optional<double>(7) : std::nullopt; }
    IdleKind kind() const override { return m_present ? IdleKind::x11 : IdleKind::none; }

private:
    bool m_present;
};

// The Wayland compositor's idle notifications: offered or not, said on the next turn as a reply
// from the compositor would be.
class FakeCompositorIdle final : public ProbedIdle {
public:
    explicit FakeCompositorIdle(bool offered)
    {
        QMetaObject::invokeMethod(this, [this, offered] { setState(offered ? State::works : State::absent); },
                                  Qt::QueuedConnection);
    }
    std::optional<double> secondsSinceInput() override
    {
        return state() == State::works ? std::optional<double>(seconds) : std::nullopt;
    }
    IdleKind kind() const override { return IdleKind::wayland; }
    void leave() { setState(State::absent); }
    double seconds = 11;
};

QDBusConnection serviceConnection(const PrivateBus &bus, const char *name)
{
    return QDBusConnection::connectToBus(bus.address(), QString::fromLatin1(name));
}

// Waits until the choice leaves `probing` (or times out).
IdleKind settle(ChosenIdle &chosen)
{
    waitFor([&] { return chosen.kind() != IdleKind::probing; });
    testwait::pastTimers(50); // a better source may answer just after a worse one
    return chosen.kind();
}

// Every WatchFired signal this process's connection delivers, in order.
class FiredSeen final : public QObject {
    Q_OBJECT
public:
    explicit FiredSeen(QDBusConnection bus) : m_bus(std::move(bus))
    {
        m_bus.connect(QString(), QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
                      QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("WatchFired"), this,
                      SLOT(onFired(uint)));
    }
    QList<uint> ids;

private Q_SLOTS:
    void onFired(uint id) { ids.append(id); }

private:
    QDBusConnection m_bus;
};

enum class Saver { missing, works, unsupported };

struct ChoiceCase {
    const char *name;
    bool mutter;
    Saver saver;
    int x11;        // -1: no X server, 0: without the extension, 1: with it
    bool wayland;
    int compositor; // -1: no Wayland display, 0: without idle notifications, 1: with them
    IdleKind expected;
};

TEST(IdleChoice, FollowsWhatTheSessionHas)
{
    const ChoiceCase cases[] = {
        {"x11 with the extension", true, Saver::works, 1, false, -1, IdleKind::x11},
        {"gnome on xwayland without the extension", true, Saver::missing, 0, true, 1, IdleKind::gnome},
        {"gnome on wayland, xwayland with the extension", true, Saver::missing, 1, true, -1, IdleKind::gnome},
        {"a screen saver that tells", false, Saver::works, 1, true, 1, IdleKind::screenSaver},
        {"gnome preferred over the screen saver", true, Saver::works, -1, true, -1, IdleKind::gnome},
        {"kde plasma on wayland: the screen saver cannot tell, the compositor can", false, Saver::unsupported, 0,
         true, 1, IdleKind::wayland},
        {"the compositor before xwayland's extension", false, Saver::unsupported, 1, true, 1, IdleKind::wayland},
        {"a compositor without idle notifications", false, Saver::unsupported, 0, true, 0, IdleKind::none},
        {"native wayland without services", false, Saver::missing, -1, true, -1, IdleKind::none},
        {"xwayland alone: its extension as a last resort", false, Saver::missing, 1, true, 0, IdleKind::x11},
        {"x11 without the extension and no services", false, Saver::missing, 0, false, -1, IdleKind::none},
    };
    for (const ChoiceCase &c : cases) {
        SCOPED_TRACE(c.name);
        PrivateBus bus;
        ASSERT_TRUE(bus.ok());
        const QDBusConnection svc = serviceConnection(bus, "svc-choice");
        std::unique_ptr<FakeIdleService> mutter, saver;
        if (c.mutter)
            mutter = std::make_unique<FakeIdleService>(svc, FakeIdleService::Kind::mutter);
        if (c.saver != Saver::missing) {
            saver = std::make_unique<FakeIdleService>(svc, FakeIdleService::Kind::screenSaver);
            saver->unsupported = c.saver == Saver::unsupported;
        }
        std::unique_ptr<IdleSource> x11;
        if (c.x11 >= 0)
            x11 = std::make_unique<FakeX11Idle>(c.x11 == 1);
        int made = 0;
        ChosenIdle::Maker compositor;
        if (c.compositor >= 0)
            compositor = [&made, offered = c.compositor == 1] {
                ++made;
                return std::make_unique<FakeCompositorIdle>(offered);
            };
        ChosenIdle chosen(std::move(x11), bus.connection(), c.wayland, compositor);
        EXPECT_EQ(settle(chosen), c.expected);
        if (c.expected == IdleKind::none)
            EXPECT_FALSE(chosen.secondsSinceInput()) << "no source: the caller counts the user present";
        else
            EXPECT_TRUE(chosen.secondsSinceInput());
        if (c.expected == IdleKind::wayland) {
            EXPECT_EQ(chosen.secondsSinceInput().value_or(0), 11);
        }
        // The compositor is asked only where the bus cannot tell.
        const bool busTells = c.mutter || c.saver == Saver::works;
        EXPECT_EQ(made, c.compositor >= 0 && !busTells ? 1 : 0);
        mutter.reset();
        saver.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("svc-choice"));
    }
}

TEST(IdleChoice, ACompositorThatGoesAwayLeavesXwaylandsExtension)
{
    auto *compositor = new FakeCompositorIdle(true);
    ChosenIdle chosen(std::make_unique<FakeX11Idle>(true), QDBusConnection(QStringLiteral("no-such-bus")), true,
                      [compositor] { return std::unique_ptr<ProbedIdle>(compositor); });
    ASSERT_TRUE(waitFor([&] { return chosen.kind() == IdleKind::wayland; }));
    compositor->leave();
    EXPECT_EQ(chosen.kind(), IdleKind::x11);
    EXPECT_EQ(chosen.secondsSinceInput().value_or(0), 7);
}

TEST(IdleChoice, WithoutABusNothingIsAskedAndNothingHangs)
{
    ChosenIdle chosen(nullptr, QDBusConnection(QStringLiteral("no-such-bus")), true);
    EXPECT_EQ(chosen.kind(), IdleKind::none);
    EXPECT_FALSE(chosen.secondsSinceInput());
}

TEST(IdleChoice, AServiceThatLeavesGivesWayToTheNext)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.ok());
    const QDBusConnection svc = serviceConnection(bus, "svc-leave");
    FakeIdleService mutter(svc, FakeIdleService::Kind::mutter);
    FakeIdleService saver(svc, FakeIdleService::Kind::screenSaver);
    saver.idleMs = 250000;
    ChosenIdle chosen(nullptr, bus.connection(), true);
    ASSERT_EQ(settle(chosen), IdleKind::gnome);
    // The ticks keep asking; the first question after the compositor left finds it gone.
    mutter.gone();
    ASSERT_TRUE(waitFor([&] {
        chosen.secondsSinceInput();
        return chosen.kind() == IdleKind::screenSaver;
    }));
    ASSERT_TRUE(waitFor([&] { return chosen.secondsSinceInput().value_or(0) >= 250; }));
    saver.gone();
    ASSERT_TRUE(waitFor([&] {
        chosen.secondsSinceInput();
        return chosen.kind() == IdleKind::none;
    }));
    EXPECT_FALSE(chosen.secondsSinceInput());
    QDBusConnection::disconnectFromBus(QStringLiteral("svc-leave"));
}

class MutterIdleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.ok());
        service = std::make_unique<FakeIdleService>(serviceConnection(bus, "svc-mutter"),
                                                    FakeIdleService::Kind::mutter);
    }
    void TearDown() override
    {
        service.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("svc-mutter"));
    }
    PrivateBus bus;
    std::unique_ptr<FakeIdleService> service;
};

TEST_F(MutterIdleTest, AnswersFromTheLastReplyPlusTheTimeSince)
{
    service->idleMs = 200000;
    MutterIdle idle(bus.connection());
    EXPECT_FALSE(idle.secondsSinceInput()) << "nothing is known before the first reply";
    ASSERT_TRUE(waitFor([&] { return idle.state() == BusIdle::State::works; }));
    QTest::qWait(300);
    const double first = idle.secondsSinceInput().value_or(-1);
    EXPECT_GE(first, 200.25);
    EXPECT_LT(first, 205);
    // The question asked again; the next answer reads the new reply.
    service->idleMs = 5000;
    ASSERT_TRUE(waitFor([&] { return idle.secondsSinceInput().value_or(-1) < 10; }));
}

TEST_F(MutterIdleTest, AReturnBetweenQuestionsIsSeenThroughTheWatch)
{
    service->idleMs = 400000; // long away
    MutterIdle idle(bus.connection());
    ASSERT_TRUE(waitFor([&] { return idle.state() == BusIdle::State::works; }));
    ASSERT_TRUE(waitFor([&] { return service->armedWatches() == 1; }));
    EXPECT_GE(idle.secondsSinceInput().value_or(0), 400);
    const int asked = service->questions;
    ASSERT_TRUE(waitFor([&] { return service->questions == asked + 1; }));

    // Someone else's idle watch firing is not input. A listener connected after the source gets
    // each signal after it, so once the listener has it the source has dealt with it.
    FiredSeen seen(bus.connection());
    service->fire(7);
    ASSERT_TRUE(waitFor([&] { return seen.ids.contains(7); }));
    EXPECT_GE(idle.secondsSinceInput().value_or(0), 400);
    ASSERT_TRUE(waitFor([&] { return service->questions == asked + 2; }));

    // The person comes back between two questions: only the watch can tell.
    const int before = service->questions;
    service->input();
    ASSERT_TRUE(waitFor([&] { return seen.ids.size() >= 2; }));
    EXPECT_EQ(service->questions, before);
    EXPECT_LT(idle.secondsSinceInput().value_or(999), 5);
}

TEST_F(MutterIdleTest, AWatchStaysArmedOnlyOnceAtATime)
{
    MutterIdle idle(bus.connection());
    ASSERT_TRUE(waitFor([&] { return idle.state() == BusIdle::State::works; }));
    for (int i = 0; i < 5; ++i) {
        idle.secondsSinceInput();
        ASSERT_TRUE(testwait::pastTimers(30)); // whatever each question set off has run
    }
    EXPECT_EQ(service->armedWatches(), 1);
}

TEST(ScreenSaverIdle, ReadsMilliseconds)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.ok());
    FakeIdleService saver(serviceConnection(bus, "svc-saver"), FakeIdleService::Kind::screenSaver);
    saver.idleMs = 190000;
    varno::platform::ScreenSaverIdle idle(bus.connection());
    ASSERT_TRUE(waitFor([&] { return idle.state() == BusIdle::State::works; }));
    const double s = idle.secondsSinceInput().value_or(0);
    EXPECT_GE(s, 190);
    EXPECT_LT(s, 195);
}

// The compositor says only "idle for the timeout" and "back"; the seconds are modelled from that.
// A notification's timeout runs from its making, so before the first input after the start
// nothing is known: a start long after the person left must not count them as there.
TEST(IdleFromNotices, CountsFromTheTimeoutOnceIdle)
{
    varno::platform::IdleFromNotices m(2000);
    EXPECT_FALSE(m.seconds(0)) << "no input seen since the start: no answer";
    m.idled(2000); // the timeout ran out from the notification's making: still nothing known
    EXPECT_FALSE(m.seconds(185000)) << "idle since before the start, for how long nobody knows";
    m.resumed(190000); // the first input
    EXPECT_FALSE(m.idle());
    EXPECT_EQ(m.seconds(190500), 0.0) << "not idle: the last input lies within the timeout";
    EXPECT_EQ(m.seconds(191900), 0.0);
    m.idled(195000); // no input since 193000
    EXPECT_TRUE(m.idle());
    EXPECT_DOUBLE_EQ(*m.seconds(195000), 2);
    EXPECT_DOUBLE_EQ(*m.seconds(375000), 182) << "three minutes after the last input";
    m.idled(199000); // a repeated notice does not move the start
    EXPECT_DOUBLE_EQ(*m.seconds(200000), 7);
    m.resumed(400000);
    EXPECT_EQ(m.seconds(401000), 0.0);
    m.idled(403000);
    EXPECT_DOUBLE_EQ(*m.seconds(403500), 2.5);
    EXPECT_DOUBLE_EQ(*m.seconds(402000), 2) << "a clock read before the notice never counts backwards";
}

// The first input seen by the watch of its own, or a compositor that holds idle off, ends the
// unknown start without any notice of the main notification.
TEST(IdleFromNotices, FirstInputSeenOtherwise)
{
    varno::platform::IdleFromNotices m(2000);
    m.inputSeen();
    EXPECT_EQ(m.seconds(100), 0.0);
    m.idled(5000);
    EXPECT_DOUBLE_EQ(*m.seconds(6000), 3);
}

// Without a compositor to reach the source says so at once and never has an answer.
TEST(WaylandIdle, WithoutACompositorItIsAbsent)
{
    const QByteArray saved = qgetenv("WAYLAND_DISPLAY");
    qputenv("WAYLAND_DISPLAY", "varno-no-such-display");
    varno::platform::WaylandIdle idle;
    EXPECT_EQ(idle.state(), ProbedIdle::State::absent);
    EXPECT_FALSE(idle.secondsSinceInput());
    if (saved.isNull())
        qunsetenv("WAYLAND_DISPLAY");
    else
        qputenv("WAYLAND_DISPLAY", saved);
}

TEST(IdleKindText, EveryKindHasWords)
{
    for (IdleKind k : {IdleKind::probing, IdleKind::x11, IdleKind::gnome, IdleKind::screenSaver, IdleKind::wayland,
                       IdleKind::none})
        EXPECT_FALSE(varno::platform::idleKindText(k).isEmpty());
}

} // namespace

#include "test_platform_idle.moc"
