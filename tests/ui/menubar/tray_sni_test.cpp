// The tray item where a StatusNotifierWatcher with a host is on the session bus (a stand-in
// watcher from python-dbusmock on the private bus of dbus-run-session): the item registers,
// its tooltip names the now item, and the host's Activate opens the popover.
#include "store/StoreFixture.h"
#include "ui/menubar/MenuPopoverPanel.h"
#include "ui/menubar/MenuPopoverView.h"
#include "ui/menubar/StatusItemController.h"
#include "ui/support.h"
#include "ui/theme/Theme.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStyleHints>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

using namespace varno;

using namespace varno::menubar;
namespace tray = varno::tray;

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

// Runs gdbus without blocking the event loop: the call may be answered by this very process.
QString gdbus(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("gdbus"), args);
    if (!waitFor([&] { return p.state() == QProcess::NotRunning; }, 10000))
        return QStringLiteral("<timeout>");
    return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}

QStringList registeredItems()
{
    QDBusInterface w(kWatcher, QStringLiteral("/StatusNotifierWatcher"), kWatcher, QDBusConnection::sessionBus());
    return w.property("RegisteredStatusNotifierItems").toStringList();
}

} // namespace

class TraySniTest : public StoreTest
{
protected:
    void SetUp() override
    {
        Brand::loadFonts();
        m_watcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_watcher.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                         qEnvironmentVariable("VARNO_SOURCE_DIR") + QStringLiteral("/tests/ui/menubar/sni_watcher.py")});
        ASSERT_TRUE(m_watcher.waitForStarted(5000));
        ASSERT_TRUE(waitFor([] {
            return QDBusConnection::sessionBus().interface()->isServiceRegistered(kWatcher).value();
        }, 10000));
        make();
    }
    void TearDown() override
    {
        m_watcher.terminate();
        m_watcher.waitForFinished(3000);
    }
    QProcess m_watcher;
};

TEST_F(TraySniTest, ItemRegistersShowsTheNowItemAndActivateOpensThePopover)
{
    ASSERT_TRUE(tray::statusNotifierAvailable(QDBusConnection::sessionBus()));
    EXPECT_EQ(tray::detect(), tray::TrayKind::sni);
    store().startNow(QStringLiteral("분기 보고서"), QStringLiteral("모아둔 일"), QString());

    StatusItemController c(store(), {}, tray::TrayKind::sni);
    c.panel().fades = false;
    ASSERT_TRUE(c.trayIcon());
    ASSERT_TRUE(waitFor([] { return !registeredItems().isEmpty(); }, 10000));
    const QString item = registeredItems().constFirst();

    const QStringList get = {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"), item,
                             QStringLiteral("--object-path"), QStringLiteral("/StatusNotifierItem"),
                             QStringLiteral("--method"), QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                             QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("ToolTip")};
    const QString tip = gdbus(get);
    EXPECT_TRUE(tip.contains(QStringLiteral("지금 · 분기 보고서"))) << tip.toStdString();

    // A new now item reaches the host's tooltip too, as written: a title with what reads as
    // markup (a team-mate's, an assistant's) shows literally where the host reads markup, and a
    // title without it reaches the host untouched.
    const struct {
        QString title;
        QString sent;
    } titles[] = {
        {QStringLiteral("<b>x</b>&lt;"), QStringLiteral("지금 · &lt;b&gt;x&lt;/b&gt;&amp;lt;")},
        {QStringLiteral("<img src=x> 보고서"), QStringLiteral("지금 · &lt;img src=x&gt; 보고서")},
        {QStringLiteral("메일 \"답장\" 'a'"), QStringLiteral("지금 · 메일 \"답장\" 'a'")},
    };
    for (const auto &t : titles) {
        store().startNow(t.title, QStringLiteral("모아둔 일"), QString());
        ASSERT_TRUE(waitFor([&] { return c.toolTip() == QStringLiteral("지금 · ") + t.title; }));
        EXPECT_EQ(c.trayIcon()->toolTip(), t.sent);
        EXPECT_EQ(QTextDocumentFragment::fromHtml(c.trayIcon()->toolTip()).toPlainText(), QStringLiteral("지금 · ") + t.title);
        const QString host = gdbus(get);
        // As the tooltip's title (gdbus writes a double quote in a text as \").
        EXPECT_TRUE(host.contains(QString(t.sent).replace(u'"', QStringLiteral("\\\"")))) << host.toStdString();
        EXPECT_FALSE(host.contains(QStringLiteral("<b>")) || host.contains(QStringLiteral("<img"))) << host.toStdString();
    }
    store().startNow(QStringLiteral("<b>메일</b> 답장"), QStringLiteral("모아둔 일"), QString());

    EXPECT_FALSE(c.popoverOpen());
    const QStringList activateCall = {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"), item,
                                      QStringLiteral("--object-path"), QStringLiteral("/StatusNotifierItem"),
                                      QStringLiteral("--method"), QStringLiteral("org.kde.StatusNotifierItem.Activate"),
                                      QStringLiteral("40"), QStringLiteral("10")};
    const QString activate = gdbus(activateCall);
    ASSERT_TRUE(waitFor([&] { return c.popoverOpen(); })) << activate.toStdString();
    ASSERT_TRUE(c.view());
    EXPECT_EQ(c.view()->model().now.title, QStringLiteral("<b>메일</b> 답장"));
    // The host gave no geometry: the card opens by the pointer, inside the screen.
    const QRect card = c.panel().cardGeometry();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_TRUE(screen.contains(card)) << card.x() << "," << card.y();

    // A click on the icon while the card is open: the press reaches us first as a press outside
    // our windows (the host draws the icon), then the host activates. It closes, and stays closed.
    // A deliberate click, past the double-click time: within it, it would finish the opening
    // gesture's double click.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    c.panel().pressAt(QPoint(screen.right() - 2, screen.bottom() - 2));
    ASSERT_TRUE(waitFor([&] { return !c.popoverOpen(); }));
    gdbus(activateCall);
    ASSERT_TRUE(testwait::pastTimers(0)); // the call has been answered; what it posted has run
    EXPECT_FALSE(c.popoverOpen());
    // The next click, a deliberate one past the double-click time (within it, the host's second
    // activation belongs to the same gesture and is not acted on), opens it again.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    gdbus(activateCall);
    EXPECT_TRUE(waitFor([&] { return c.popoverOpen(); }));
}

