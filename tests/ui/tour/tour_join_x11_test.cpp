// An invitation link opened while signed out, in the real app on an X desktop (openbox and
// xcompmgr) against the local stand-in backend: the link is not taken for a sign-in return, the
// tour asks the server who invites, and the join card asks to sign in with the team's name.
// Runs as: xvfb-run test_tour_join_x11. With VARNO_TOUR_SHOTS=<folder> it leaves a screenshot.
#include "DevBackend.h"

#include "app/AppFakes.h"
#include "root/CompositionRoot.h"
#include "ui/account/SheetKit.h"
#include "ui/tour/TourRun.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace varno;
using varno::testing::DevBackend;

#define WAIT_FOR(cond, ms) ASSERT_TRUE(QTest::qWaitFor([&] { return bool(cond); }, (ms) * 3)) << #cond

namespace {

QString xdotool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

void shot(const char *name)
{
    const QString folder = qEnvironmentVariable("VARNO_TOUR_SHOTS");
    if (folder.isEmpty())
        return;
    QTest::qWait(800); // entrances settle
    QDir().mkpath(folder);
    QProcess::execute(QStringLiteral("scrot"),
                      {QStringLiteral("-o"), QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png"))});
}

class TourJoinX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        for (const char *tool : {"openbox", "xcompmgr"}) {
            auto *p = new QProcess();
            p->start(QString::fromLatin1(tool), QString::fromLatin1(tool) == QStringLiteral("openbox")
                                                     ? QStringList{QStringLiteral("--sm-disable")}
                                                     : QStringList{});
            helpers.append(p);
        }
        dev = new DevBackend();
        started = dev->start();
        if (!started)
            startError = dev->lastError();
        QTest::qWait(800);
    }
    static void TearDownTestSuite()
    {
        delete dev;
        dev = nullptr;
        for (QProcess *p : helpers) {
            p->terminate();
            p->waitForFinished(3000);
            delete p;
        }
        helpers.clear();
    }
    void SetUp() override { ASSERT_TRUE(started) << startError.toStdString(); }
    void TearDown() override
    {
        if (app)
            app->terminate();
        app.reset();
    }

    // A team made by another user on the stand-in; its invitation code.
    QString inviteCodeOfNewTeam(const QString &name, const QString &by)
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
        QJsonValue v = r.json();
        if (v.isArray())
            v = v.toArray().first();
        return v.toObject().value(QStringLiteral("invite_code")).toString();
    }

    void launch()
    {
        qputenv("VARNO_STATE_DIR", dir.path().toUtf8());
        qputenv("VARNO_BACKEND_URL", dev->url().toUtf8());
        qputenv("VARNO_BACKEND_KEY", dev->key().toUtf8());
        CompositionRoot root;
        AppDeps d = root.deps();
        d.store.folder = dir.path();
        d.hotKeys = &hotKeys;
        d.idle = &idle;
        d.copies = &copies;
        d.reminderTimer = false;
        d.makeControl = [](Store &) { return std::make_unique<HeadlessControl>(); };
        app = std::make_unique<AppDelegate>(std::move(d));
        app->launch();
        tour = dynamic_cast<TourRun *>(&app->tour());
    }

    inline static QList<QProcess *> helpers;
    inline static DevBackend *dev = nullptr;
    inline static bool started = false;
    inline static QString startError;
    QTemporaryDir dir;
    FakeHotKeys hotKeys;
    FakeIdle idle;
    FakeCopies copies;
    std::unique_ptr<AppDelegate> app;
    TourRun *tour = nullptr;
};

} // namespace

TEST_F(TourJoinX11, InvitationLinkWhileSignedOutAsksToSignInForThatTeam)
{
    const QString code = inviteCodeOfNewTeam(QStringLiteral("책방"), QStringLiteral("하나"));
    ASSERT_FALSE(code.isEmpty()) << dev->log().right(2000).toStdString();
    launch();
    ASSERT_NE(tour, nullptr);
    ASSERT_TRUE(tour->available());
    TourWindows *w = tour->windows();
    WAIT_FOR(w->welcome().visible(), 3000);

    // As the desktop hands the link over: through the delegate, not the tour.
    app->openUrls({QStringLiteral("varno://j/") + code});
    WAIT_FOR(tour->tour().step() == TourStep::joinSheet, 3000);
    WAIT_FOR(w->join().visible(), 3000);
    EXPECT_FALSE(w->welcome().visible());
    EXPECT_TRUE(app->window() == nullptr || !app->window()->isVisible());
    EXPECT_EQ(tour->controller()->inviteCode(), code.toLower()) << "codes are kept in lower case";

    // Signed out: the sign-in card, named after the team the server knows for the code.
    WAIT_FOR(w->join().card() && w->join().card()->objectName() == QStringLiteral("joinLogin"), 10000);
    // The card is rebuilt when the preview comes: look it up afresh each time.
    auto teamName = [&]() -> QString {
        QWidget *card = w->join().card();
        auto *name = card ? card->findChild<account::LineText *>(QStringLiteral("teamName")) : nullptr;
        return name ? name->text() : QString();
    };
    WAIT_FOR(teamName() == QStringLiteral("책방"), 10000);
    // The sheet paints its own card and shadow: the window centres that card and adds no shadow.
    auto *paper = qobject_cast<account::Paper *>(w->join().card());
    ASSERT_NE(paper, nullptr);
    TourWindow *win = w->join().window();
    EXPECT_EQ(win->rim(), paper->margin());
    const QRect painted(paper->mapToGlobal(paper->cardRect().topLeft()), paper->cardRect().size());
    EXPECT_EQ(painted.topLeft(), win->geometry().topLeft() + QPoint(win->margin(), win->margin()));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_NEAR(painted.center().x(), area.center().x(), 2);
    EXPECT_FALSE(app->team().handle(QStringLiteral("varno://j/") + code)) << "not a sign-in return";
    shot("10-join");

    // A member arrives: the toast stands 12 from the right edge, 300 wide, and leaves the active
    // window alone.
    const QString active = xdotool({QStringLiteral("getactivewindow")});
    tour->controller()->memberJoined(QStringLiteral("한결"), QStringLiteral("책방"));
    WAIT_FOR(w->toast().visible() && w->toast().card(), 3000);
    TourWindow *toast = w->toast().window();
    const QRect card(toast->geometry().topLeft() + QPoint(toast->margin(), toast->margin()),
                     w->toast().card()->size());
    EXPECT_EQ(card.width(), 300);
    EXPECT_EQ(area.right() + 1 - (card.right() + 1), 12);
    QTest::qWait(500);
    EXPECT_EQ(xdotool({QStringLiteral("getactivewindow")}), active);
    EXPECT_NE(xdotool({QStringLiteral("getactivewindow")}).toULongLong(), quint64(toast->winId()));
    shot("11-toast");
}
