// The capture key through the GlobalShortcuts portal, against a stand-in portal on a private bus.
#include "platform/PrivateBus.h"

#include "platform/PortalHotKey.h"
#include "support/Wait.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using varno::platform::HotKeyBackend;
using varno::platform::KeyChord;
using varno::platform::PortalHotKey;

namespace {

struct Shortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument &operator<<(QDBusArgument &arg, const Shortcut &s)
{
    arg.beginStructure();
    arg << s.id << s.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, Shortcut &s)
{
    arg.beginStructure();
    arg >> s.id >> s.properties;
    arg.endStructure();
    return arg;
}

} // namespace

Q_DECLARE_METATYPE(Shortcut)

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcutsIface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// The desktop's portal: makes sessions, "asks the user" whether to bind (the answer is set by
// the test) and sends Activated when the chord is pressed. `bindsAtCreate` is KDE Plasma 5.27's:
// it binds what CreateSession's options bring, and its BindShortcuts binds nothing.
class FakePortal final : public QDBusVirtualObject {
public:
    explicit FakePortal(const QDBusConnection &bus, bool withShortcuts = true, bool bindsAtCreate = false)
        : m_bus(bus), m_withShortcuts(withShortcuts), m_bindsAtCreate(bindsAtCreate)
    {
        qDBusRegisterMetaType<Shortcut>();
        qDBusRegisterMetaType<QList<Shortcut>>();
        m_bus.registerVirtualObject(kPortalPath, this, QDBusConnection::SubPath);
        m_bus.interface()->registerService(kPortal);
    }

    uint answer = 0;            // 0: the user accepts, 1: declines
    QList<Shortcut> asked;      // what the app proposed
    QString session;
    int binds = 0;              // BindShortcuts calls
    QString keyGiven = QStringLiteral("Alt+Space"); // at CreateSession; empty: none

    // The desktop gave the session's shortcut another key (its settings): ShortcutsChanged.
    void changed(const QString &shortcut, const QString &trigger)
    {
        QDBusMessage sig = QDBusMessage::createSignal(kPortalPath, kShortcutsIface, QStringLiteral("ShortcutsChanged"));
        const QList<Shortcut> list{{shortcut, {{QStringLiteral("trigger_description"), trigger}}}};
        sig << QVariant::fromValue(QDBusObjectPath(session)) << QVariant::fromValue(list);
        m_bus.send(sig);
    }

    void press(const QString &shortcut, const QString &sessionPath)
    {
        QDBusMessage sig = QDBusMessage::createSignal(kPortalPath, kShortcutsIface, QStringLiteral("Activated"));
        sig << QVariant::fromValue(QDBusObjectPath(sessionPath)) << shortcut << qulonglong(1) << QVariantMap();
        m_bus.send(sig);
    }

    void release(const QString &shortcut, const QString &sessionPath)
    {
        QDBusMessage sig = QDBusMessage::createSignal(kPortalPath, kShortcutsIface, QStringLiteral("Deactivated"));
        sig << QVariant::fromValue(QDBusObjectPath(sessionPath)) << shortcut << qulonglong(1) << QVariantMap();
        m_bus.send(sig);
    }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != kShortcutsIface || !m_withShortcuts) {
            connection.send(message.createErrorReply(QDBusError::UnknownInterface, message.interface()));
            return true;
        }
        QString sender = message.service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
        const QVariantList args = message.arguments();
        const QString member = message.member();
        QVariantMap options;
        if (member == QLatin1String("CreateSession"))
            options = qdbus_cast<QVariantMap>(args.value(0));
        else if (member == QLatin1String("BindShortcuts"))
            options = qdbus_cast<QVariantMap>(args.value(3));
        const QString request = kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') +
                                options.value(QStringLiteral("handle_token")).toString();
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));

        QVariantMap results;
        uint response = 0;
        if (member == QLatin1String("CreateSession")) {
            session = kPortalPath + QStringLiteral("/session/") + sender + QLatin1Char('/') +
                      options.value(QStringLiteral("session_handle_token")).toString();
            results.insert(QStringLiteral("session_handle"), session);
            if (m_bindsAtCreate) {
                asked = qdbus_cast<QList<Shortcut>>(options.value(QStringLiteral("shortcuts")));
                QList<Shortcut> bound;
                for (const Shortcut &s : std::as_const(asked))
                    bound.append({s.id, {{QStringLiteral("description"), s.properties.value(QStringLiteral("description"))},
                                         {QStringLiteral("trigger_description"), keyGiven}}});
                results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(bound));
            }
        } else {
            ++binds;
            asked = qdbus_cast<QList<Shortcut>>(args.value(1));
            response = m_bindsAtCreate ? 0 : answer;
            if (response == 0)
                results.insert(QStringLiteral("shortcuts"),
                               QVariant::fromValue(m_bindsAtCreate ? QList<Shortcut>() : asked));
        }
        // The answer comes a moment later, as after a dialog.
        QDBusConnection bus = m_bus;
        QTimer::singleShot(20, [bus, request, response, results]() mutable {
            QDBusMessage sig = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                                          QStringLiteral("Response"));
            sig << response << results;
            bus.send(sig);
        });
        return true;
    }