// A double click on the icon, as a host reports it: press, activation, the second press (outside
// our windows, the host draws the icon), activation, all within the double-click time. It ends
// open, as one click does.
TEST_F(TraySniTest, ADoubleClickOnTheIconEndsOpen)
{
    StatusItemController c(store(), {}, tray::TrayKind::sni);
    c.panel().fades = false;
    ASSERT_TRUE(c.trayIcon());
    ASSERT_TRUE(waitFor([] { return !registeredItems().isEmpty(); }, 10000));
    const QString item = registeredItems().constFirst();
    QDBusMessage call = QDBusMessage::createMethodCall(item.section(QLatin1Char('/'), 0, 0), QStringLiteral("/StatusNotifierItem"),
                                                       QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
    call << 40 << 10;
    // Asked without blocking (this process answers it); true once answered.
    const auto activate = [&] {
        QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call);
        return waitFor([&] { return pending.isFinished(); }, 3000);
    };
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QPoint icon(screen.right() - 2, screen.bottom() - 2);

    QElapsedTimer gesture;
    gesture.start();
    c.panel().pressAt(icon);
    ASSERT_TRUE(activate());
    ASSERT_TRUE(waitFor([&] { return c.popoverOpen(); }));
    c.panel().pressAt(icon);
    ASSERT_TRUE(activate());
    ASSERT_LT(gesture.elapsed(), QGuiApplication::styleHints()->mouseDoubleClickInterval())
        << "too slow to make a double click here; the test proves nothing";
    ASSERT_TRUE(testwait::pastTimers(400));
    EXPECT_TRUE(c.popoverOpen()) << "a double click left the card closed";
}

// Started before the panel's watcher (at login): no tray at first, then the item registers as
// soon as a watcher with a host takes its name on the bus.
class TrayLateSniTest : public StoreTest
{
protected:
    void SetUp() override
    {
        Brand::loadFonts();
        make();
    }
    void TearDown() override
    {
        m_watcher.terminate();
        m_watcher.waitForFinished(3000);
    }
    QProcess m_watcher;
};

TEST_F(TrayLateSniTest, AWatcherThatComesLaterTakesTheItem)
{
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(kWatcher).value());
    ASSERT_EQ(tray::detect(), tray::TrayKind::none);
    StatusItemController c(store(), {}, tray::TrayKind::none);
    ASSERT_TRUE(c.watchingForTray());
    EXPECT_FALSE(c.trayIcon());

    m_watcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_watcher.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                     qEnvironmentVariable("VARNO_SOURCE_DIR") + QStringLiteral("/tests/ui/menubar/sni_watcher.py")});
    ASSERT_TRUE(m_watcher.waitForStarted(5000));
    ASSERT_TRUE(waitFor([&] { return c.tray() == tray::TrayKind::sni; }, 15000));
    ASSERT_TRUE(c.trayIcon());
    EXPECT_FALSE(c.watchingForTray());
    EXPECT_TRUE(waitFor([] { return !registeredItems().isEmpty(); }, 10000));
}
