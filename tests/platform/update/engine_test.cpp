// The updater against a loopback HTTPS server: what it offers, what it refuses, and that an
// install either switches to the whole new version or leaves the running one as it was.
#include "ReleaseKit.h"

#include "platform/update/Feed.h"
#include "platform/update/Install.h"
#include "platform/update/Signature.h"
#include "platform/update/Updater.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

using namespace testkit;
using update::Choice;

namespace {

// Records what the updater reports and answers like the real model: accept on request,
// install when ready.
struct Driver : update::UserDriver {
    // Callback names in the order they arrive. Tests compare the whole list, so an extra, missing
    // or swapped callback fails them; only "found" also carries the display version.
    QStringList events;
    std::optional<update::Offer> offer;
    // Holds the answer function when acceptOffers is false, so the offer stays open and
    // unanswered. Assigning a new Driver drops it.
    std::function<void(Choice)> reply;
    std::optional<update::UpdateError> error;
    bool acceptOffers = true;
    // Sum of the chunk sizes reported during a download. It starts again from zero only when the
    // driver is replaced.
    quint64 received = 0;
    // Counts finished cycles. Checks that end in an offer nobody accepts add no closing event, so
    // the tests wait on this count instead.
    int cycles = 0;

    bool automaticChecksPermitted() override { return true; }
    void userCheckStarted(std::function<void()>) override { events << QStringLiteral("checking"); }
    void updateFound(const update::Offer &o, std::function<void(Choice)> r) override
    {
        events << QStringLiteral("found ") + o.displayVersion;
        offer = o;
        // The function is stored before it is called, because r is empty once moved from. With
        // acceptOffers set, the answer reaches the updater while it is still inside updateFound.
        reply = std::move(r);
        if (acceptOffers)
            reply(Choice::install);
    }
    void noUpdateFound(const update::UpdateError &, std::function<void()> ack) override
    {
        events << QStringLiteral("none");
        ack();
    }
    void updaterError(const update::UpdateError &e, std::function<void()> ack) override
    {
        events << QStringLiteral("error");
        error = e;
        ack();
    }
    void downloadStarted(std::function<void()>) override { events << QStringLiteral("download"); }
    void expectedLength(quint64) override {}
    void dataReceived(quint64 bytes) override { received += bytes; }
    void extractionStarted() override { events << QStringLiteral("extract"); }
    void extractionProgress(double) override {}
    void readyToInstall(std::function<void(Choice)> r) override
    {
        // Answered from within the callback, so a download that passes its checks goes on to the
        // install without the test stepping in.
        events << QStringLiteral("ready");
        r(Choice::install);
    }
    void installing(bool, std::function<void()>) override { events << QStringLiteral("installing"); }
    void installedAndRelaunched(bool, std::function<void()> ack) override
    {
        events << QStringLiteral("relaunched");
        ack();
    }
    void dismissInstallation() override { events << QStringLiteral("dismiss"); }
    void cycleFinished() override { ++cycles; }
};

// Gives each test its own folder: apps holds the installed versions and the "current" link, work
// holds archives being built, and update.json is the updater's record. The record lies outside
// apps, so expectUntouched() doesn't count it as a leftover.
class Engine : public ::testing::Test {
protected:
    // The order matters: the server needs the keys, and installFake() supplies the path of the
    // running 0.1.0 copy that config() passes on. A failed ASSERT here makes gtest skip the test
    // body.
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        keys = &Keys::get();
        // A raw Ed25519 public key is 32 bytes; any other size would make each signature test fail
        // for the wrong reason.
        ASSERT_EQ(keys->releasePublic.size(), 32);
        server = std::make_unique<HttpsServer>(keys->server, keys->serverKey);
        root = QDir(tmp.path()).filePath(QStringLiteral("apps"));
        work = QDir(tmp.path()).filePath(QStringLiteral("work"));
        QDir().mkpath(work);
        exe = installFake(root, QStringLiteral("0.1.0"));
    }

    // Serves release 0.2.0 (optionally broken by `tweak`) and a feed offering it.
    void serveRelease(const std::function<void(QByteArray &archive, QStringList &item, Reply &download)> &tweak = {},
                      qint64 extra = 0)
    {
        // The archive is needed twice: as bytes to serve, and as the file in work that sign()
        // reads through the path below.
        QByteArray archive = makeArchive(work, QStringLiteral("0.2.0"), extra);
        const QString path = QDir(work).filePath(QStringLiteral("varno-0.2.0.tar.gz"));
        // The order is version, display version, notes, address, length, signature in base64. The
        // tweaks depend on it and change items 3, 4 and 5 by index. The display version is left
        // empty, and the offer then shows the plain version, as in "found 0.2.0".
        QStringList item{QStringLiteral("0.2.0"), QString(), QStringLiteral("빨라졌어요\n고쳤어요"),
                         server->base() + QStringLiteral("/varno-0.2.0.tar.gz"), QString::number(archive.size()),
                         QString::fromLatin1(sign(path).toBase64())};
        // The last value is the cut-off point; -1 sends the whole body, while the halfway case
        // sets it to half the archive's size.
        Reply download{200, archive, {}, -1};
        // Runs after signing and before the routes are set, so a tweak can make the feed and the
        // download disagree. The download already has its own copy of the bytes: a tweak that
        // wants other bytes served must change download.body, not archive.
        if (tweak)
            tweak(archive, item, download);
        server->route(QStringLiteral("/varno-0.2.0.tar.gz"), download);
        server->route(QStringLiteral("/feed.xml"), Reply{200, feedXml({item}).toUtf8(), {}, -1});
    }