private:
    QDBusConnection m_bus;
    bool m_withShortcuts;
    bool m_bindsAtCreate;
};

// KDE's global shortcut daemon: the keys of the app's action, and who holds a key.
class FakeAccel final : public QDBusVirtualObject {
public:
    explicit FakeAccel(const QDBusConnection &bus) : m_bus(bus)
    {
        m_bus.registerVirtualObject(QStringLiteral("/kglobalaccel"), this);
        m_bus.interface()->registerService(QStringLiteral("org.kde.kglobalaccel"));
    }
    ~FakeAccel() override
    {
        m_bus.interface()->unregisterService(QStringLiteral("org.kde.kglobalaccel"));
        m_bus.unregisterObject(QStringLiteral("/kglobalaccel"));
    }
    QStringList holder;      // [component, action, component's name, ...]; empty: nobody
    bool knowsAction = true; // the action under the component "varno"
    QList<int> keys{0};      // its keys; 0: none
    int asked = 0;
    QStringList askedAction;

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() == QLatin1String("action")) {
            asked = message.arguments().value(0).toInt();
            connection.send(message.createReply(QVariant::fromValue(holder)));
        } else if (message.member() == QLatin1String("shortcut")) {
            askedAction = message.arguments().value(0).toStringList();
            const bool ours = askedAction.value(0) == QLatin1String("varno") && knowsAction;
            connection.send(message.createReply(QVariant::fromValue(ours ? keys : QList<int>())));
        } else {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
        }
        return true;
    }

private:
    QDBusConnection m_bus;
};

struct Settled {
    bool done = false;
    HotKeyBackend::Grab result = HotKeyBackend::Grab::Pending;
};

Settled waitSettled(PortalHotKey &keys, quint32 id)
{
    Settled out;
    QObject::connect(&keys, &HotKeyBackend::settled, [&out, id](quint32 got, HotKeyBackend::Grab r) {
        if (got == id) {
            out.done = true;
            out.result = r;
        }
    });
    (void)testwait::until([&] { return out.done; }, 500);
    return out;
}

const KeyChord kAltSpace{0x20, Qt::AltModifier};

class PortalTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus.ok()); }
    void TearDown() override
    {
        portal.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("portal-svc"));
    }
    void startPortal(bool withShortcuts = true, bool bindsAtCreate = false)
    {
        portal = std::make_unique<FakePortal>(QDBusConnection::connectToBus(bus.address(), QStringLiteral("portal-svc")),
                                              withShortcuts, bindsAtCreate);
    }
    PrivateBus bus;
    std::unique_ptr<FakePortal> portal;
};

