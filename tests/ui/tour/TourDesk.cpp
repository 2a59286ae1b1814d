/*
 * Drives the real app on a test desktop against a local backend, for tests that act through the
 * screen. The suite starts the desktop and backend once and keeps the outcome in flags, which are
 * checked before each test. A test calls launch first, since signIn and the card lookups go
 * through the running app. The free helpers run outside tools and find widgets by what they show.
 */
#include "TourDesk.h"
#include "ui/ShownTexts.h"

#include "team/TeamSync.h"
#include "ui/account/SheetKit.h"
#include "ui/account/TeamFlowOverlay.h"

#include <QAbstractButton>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>

using namespace varno;
using varno::testing::DevBackend;

namespace tourdesk {

// Blocks until the tool exits, for at most 10 seconds. If it cannot start, the result is an empty
// string, the same as for a command that prints nothing.
QString xdotool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Without the folder variable it returns before the wait, so runs that take no pictures don't pay
// the 800 ms.
void shot(const char *name)
{
    const QString folder = qEnvironmentVariable("VARNO_TOUR_SHOTS");
    if (folder.isEmpty())
        return;
    QTest::qWait(800); // entrances settle
    QDir().mkpath(folder);
    // imagemagick's import is what the machines have (scrot is not installed everywhere).
    QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                 QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png"))});
}

QStringList labelTexts(QWidget *card)
{
    return testui::shownTexts(card, true);
}

// The text must match exactly, and hidden buttons count too. A null parent gives null, so a failed
// lookup can be passed straight in.
QAbstractButton *buttonNamed(QWidget *in, const QString &text)
{
    if (in)
        for (auto *b : in->findChildren<QAbstractButton *>())
            if (b->text() == text)
                return b;
    return nullptr;
}

void DesktopTest::SetUpTestSuite()
{
    desktop = new testdesk::Desktop();
    // The compositor is only tried once the window manager is up.
    desktopReady = desktop->startWindowManager() && desktop->startCompositor();
    dev = new DevBackend();
    started = dev->start();
    if (!started)
        startError = dev->lastError();
}

void DesktopTest::TearDownTestSuite()
{
    delete dev;
    dev = nullptr;
    delete desktop;
    desktop = nullptr;
}

void DesktopTest::SetUp()
{
    ASSERT_TRUE(desktopReady) << "openbox and xcompmgr did not take the screen";
    ASSERT_TRUE(started) << startError.toStdString();
}

bool DesktopTest::signIn(const QString &email)
{
    team::TeamSync *sync = real.root->teamSync();
    if (!sync)
        return false;
    sync->sendCode(email);
    if (!QTest::qWaitFor([&] { return sync->linkSentTo().has_value(); }, 20000))
        return false;
    // The code is read only after the app reports it as sent; earlier, the backend might have none
    // for this address.
    sync->verify(dev->lastCode(email));
    return QTest::qWaitFor([&] { return sync->email().has_value() && !sync->busy(); }, 20000);
}

QString DesktopTest::inviteCodeOfNewTeam(const QString &name, const QString &by)
{
    const DevBackend::Session s = dev->signIn(QStringLiteral("inviter@example.com"));
    if (!s.ok)
        return {};
    const QJsonObject params{{QStringLiteral("p_name"), name},
                             {QStringLiteral("p_display_name"), by},
                             {QStringLiteral("p_description"), QString()}};
    const DevBackend::Reply r = dev->request("POST", QStringLiteral("/rest/v1/rpc/create_team"),
                                             QJsonDocument(params).toJson(QJsonDocument::Compact), s.accessToken,
                                             {{"Content-Type", "application/json"}});
    // The reply may be a row or an array of rows: {"invite_code":"X"} and [{"invite_code":"X"}]
    // both give X. An empty array gives an empty string.
    QJsonValue v = r.json();
    if (v.isArray())
        v = v.toArray().first();
    return v.toObject().value(QStringLiteral("invite_code")).toString();
}

void DesktopTest::launch(Scheduler *tourScheduler)
{
    // Set before the launch, so the app finds them in its environment from the start.
    qputenv("VARNO_BACKEND_URL", dev->url().toUtf8());
    qputenv("VARNO_BACKEND_KEY", dev->key().toUtf8());
    app = &real.launch({.teamSync = true, .stateDirEnv = true, .tourScheduler = tourScheduler});
    // Null when the app's tour is some other type.
    tour = dynamic_cast<tour::TourRun *>(&app->tour());
}

account::TeamFlowOverlay *DesktopTest::overlay() const
{
    return app->window() ? app->window()->findChild<account::TeamFlowOverlay *>() : nullptr;
}

QWidget *DesktopTest::inCard(const QString &name) const
{
    account::TeamFlowOverlay *o = overlay();
    return o && o->card() ? o->card()->findChild<QWidget *>(name) : nullptr;
}

} // namespace tourdesk