    std::unique_ptr<update::Updater> updater(update::Config config)
    {
        // The updater reports to the fixture's driver by reference. Tests reset it by assignment,
        // which keeps the same object, so an updater made earlier goes on reporting to it.
        return std::make_unique<update::Updater>(std::move(config), driver);
    }
    update::Config config(const QString &feedPath = QStringLiteral("/feed.xml"))
    {
        update::Config c = configFor(server->base() + feedPath, exe, QDir(tmp.path()).filePath(QStringLiteral("update.json")));
        // Records the path instead of starting a program, so a finished install shows up as a
        // non-empty `relaunched`.
        c.relaunch = [this](const QString &e) { relaunched = e; };
        return c;
    }
    // Waits for an event that ends a check: an error, nothing found, or the install under way.
    // When offers are not accepted, a finished cycle also counts. Events pile up in the driver, so
    // it must be reset before a second wait, or the old "none" or "error" ends that wait at once.
    bool waitEnd(int ms = 20000)
    {
        return waitFor([&] { return driver.events.contains(QStringLiteral("error"))
                                            || driver.events.contains(QStringLiteral("none"))
                                            || driver.events.contains(QStringLiteral("installing"))
                                            || (driver.cycles > 0 && !driver.acceptOffers); },
                               ms);
    }
    // The running version untouched: the link still names 0.1.0 and nothing else was left.
    void expectUntouched()
    {
        EXPECT_EQ(QFileInfo(QDir(root).filePath(QStringLiteral("current"))).symLinkTarget(),
                  QDir(root).filePath(QStringLiteral("varno-0.1.0")));
        // Hidden is needed because the updater's working folders, .varno-partial-… and
        // .varno-download, start with a dot and would otherwise go unnoticed.
        const QStringList entries = QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString &e : entries)
            EXPECT_TRUE(e == QLatin1String("current") || e == QLatin1String("varno-0.1.0")) << qPrintable(e);
        EXPECT_TRUE(relaunched.isEmpty());
    }

    // Members are destroyed in reverse order, so the folder is removed last, after the driver and
    // the server. The updaters are locals of the test bodies and are gone before any of these.
    QTemporaryDir tmp;
    const Keys *keys = nullptr;
    std::unique_ptr<HttpsServer> server;
    QString root, work, exe, relaunched;
    Driver driver;
};

} // namespace