TEST_F(PortalTest, TheDesktopBindsTheKeyAndItsPressesArrive)
{
    startPortal();
    PortalHotKey keys(bus.connection());
    EXPECT_EQ(keys.grab(3, kAltSpace), HotKeyBackend::Grab::Pending);
    const Settled s = waitSettled(keys, 3);
    ASSERT_TRUE(s.done);
    EXPECT_EQ(s.result, HotKeyBackend::Grab::Grabbed);
    ASSERT_EQ(portal->asked.size(), 1);
    EXPECT_EQ(portal->asked.first().properties.value(QStringLiteral("preferred_trigger")).toString(),
              QStringLiteral("ALT+space"));

    QSignalSpy pressed(&keys, &HotKeyBackend::pressed);
    // Another program's session and an id that is not ours are not our key.
    portal->press(portal->asked.first().id, kPortalPath + QStringLiteral("/session/other/x"));
    portal->press(QStringLiteral("someone-else"), portal->session);
    portal->press(portal->asked.first().id, portal->session);
    ASSERT_TRUE(pressed.wait(5000));
    // The portal answers a ping after all it sent before: once the answer is in and the loop has
    // run, every one of those has been handled.
    const QDBusMessage pong = bus.connection().call(QDBusMessage::createMethodCall(
        kPortal, QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
    ASSERT_EQ(pong.type(), QDBusMessage::ReplyMessage) << pong.errorMessage().toStdString();
    ASSERT_TRUE(testwait::pastTimers(0));
    ASSERT_EQ(pressed.count(), 1);
    EXPECT_EQ(pressed.first().first().toUInt(), 3u);
}

// A desktop stalled with the key down repeats its activation once it runs again (KWin does): a
// second Activated before the key's Deactivated is no new press, which would close the panel the
// first opened. A portal never seen to say Deactivated has every Activated count.
TEST_F(PortalTest, AnActivationRepeatedWhileTheKeyIsDownIsNoNewPress)
{
    startPortal();
    PortalHotKey keys(bus.connection());
    keys.grab(3, kAltSpace);
    ASSERT_TRUE(waitSettled(keys, 3).done);
    const QString id = portal->asked.first().id;
    QSignalSpy pressed(&keys, &HotKeyBackend::pressed);
    const auto settle = [&] {
        const QDBusMessage pong = bus.connection().call(QDBusMessage::createMethodCall(
            kPortal, QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
        ASSERT_EQ(pong.type(), QDBusMessage::ReplyMessage) << pong.errorMessage().toStdString();
        ASSERT_TRUE(testwait::pastTimers(0));
    };
    portal->press(id, portal->session);
    portal->press(id, portal->session); // before any Deactivated: the portal may never say one
    settle();
    EXPECT_EQ(pressed.count(), 2);
    portal->release(id, portal->session);
    portal->press(id, portal->session);
    portal->press(id, portal->session); // the repeat
    portal->release(id, portal->session);
    portal->press(id, portal->session);
    settle();
    EXPECT_EQ(pressed.count(), 4);
}

// KDE Plasma 5.27's portal answers BindShortcuts with an empty list: the key is bound only when
// CreateSession brings it. It reports the key it asked for, so the global shortcut daemon, where
// it is there, says which key the app's action has: the one asked for, one the person gave it in
// System Settings, or none because another program holds the chord (named then).
TEST_F(PortalTest, APortalThatBindsAtCreateSessionBindsTheKey)
{
    const int altSpace = int(Qt::AltModifier) | Qt::Key_Space;
    const int metaSpace = int(Qt::MetaModifier) | Qt::Key_Space;
    const QStringList krunner{QStringLiteral("org.kde.krunner.desktop"), QStringLiteral("_launch"),
                              QStringLiteral("KRunner"), QStringLiteral("Search")};
    struct Case {
        const char *name;
        bool daemon;
        bool knowsAction;
        QList<int> keys;
        QStringList holder;
        HotKeyBackend::Grab expected;
        QString key, named;
    };
    const Case cases[] = {
        {"no global shortcut daemon to ask", false, true, {}, {}, HotKeyBackend::Grab::Grabbed,
         QStringLiteral("Alt+Space"), {}},
        {"the daemon gave us the key", true, true, {altSpace}, {}, HotKeyBackend::Grab::Grabbed,
         QStringLiteral("Alt+Space"), {}},
        {"the person gave the action Meta+Space", true, true, {metaSpace}, krunner, HotKeyBackend::Grab::Grabbed,
         QStringLiteral("Meta+Space"), {}},
        {"KRunner holds Alt+Space and the action has no key", true, true, {0}, krunner,
         HotKeyBackend::Grab::Unavailable, {}, QStringLiteral("KRunner")},
        {"nobody has the key", true, true, {0}, {}, HotKeyBackend::Grab::Unavailable, {}, {}},
        {"the daemon does not know the action, KRunner holds the chord", true, false, {}, krunner,
         HotKeyBackend::Grab::Unavailable, {}, QStringLiteral("KRunner")},
        {"the daemon does not know the action, the chord is ours", true, false, {},
         {QStringLiteral("app.varno"), QStringLiteral("varno-key-3")}, HotKeyBackend::Grab::Grabbed,
         QStringLiteral("Alt+Space"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        startPortal(true, true);
        std::unique_ptr<FakeAccel> accel;
        if (c.daemon) {
            accel = std::make_unique<FakeAccel>(QDBusConnection::connectToBus(bus.address(), QStringLiteral("portal-svc")));
            accel->knowsAction = c.knowsAction;
            accel->keys = c.keys;
            accel->holder = c.holder;
        }
        PortalHotKey keys(bus.connection());
        EXPECT_EQ(keys.grab(3, kAltSpace), HotKeyBackend::Grab::Pending);
        const Settled s = waitSettled(keys, 3);
        ASSERT_TRUE(s.done);
        EXPECT_EQ(s.result, c.expected);
        EXPECT_EQ(keys.keyText(3), c.key);
        EXPECT_EQ(keys.keyHolder(3), c.named);
        EXPECT_EQ(portal->binds, 0) << "that portal's BindShortcuts opens the desktop's settings";
        EXPECT_TRUE(portal->session.endsWith(QStringLiteral("/varno")))
            << "the session's token names the component System Settings lists: " << portal->session.toStdString();
        ASSERT_EQ(portal->asked.size(), 1);
        EXPECT_EQ(portal->asked.first().properties.value(QStringLiteral("preferred_trigger")).toString(),
                  QStringLiteral("ALT+space"));
        if (accel) {
            EXPECT_EQ(accel->askedAction.mid(0, 2), (QStringList{QStringLiteral("varno"), QStringLiteral("varno-key-3")}));
            // The holder is asked only where the action has no key the daemon knows.
            EXPECT_EQ(accel->asked, c.expected == HotKeyBackend::Grab::Unavailable || !c.knowsAction ? altSpace : 0);
        }
        if (c.expected == HotKeyBackend::Grab::Grabbed) {
            QSignalSpy pressed(&keys, &HotKeyBackend::pressed);
            portal->press(portal->asked.first().id, portal->session);
            ASSERT_TRUE(pressed.wait(5000));
            EXPECT_EQ(pressed.first().first().toUInt(), 3u);
        }
        accel.reset();
        portal.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("portal-svc"));
    }
}

// KRunner holds Alt+Space, so the action starts without a key; the person gives it Meta+Space in
// System Settings: the desktop's ShortcutsChanged makes it the key, and its presses arrive. Taken
// away again, the key is gone.
TEST_F(PortalTest, AKeyGivenLaterInTheDesktopsSettingsIsTheKey)
{
    startPortal(true, true);
    auto accel = std::make_unique<FakeAccel>(QDBusConnection::connectToBus(bus.address(), QStringLiteral("portal-svc")));
    accel->holder = {QStringLiteral("org.kde.krunner.desktop"), QStringLiteral("_launch"), QStringLiteral("KRunner")};
    PortalHotKey keys(bus.connection());
    QSignalSpy settled(&keys, &HotKeyBackend::settled);
    keys.grab(3, kAltSpace);
    ASSERT_TRUE(settled.wait(5000));
    EXPECT_EQ(settled.last().at(1).value<HotKeyBackend::Grab>(), HotKeyBackend::Grab::Unavailable);
    EXPECT_EQ(keys.keyHolder(3), QStringLiteral("KRunner"));

    accel->keys = {int(Qt::MetaModifier) | Qt::Key_Space};
    portal->changed(portal->asked.first().id, QStringLiteral("Meta+Space"));
    ASSERT_TRUE(settled.wait(5000));
    EXPECT_EQ(settled.last().at(1).value<HotKeyBackend::Grab>(), HotKeyBackend::Grab::Grabbed);
    EXPECT_EQ(keys.keyText(3), QStringLiteral("Meta+Space"));
    EXPECT_TRUE(keys.keyHolder(3).isEmpty());
    QSignalSpy pressed(&keys, &HotKeyBackend::pressed);
    portal->press(portal->asked.first().id, portal->session);
    ASSERT_TRUE(pressed.wait(5000));
    EXPECT_EQ(pressed.first().first().toUInt(), 3u);

    // The same news again changes nothing; the key taken away leaves none.
    portal->changed(portal->asked.first().id, QStringLiteral("Meta+Space"));
    accel->keys = {0};
    portal->changed(portal->asked.first().id, QString());
    ASSERT_TRUE(settled.wait(5000));
    EXPECT_EQ(settled.count(), 3) << "a change that changes nothing is not told";
    EXPECT_EQ(settled.last().at(1).value<HotKeyBackend::Grab>(), HotKeyBackend::Grab::Unavailable);
    accel.reset();
}

TEST_F(PortalTest, ABindingWithoutAKeyIsUnavailable)
{
    startPortal(true, true);
    portal->keyGiven.clear();
    PortalHotKey keys(bus.connection());
    keys.grab(1, kAltSpace);
    const Settled s = waitSettled(keys, 1);
    ASSERT_TRUE(s.done);
    EXPECT_EQ(s.result, HotKeyBackend::Grab::Unavailable);
}

TEST_F(PortalTest, WhatDoesNotEndInABindingIsUnavailable)
{
    struct Case {
        const char *name;
        bool portal;
        bool withShortcuts;
        uint answer;
    };
    const Case cases[] = {
        {"the user declines", true, true, 1},
        {"the portal has no global shortcuts (GNOME before 48)", true, false, 0},
        {"no portal at all", false, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.portal) {
            startPortal(c.withShortcuts);
            portal->answer = c.answer;
        }
        PortalHotKey keys(bus.connection());
        EXPECT_EQ(keys.grab(1, kAltSpace), HotKeyBackend::Grab::Pending);
        const Settled s = waitSettled(keys, 1);
        ASSERT_TRUE(s.done);
        EXPECT_EQ(s.result, HotKeyBackend::Grab::Unavailable);
        portal.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("portal-svc"));
    }
}

TEST(PortalHotKeyOffline, WithoutABusTheKeyIsUnavailableAtOnce)
{
    PortalHotKey keys(QDBusConnection(QStringLiteral("no-bus")));
    EXPECT_EQ(keys.grab(1, kAltSpace), HotKeyBackend::Grab::Unavailable);
}

TEST(PortalTrigger, NamesChordsAsThePortalDoes)
{
    EXPECT_EQ(PortalHotKey::triggerFor({0x20, Qt::AltModifier}), QStringLiteral("ALT+space"));
    EXPECT_EQ(PortalHotKey::triggerFor({0x6e, Qt::ControlModifier | Qt::ShiftModifier}), QStringLiteral("CTRL+SHIFT+n"));
    EXPECT_EQ(PortalHotKey::triggerFor({0xff0d, Qt::MetaModifier}), QStringLiteral("LOGO+Return"));
    EXPECT_TRUE(PortalHotKey::triggerFor({0x1008ff14, Qt::NoModifier}).isEmpty());
}

} // namespace