TEST_F(Engine, OffersOnlyTheNewestStrictlyNewerRelease)
{
    struct Case {
        const char *name;
        QStringList versions;
        const char *offered; // null: nothing
    } cases[] = {
        {"newer among older", {QStringLiteral("0.0.9"), QStringLiteral("0.3.1"), QStringLiteral("0.2.0")}, "0.3.1"},
        {"same version", {QStringLiteral("0.1.0")}, nullptr},
        {"same version written shorter", {QStringLiteral("0.1")}, nullptr},
        {"older only", {QStringLiteral("0.0.9"), QStringLiteral("0.1.0")}, nullptr},
        {"empty feed", {}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The items need only look valid: 64 filler bytes have the length of an Ed25519 signature
        // but sign nothing. That is enough here, since no offer is accepted and nothing is
        // downloaded.
        QList<QStringList> items;
        for (const QString &v : c.versions)
            items.append({v, QStringLiteral("v") + v, QStringLiteral("a\nb"), server->base() + QStringLiteral("/x.tar.gz"),
                          QStringLiteral("10"), QString::fromLatin1(QByteArray(64, 'x').toBase64())});
        server->route(QStringLiteral("/feed.xml"), Reply{200, feedXml(items).toUtf8(), {}, -1});
        driver = Driver();
        // Must follow the reset, which turns accepting back on.
        driver.acceptOffers = false;
        auto u = updater(config());
        QString why;
        ASSERT_TRUE(u->start(&why)) << qPrintable(why);
        u->checkForUpdates();
        ASSERT_TRUE(waitEnd());
        if (c.offered) {
            // The display version is the version with a "v" in front, so "found v0.3.1" shows that
            // the offer carries the display text. The exact list also proves that no download
            // began without an answer.
            EXPECT_EQ(driver.events, QStringList({QStringLiteral("checking"), QStringLiteral("found v") + QLatin1String(c.offered)}));
            EXPECT_EQ(driver.offer->description, QStringLiteral("a\nb"));
        } else {
            EXPECT_EQ(driver.events, QStringList({QStringLiteral("checking"), QStringLiteral("none")}));
        }
        // Checks that find nothing count as well, even one that read an empty feed.
        EXPECT_TRUE(u->lastCheckDate().has_value());
    }
}

TEST_F(Engine, RefusesWhatIsNotExactlyTheSignedRelease)
{
    struct Case {
        const char *name;
        // Breaks the server's side, the feed entry or the download, while `config` below changes
        // the updater's side. Either may be empty.
        std::function<void(QByteArray &, QStringList &, Reply &)> tweak;
        std::function<void(update::Config &)> config;
        // Left empty where more than one check may notice the fault first; the loop then asks only
        // that some error was reported.
        QString message;
    };
    const QList<Case> cases = {
        {"signature of other bytes",
         [](QByteArray &, QStringList &item, Reply &) {
             // A genuine signature by the release key, but made over another file. Its form and
             // length are right, so only checking it against the downloaded bytes can turn it
             // down.
             item[5] = QString::fromLatin1(sign(Keys::get().releaseKeyPath).toBase64());
         },
         {}, QStringLiteral("받은 파일의 서명이 맞지 않습니다")},
        {"archive changed after signing",
         [](QByteArray &archive, QStringList &, Reply &d) {
             d.body = archive;
             // Flips one bit in the middle byte. The size still matches the feed, which leaves the
             // signature as the check that has to catch it.
             d.body[d.body.size() / 2] = char(d.body[d.body.size() / 2] ^ 1);
         },
         {}, QStringLiteral("받은 파일의 서명이 맞지 않습니다")},
        {"feed announces more bytes than come",
         [](QByteArray &archive, QStringList &item, Reply &) { item[4] = QString::number(archive.size() + 10); },
         {}, QStringLiteral("받은 파일의 크기가 맞지 않습니다")},
        {"more bytes come than the feed announces",
         [](QByteArray &archive, QStringList &item, Reply &) { item[4] = QString::number(archive.size() - 10); },
         {}, QStringLiteral("새 버전을 받지 못했습니다")},
        {"more bytes come than announced, without a length",
         [](QByteArray &archive, QStringList &item, Reply &d) {
             item[4] = QString::number(archive.size() - 10);
             // Without an announced length the updater can't refuse from the header, as it could
             // in the case before; it has to count the bytes as they come in.
             d.announce = false;
         },
         {}, QStringLiteral("새 버전을 받지 못했습니다")},
        {"connection cut halfway",
         [](QByteArray &archive, QStringList &, Reply &d) {
             d.body = archive;
             d.cutAfter = archive.size() / 2;
         },
         {}, QString()}, // the transport or the length check refuses it, whichever notices first
        {"download redirected to http",
         [](QByteArray &, QStringList &, Reply &d) {
             // The feed's own link is https and only the redirect leaves it, so this fails as a
             // download. In the next case the feed itself names an http address and fails earlier,
             // as a feed that can't be read.
             d.status = 302;
             d.body = "moved";
             d.headers = {{"Location", "http://127.0.0.1:1/varno-0.2.0.tar.gz"}};
         },
         {}, QStringLiteral("새 버전을 받지 못했습니다")},
        {"archive not https", [](QByteArray &, QStringList &item, Reply &) { item[3].replace(QStringLiteral("https:"), QStringLiteral("http:")); },
         {}, QStringLiteral("업데이트 정보를 읽지 못했습니다")},
        {"server not vouched for by a known authority", {},
         [](update::Config &c) { c.tls = QSslConfiguration::defaultConfiguration(); },
         QStringLiteral("업데이트 정보를 받지 못했습니다")},
        {"feed larger than its bound", {}, [](update::Config &c) { c.maxFeedBytes = 200; },
         QStringLiteral("업데이트 정보를 받지 못했습니다")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        driver = Driver();
        QFile::remove(QDir(tmp.path()).filePath(QStringLiteral("update.json"))); // no refusal carried over
        serveRelease(c.tweak);
        update::Config cfg = config();
        // Applied to the finished config before the updater is made, since the updater takes its
        // own copy.
        if (c.config)
            c.config(cfg);
        auto u = updater(cfg);
        ASSERT_TRUE(u->start(nullptr));
        u->checkForUpdates();
        ASSERT_TRUE(waitEnd());
        ASSERT_TRUE(driver.error.has_value()) << qPrintable(driver.events.join(u", "));
        if (!c.message.isEmpty()) {
            EXPECT_EQ(driver.error->message, c.message) << qPrintable(driver.error->detail);
        }
        // The refusal has to come before unpacking: nothing from a file that failed its checks is
        // written out as a release.
        EXPECT_FALSE(driver.events.contains(QStringLiteral("extract")));
        expectUntouched();
        // An error ends the check completely, so the updater is free for the next one.
        EXPECT_FALSE(u->busy());
    }
}

// An archive that arrived whole but is not the signed release (or not its length) is not offered
// again, by this run or the next; a transfer that failed and a re-signed archive still are.
TEST_F(Engine, ARefusedArchiveIsNotOfferedAgain)
{
    const struct {
        const char *name;
        std::function<void(QByteArray &, QStringList &, Reply &)> tweak;
        // True when the archive arrived but failed its checks, false when the transfer itself
        // failed. The two lead to opposite results below: "none" on the next check, or the same
        // offer again.
        bool refused;
    } cases[] = {
        {"bad signature",
         [](QByteArray &, QStringList &item, Reply &) { item[5] = QString::fromLatin1(sign(Keys::get().releaseKeyPath).toBase64()); },
         true},
        {"announced longer than it is",
         [](QByteArray &archive, QStringList &item, Reply &) { item[4] = QString::number(archive.size() + 10); }, true},
        {"server error", [](QByteArray &, QStringList &, Reply &d) { d.status = 500; }, false},
    };
    const QString record = QDir(tmp.path()).filePath(QStringLiteral("update.json"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case offers the same version 0.2.0, so a refusal left in the record could hide the
        // next case's offer.
        QFile::remove(record);
        driver = Driver();
        serveRelease(c.tweak);
        {
            // The inner block destroys this updater before the next one is made. What `again`
            // knows about the refusal can then come only from the file.
            auto u = updater(config());
            ASSERT_TRUE(u->start(nullptr));
            u->checkForUpdates();
            ASSERT_TRUE(waitEnd());
            ASSERT_TRUE(driver.error.has_value());
            EXPECT_EQ(driver.error->refused, c.refused);
            // In these cases an error is either a refusal or a network failure. The model words
            // its message by these two flags.
            EXPECT_EQ(driver.error->network, !c.refused);
            EXPECT_EQ(u->refused().size(), c.refused ? 1 : 0);

            // Asked again in the same run.
            driver = Driver();
            // A refused archive now ends in "none". After the server error the same release is
            // offered, accepted and fails once more, so "none" is absent and the wait ends on
            // "error".
            u->checkForUpdates();
            ASSERT_TRUE(waitEnd());
            EXPECT_EQ(driver.events.contains(QStringLiteral("none")), c.refused) << qPrintable(driver.events.join(u", "));
        }
        // And after a restart, from the updater's record.
        driver = Driver();
        auto again = updater(config());
        ASSERT_TRUE(again->start(nullptr));
        again->checkForUpdates();
        ASSERT_TRUE(waitEnd());
        EXPECT_EQ(driver.events.contains(QStringLiteral("none")), c.refused) << qPrintable(driver.events.join(u", "));
        expectUntouched();
    }

    // The release put right (signed anew) is offered and installs.
    driver = Driver();
    serveRelease();
    auto fixed = updater(config());
    ASSERT_TRUE(fixed->start(nullptr));
    fixed->checkForUpdates();
    ASSERT_TRUE(waitEnd());
    EXPECT_TRUE(driver.events.contains(QStringLiteral("installing"))) << qPrintable(driver.events.join(u", "));
}

TEST_F(Engine, RefusesFeedsItCannotTrust)
{
    // A well-formed, empty feed padded with 3 << 20 = 3,145,728 spaces. Nothing but its size gives
    // a reason to refuse it.
    const QByteArray big = "<rss version=\"2.0\"><channel>" + QByteArray(3 << 20, ' ') + "</channel></rss>";
    struct Case {
        const char *name;
        Reply feed;
        // Two messages are told apart: 읽지 못했습니다 (could not be read) when the feed arrived but its
        // content is unacceptable, and 받지 못했습니다 (could not be received) when the transfer failed
        // or ran past the size bound.
        QString message;
    } cases[] = {
        {"malformed XML", Reply{200, "<rss version=\"2.0\"><channel><item>", {}, -1}, QStringLiteral("업데이트 정보를 읽지 못했습니다")},
        {"not RSS", Reply{200, "<html><body>hello</body></html>", {}, -1}, QStringLiteral("업데이트 정보를 읽지 못했습니다")},
        {"entity declarations",
         Reply{200, "<!DOCTYPE rss [<!ENTITY a \"aaaa\">]><rss version=\"2.0\"><channel>&a;</channel></rss>", {}, -1},
         QStringLiteral("업데이트 정보를 읽지 못했습니다")},
        {"larger than a feed may be", Reply{200, big, {}, -1}, QStringLiteral("업데이트 정보를 받지 못했습니다")},
        {"larger than a feed may be, without a length", Reply{200, big, {}, -1, false},
         QStringLiteral("업데이트 정보를 받지 못했습니다")},
        {"redirected to http", Reply{301, "", {{"Location", "http://127.0.0.1:1/feed.xml"}}, -1},
         QStringLiteral("업데이트 정보를 받지 못했습니다")},
        {"missing", Reply{404, "no", {}, -1}, QStringLiteral("업데이트 정보를 받지 못했습니다")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        driver = Driver();
        // Only the feed is served. Each case must fail before an archive is asked for, so no
        // archive route is needed.
        server->route(QStringLiteral("/feed.xml"), c.feed);
        auto u = updater(config());
        ASSERT_TRUE(u->start(nullptr));
        u->checkForUpdates();
        ASSERT_TRUE(waitEnd());
        ASSERT_TRUE(driver.error.has_value()) << qPrintable(driver.events.join(u", "));
        EXPECT_EQ(driver.error->message, c.message) << qPrintable(driver.error->detail);
        expectUntouched();
    }
}

TEST_F(Engine, FollowsRedirectsThatStayOnHttps)
{
    serveRelease();
    // Redirects to the real feed by its full https address. The refused redirects in the other
    // tests differ in pointing to http.
    server->route(QStringLiteral("/moved.xml"),
                  Reply{302, "", {{"Location", (server->base() + QStringLiteral("/feed.xml")).toLatin1()}}, -1});
    driver.acceptOffers = false;
    auto u = updater(config(QStringLiteral("/moved.xml")));
    ASSERT_TRUE(u->start(nullptr));
    u->checkForUpdates();
    ASSERT_TRUE(waitEnd());
    // value(1) gives an empty string when there is no second event, so a missing offer fails the
    // comparison instead of reading past the list.
    EXPECT_EQ(driver.events.value(1), QStringLiteral("found 0.2.0"));
}

TEST_F(Engine, InstallsBesideTheRunningVersionAndTheNextRunIsTheNewOne)
{
    // Adds 300 * 1024 = 307,200 extra bytes. The test later expects more than that in `received`,
    // so the reported chunks must add up to at least the whole filler.
    serveRelease({}, 300 * 1024);
    // An earlier install that was killed halfway left its folder behind.
    QDir().mkpath(QDir(root).filePath(QStringLiteral(".varno-partial-0.2.0/fonts")));
    // And one that ended mid-download left its archive.
    QDir().mkpath(QDir(root).filePath(QStringLiteral(".varno-download")));
    QFile stale(QDir(root).filePath(QStringLiteral(".varno-download/varno-0.1.5.tar.gz")));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("half");
    stale.close();

    auto u = updater(config());
    ASSERT_TRUE(u->start(nullptr));
    u->checkForUpdates();
    ASSERT_TRUE(waitEnd());
    ASSERT_FALSE(driver.error.has_value()) << qPrintable(driver.error->detail);
    // The full order of a user's check up to the install. An error, a dismissal or a repeated
    // callback in between would break the match.
    EXPECT_EQ(driver.events, QStringList({QStringLiteral("checking"), QStringLiteral("found 0.2.0"), QStringLiteral("download"),
                                          QStringLiteral("extract"), QStringLiteral("ready"), QStringLiteral("installing")}));
    EXPECT_GT(driver.received, quint64(300 * 1024));

    const QDir r(root);
    // The link is what makes a version the current one. The new folder stands complete beside the
    // old one, and only the link's target has changed.
    EXPECT_EQ(QFileInfo(r.filePath(QStringLiteral("current"))).symLinkTarget(), r.filePath(QStringLiteral("varno-0.2.0")));
    EXPECT_TRUE(QFileInfo(r.filePath(QStringLiteral("varno-0.2.0/varno"))).isExecutable());
    EXPECT_TRUE(QFileInfo::exists(r.filePath(QStringLiteral("varno-0.2.0/fonts/blob.bin"))));
    EXPECT_TRUE(QFileInfo::exists(r.filePath(QStringLiteral("varno-0.1.0/varno")))) << "the previous version is kept";
    EXPECT_FALSE(QFileInfo::exists(r.filePath(QStringLiteral(".varno-partial-0.2.0"))));
    EXPECT_FALSE(QFileInfo::exists(r.filePath(QStringLiteral(".varno-download")))) << "the staging folder stays behind";
    // The path goes through the link and not into varno-0.2.0, so starting it runs whatever
    // version "current" names.
    EXPECT_EQ(relaunched, r.filePath(QStringLiteral("current/varno")));
    // The old updater goes first, as the old process would; the next one is built on the same
    // update.json.
    u.reset();

    // The relaunched copy: started through the link, it is the new version, says it arrived
    // and is offered nothing.
    const QString newExe = QFileInfo(relaunched).canonicalFilePath();
    EXPECT_EQ(newExe, r.filePath(QStringLiteral("varno-0.2.0/varno")));
    const update::Installation at = update::Installation::detect(newExe);
    ASSERT_TRUE(at.updatable()) << qPrintable(at.reason);
    EXPECT_EQ(update::releaseVersion(at.versionDir), QVersionNumber(0, 2, 0));
    driver = Driver();
    update::Config next = config();
    // config() describes the old copy, since `exe` lies in varno-0.1.0. Both the executable and
    // the version must be replaced, or this updater would act as 0.1.0 and be offered 0.2.0 again.
    next.executable = newExe;
    next.current = update::releaseVersion(at.versionDir);
    auto second = updater(next);
    ASSERT_TRUE(second->start(nullptr));
    // Checked with no wait in between: the arrival is reported from within start().
    EXPECT_EQ(driver.events, QStringList{QStringLiteral("relaunched")});
    second->checkForUpdates();
    ASSERT_TRUE(waitEnd());
    // The feed still lists 0.2.0, which is now the running version and so no longer newer.
    EXPECT_EQ(driver.events.last(), QStringLiteral("none"));

    // A third release replaces the oldest; the one running stays for going back.
    const QByteArray third = makeArchive(work, QStringLiteral("0.3.0"));
    const QString thirdPath = QDir(work).filePath(QStringLiteral("varno-0.3.0.tar.gz"));
    server->route(QStringLiteral("/varno-0.3.0.tar.gz"), Reply{200, third, {}, -1});
    server->route(QStringLiteral("/feed.xml"),
                  Reply{200,
                        feedXml({{QStringLiteral("0.3.0"), QString(), QString(), server->base() + QStringLiteral("/varno-0.3.0.tar.gz"),
                                  QString::number(third.size()), QString::fromLatin1(sign(thirdPath).toBase64())}})
                            .toUtf8(),
                        {}, -1});
    // The events still hold "none" from the last check, which would end waitEnd() before the
    // install had begun.
    driver = Driver();
    second->checkForUpdates();
    ASSERT_TRUE(waitEnd());
    EXPECT_TRUE(QFileInfo::exists(r.filePath(QStringLiteral("varno-0.3.0/varno"))));
    EXPECT_TRUE(QFileInfo::exists(r.filePath(QStringLiteral("varno-0.2.0/varno"))));
    EXPECT_FALSE(QFileInfo::exists(r.filePath(QStringLiteral("varno-0.1.0"))));
}

TEST_F(Engine, AFailedUnpackLeavesTheRunningVersion)
{
    struct Case {
        const char *name;
        std::function<QByteArray()> archive;
    };
    const QList<Case> cases = {
        {"archive cut short (signed as it is)",
         [this] { return makeArchive(work, QStringLiteral("0.2.0"), 200 * 1024).left(60 * 1024); }},
        {"release without its executable",
         [this] { return makeArchive(work, QStringLiteral("0.2.0"), 0, false); }},
        {"release saying it is another version", [this] { return makeArchive(work, QStringLiteral("0.2.1")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        driver = Driver();
        const QByteArray bytes = c.archive();
        // The bytes go to a file of their own so that the signature covers exactly what is served.
        // Length and signature then both match, and the fault shows only when the archive is
        // unpacked or the release inside it is examined.
        const QString path = QDir(work).filePath(QStringLiteral("signed.tar.gz"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // Closing writes out the buffered bytes; sign() below reads the file by its path and would
        // otherwise miss some.
        f.close();
        server->route(QStringLiteral("/varno-0.2.0.tar.gz"), Reply{200, bytes, {}, -1});
        server->route(QStringLiteral("/feed.xml"),
                      Reply{200,
                            feedXml({{QStringLiteral("0.2.0"), QString(), QString(), server->base() + QStringLiteral("/varno-0.2.0.tar.gz"),
                                      QString::number(bytes.size()), QString::fromLatin1(sign(path).toBase64())}})
                                .toUtf8(),
                            {}, -1});
        auto u = updater(config());
        ASSERT_TRUE(u->start(nullptr));
        u->checkForUpdates();
        ASSERT_TRUE(waitEnd());
        ASSERT_TRUE(driver.error.has_value());
        // "Could not install", as opposed to the download and signature messages: the file passed
        // those checks, and the install step turned it down.
        EXPECT_EQ(driver.error->message, QStringLiteral("새 버전을 설치하지 못했습니다")) << qPrintable(driver.error->detail);
        expectUntouched();
    }
}

TEST_F(Engine, CopiesThatCannotUpdateSaySo)
{
    // Run from a build folder: no release marker beside the executable.
    const QString buildExe = QDir(work).filePath(QStringLiteral("varno"));
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(buildExe).open(QIODevice::WriteOnly);
    struct Case {
        const char *name;
        // Changes one thing in a config that otherwise works, so a failed start has a single
        // cause. In the last case removing "current" deletes the link alone; the release folder
        // behind it stays.
        std::function<void(update::Config &)> change;
    } cases[] = {
        {"no feed address", [](update::Config &c) { c.feed = QUrl(); }},
        {"feed not https", [](update::Config &c) { c.feed = QUrl(QStringLiteral("http://127.0.0.1/feed.xml")); }},
        {"no release key", [](update::Config &c) { c.publicKey.clear(); }},
        {"build folder", [buildExe](update::Config &c) { c.executable = buildExe; }},
        {"release folder not behind the link", [this](update::Config &c) { c.executable = installFake(work, QStringLiteral("0.1.0")); QFile::remove(QDir(work).filePath(QStringLiteral("current"))); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        update::Config cfg = config();
        c.change(cfg);
        auto u = updater(cfg);
        QString why;
        EXPECT_FALSE(u->start(&why));
        EXPECT_FALSE(why.isEmpty());
        // Asking for a check after a failed start must do nothing: no busy state, and no request
        // to the server.
        u->checkForUpdates();
        EXPECT_FALSE(u->busy()); // a check starts at once or not at all
        // Gives a check put off to a timer the chance to run; without this the count of zero hits
        // would prove little.
        ASSERT_TRUE(testwait::pastTimers(0));
        EXPECT_EQ(server->hits(QStringLiteral("/feed.xml")), 0);
    }
}

TEST_F(Engine, ChecksByItselfOnceADayAndOneCheckAtATime)
{
    serveRelease();
    driver.acceptOffers = false;
    // The updater's clock. It is captured by reference, so moving this variable moves the
    // updater's time without waiting, and it has to outlive both updaters below.
    QDateTime now = QDateTime::currentDateTimeUtc();
    update::Config cfg = config();
    cfg.now = [&now] { return now; };
    auto u = updater(cfg);
    // Set before start(), so that start() finds the first check due.
    u->setAutomaticChecks(true);
    ASSERT_TRUE(u->start(nullptr));
    // Never checked before: the first check is due at once.
    ASSERT_TRUE(waitFor([&] { return driver.cycles == 1; }, 10000));
    EXPECT_EQ(driver.events, QStringList{QStringLiteral("found 0.2.0")}) << "a scheduled check does not say it started";
    EXPECT_EQ(u->lastCheckDate(), now);

    // 86,400 seconds make a day, so this is 86,340 seconds after the last check, one minute too
    // early. Adding 60 below reaches exactly one day, and that already counts as due.
    now = now.addSecs(86400 - 60);
    u->reevaluate();
    EXPECT_FALSE(u->busy()) << "not due yet";
    ASSERT_TRUE(testwait::pastTimers(0));
    EXPECT_EQ(server->hits(QStringLiteral("/feed.xml")), 1);
    now = now.addSecs(60);
    u->reevaluate(); // as after waking from sleep
    ASSERT_TRUE(waitFor([&] { return driver.cycles == 2; }, 10000));
    EXPECT_EQ(server->hits(QStringLiteral("/feed.xml")), 2);

    // Asked twice while the first runs: one request.
    u->checkForUpdates();
    // The second request is dropped, not queued: one more cycle and one more hit follow, not two.
    u->checkForUpdates();
    ASSERT_TRUE(waitFor([&] { return driver.cycles == 3; }, 10000));
    ASSERT_TRUE(testwait::pastTimers(0));
    EXPECT_FALSE(u->busy()) << "no second check after the first";
    EXPECT_EQ(server->hits(QStringLiteral("/feed.xml")), 3);

    // Off: nothing by itself, however late it gets.
    u->setAutomaticChecks(false);
    // Three days is well past the daily limit, so the switch alone holds the check back.
    now = now.addDays(3);
    u->reevaluate();
    EXPECT_FALSE(u->busy());
    ASSERT_TRUE(testwait::pastTimers(0));
    EXPECT_EQ(server->hits(QStringLiteral("/feed.xml")), 3);

    // The last check outlives the process, in the updater's own record.
    u.reset();
    auto again = updater(cfg);
    ASSERT_TRUE(again->start(nullptr));
    ASSERT_TRUE(again->lastCheckDate().has_value());
    // The third check ran before the clock was moved by three days, hence now.addDays(-3). One
    // second of leeway allows for a record that keeps less than the clock's full precision.
    EXPECT_LE(qAbs(again->lastCheckDate()->secsTo(now.addDays(-3))), 1);
}

TEST(Feed, NotesAndVersionsFromTheNetworkStayPlainAndBounded)
{
    // Longer than a description may be, so that the cut to FeedLimits::description is put to the
    // test.
    const QString longNote = QString(5000, QLatin1Char('x'));
    const QString xml = QStringLiteral(
                            "<rss version=\"2.0\" xmlns:varno=\"urn:x-varno:update\"><channel><item>"
                            "<varno:version>1.2.3</varno:version><varno:displayVersion>1.2\u0090.3 &lt;b&gt;beta&lt;/b&gt;</varno:displayVersion>"
                            "<description><![CDATA[<b>굵게</b>\u202Eabc]]>%1</description>"
                            "<enclosure url=\"https://example.invalid/a.tar.gz\" length=\"10\" varno:edSignature=\"%2\"/>"
                            "</item><item><varno:version>1.2.3-rc1</varno:version></item></channel></rss>")
                            .arg(longNote, QString::fromLatin1(QByteArray(64, 'x').toBase64()));
    const update::FeedParse feed = update::parseFeed(xml.toUtf8(), 1 << 20);
    // The second item has an unusable version and no enclosure, yet the feed as a whole is
    // accepted and both items are listed. Faults are noted per item.
    ASSERT_TRUE(feed.error.isEmpty()) << qPrintable(feed.error);
    ASSERT_EQ(feed.items.size(), 2);
    const update::FeedItem &item = feed.items.at(0);
    EXPECT_TRUE(item.invalid.isEmpty()) << qPrintable(item.invalid);
    // U+0090, a control character, sat between "1.2" and ".3". The tags arrive as escaped text and
    // stay as literal characters.
    EXPECT_EQ(item.displayVersion, QStringLiteral("1.2.3 <b>beta</b>")) << "control characters dropped, markup left as text";
    EXPECT_TRUE(item.description.startsWith(QStringLiteral("<b>굵게</b>abc"))) << "no bidi overrides";
    EXPECT_EQ(item.description.size(), update::FeedLimits::description);
    // QVersionNumber::fromString() alone would read 1.2.3 from this and ignore the rest, so a
    // pre-release would pass for the final one. The parser has to reject the suffix itself.
    EXPECT_TRUE(feed.items.at(1).version.isNull()) << "a version with a suffix is not comparable";
}

TEST(Signature, Ed25519OfTheWholeFile)
{
    QTemporaryDir tmp;
    const QString path = QDir(tmp.path()).filePath(QStringLiteral("m"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("message");
    f.close();
    const QByteArray sig = sign(path);
    ASSERT_EQ(sig.size(), 64);
    const QByteArray key = Keys::get().releasePublic;
    EXPECT_TRUE(update::verifyFile(path, key, sig, nullptr));
    // Differs from the signed text in its last letter only, so the signature must cover the
    // message to its end.
    EXPECT_FALSE(update::verifyBytes("messagf", key, sig));
    QByteArray other = key;
    // Flips one bit: still 32 bytes, but no longer the key that signed.
    other[0] = char(other[0] ^ 1);
    EXPECT_FALSE(update::verifyFile(path, other, sig, nullptr));
    // One byte short, 31 of 32 here and 63 of 64 below. Wrong sizes must give a plain false, like
    // a wrong signature.
    EXPECT_FALSE(update::verifyFile(path, key.left(31), sig, nullptr));
    EXPECT_FALSE(update::verifyFile(path, key, sig.left(63), nullptr));
}

// The processes named `name` whose parent is `parent`.
QSet<qint64> childrenOf(qint64 parent, const QByteArray &name)
{
    QSet<qint64> out;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        QFile f(QStringLiteral("/proc/%1/stat").arg(entry));
        // /proc also holds folders that aren't processes, which fail the number test, and a
        // process may end between the listing and the open. Both are passed over.
        if (!ok || !f.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const QByteArray stat = f.readAll();
        // Searching from both ends copes with a name that itself holds parentheses: in "42 (a) b)
        // S 7" the name comes out as "a) b".
        const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        // Skips the closing parenthesis and the space after it. For "42 (sleep) S 7 ..." the rest
        // begins with "S" and "7", so index 1 is the parent's id.
        const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
        if (stat.mid(open + 1, close - open - 1) == name && rest.size() > 1 && rest.at(1).toLongLong() == parent)
            out.insert(pid);
    }
    return out;
}

// The small shell that waits to run `executable`; 0 when none runs.
qint64 relaunchWaiter(const QString &executable)
{
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // The kernel separates the arguments in cmdline with zero bytes. Whole arguments are
        // compared, so a path that merely contains the wanted one doesn't match.
        const QList<QByteArray> args = f.readAll().split('\0');
        // The marker alone could belong to a waiter for some other program; the script's path ties
        // it to this test.
        if (args.contains("varno-relaunch") && args.contains(QFile::encodeName(executable)))
            return entry.toLongLong();
    }
    return 0;
}

TEST(Relaunch, TheNewCopyStartsOnlyOnceTheOldOneHasEnded)
{
    QTemporaryDir tmp;
    const QString mark = QDir(tmp.path()).filePath(QStringLiteral("started"));
    const QString script = QDir(tmp.path()).filePath(QStringLiteral("new-copy"));
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\ntouch \"" + QFile::encodeName(mark) + "\"\n");
    // Must be closed before it is run, because Linux refuses to execute a file that is still open
    // for writing.
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);

    // The "old copy": a process of its own that ends when we say.
    QProcess old;
    // Thirty seconds outlast the waits of 2 and 3 seconds below, so the old copy ends by the kill
    // and not by itself.
    old.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(old.waitForStarted());
    ASSERT_TRUE(update::startAfterExit(old.processId(), script));
    // The waiter has found the old copy running and gone back to its nap twice: it has had its
    // chances to start the new copy early.
    qint64 waiter = 0;
    // Also stops when the mark appears, so that a copy started too early fails at the check meant
    // for it and not by running out of time.
    ASSERT_TRUE(waitFor([&] { return (waiter = relaunchWaiter(script)) != 0 || QFileInfo::exists(mark); }, 2000));
    QSet<qint64> naps;
    ASSERT_TRUE(waitFor(
        [&] {
            // Each nap is a new sleep process with its own id, so two ids mean the waiter woke at
            // least once, looked, and went back to sleep. The old copy is a sleep too, but its
            // parent is this test, so it isn't counted.
            naps.unite(childrenOf(waiter, "sleep"));
            return naps.size() >= 2 || QFileInfo::exists(mark);
        },
        3000));
    EXPECT_FALSE(QFileInfo::exists(mark)) << "started while the old copy still runs";
    old.kill();
    // Also collects the ended process. Until its parent does so, a killed process keeps its id and
    // could still look alive to the waiter.
    old.waitForFinished();
    EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(mark); }, 5000));
}
