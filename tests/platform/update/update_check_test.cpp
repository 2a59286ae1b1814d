// The update model: the updater's callbacks in any order, turned into phase, offer, last
// check and failure; and one end-to-end run over a loopback feed.
#include "ReleaseKit.h"

#include "platform/update/UpdateCheck.h"
#include "platform/update/Updater.h"
#include "support/Wait.h"
#include "store/Store.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using update::Choice;
using update::UpdateCheck;
using Stage = UpdateCheck::Stage;

namespace {

class Model : public ::testing::Test {
protected:
    void SetUp() override
    {
        StoreOptions options;
        options.folder = tmp.path();
        store = std::make_unique<Store>(options);
    }
    // A model whose updater cannot start (this build has no feed).
    std::unique_ptr<UpdateCheck> withoutUpdater()
    {
        return std::make_unique<UpdateCheck>(*store, [](update::UserDriver &d) {
            return std::make_unique<update::Updater>(update::Config(), d);
        });
    }
    update::Offer offer(const QString &version, const QString &notes = {})
    {
        return update::Offer{version, QVersionNumber::fromString(version), notes};
    }

    QTemporaryDir tmp;
    std::unique_ptr<Store> store;
};

} // namespace

TEST(UpdateLines, CutsAtEveryLineBreakAndTrimsOnlySpacesAndTabs)
{
    const struct {
        std::optional<QString> text;
        QStringList lines;
    } cases[] = {
        {std::nullopt, {}},
        {QStringLiteral(""), {}},
        {QStringLiteral("a\r\n\n  b "), {QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("\t하나\u2028둘\u2029셋\r넷"), {QStringLiteral("하나"), QStringLiteral("둘"), QStringLiteral("셋"), QStringLiteral("넷")}},
        {QStringLiteral("<b>x</b>  \t"), {QStringLiteral("<b>x</b>")}},
        {QStringLiteral(" \u00A0a"), {QStringLiteral("\u00A0a")}}, // only spaces and tabs go
    };
    for (const auto &c : cases)
        EXPECT_EQ(UpdateCheck::lines(c.text), c.lines) << qPrintable(c.text.value_or(QStringLiteral("<none>")));
}

TEST_F(Model, DownloadProgressPublishesWholeHundredthsOnly)
{
    UpdateCheck m(*store);
    QSignalSpy changes(&m, &UpdateCheck::changed);
    int progress = 0;
    m.onProgress = [&] { ++progress; };
    m.downloadStarted({});
    EXPECT_EQ(progress, 1);
    EXPECT_EQ(m.phase(), UpdateCheck::Phase::downloading(0));

    // Without a length nothing moves.
    m.dataReceived(500);
    EXPECT_EQ(m.phase(), UpdateCheck::Phase::downloading(0));

    m.downloadStarted({});
    m.expectedLength(1000);
    m.dataReceived(200);
    m.dataReceived(95);
    EXPECT_EQ(m.phase(), UpdateCheck::Phase::downloading(0.29));
    changes.clear();
    m.dataReceived(4);
    EXPECT_EQ(changes.count(), 0);
    m.dataReceived(5000);
    EXPECT_EQ(m.phase(), UpdateCheck::Phase::downloading(1));

    // A byte at a time over a long download: at most 101 publications.
    m.downloadStarted({});
    m.expectedLength(100000);
    changes.clear();
    for (int i = 0; i < 100000; ++i)
        m.dataReceived(1);
    EXPECT_LE(changes.count(), 101);
    EXPECT_EQ(m.phase(), UpdateCheck::Phase::downloading(1));
}

TEST_F(Model, CallbacksInAnyOrder)
{
    UpdateCheck m(*store);
    std::optional<UpdateCheck::Found> shown;
    m.onFound = [&](const UpdateCheck::Found &f) { shown = f; };
    int answered = 0;
    auto reply = [&](Choice c) { answered += c == Choice::install ? 1 : 100; };

    // "받기" with nothing offered does nothing.
    m.acceptOffer();
    EXPECT_EQ(m.phase().stage, Stage::idle);

    m.userCheckStarted({});
    EXPECT_EQ(m.phase().stage, Stage::checking);
    m.updateFound(offer(QStringLiteral("0.2.0"), QStringLiteral("a\r\n\n  b ")), reply);
    EXPECT_EQ(m.phase().stage, Stage::found);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->notes, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(m.pending(), shown);

    // A newer offer replaces the first; its reply is dropped unanswered.
    m.updateFound(offer(QStringLiteral("0.3.0")), reply);
    EXPECT_EQ(m.pending()->version, QStringLiteral("0.3.0"));
    EXPECT_TRUE(m.pending()->notes.isEmpty());
    m.acceptOffer();
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(m.phase(), UpdateCheck::Phase::downloading(0));
    m.acceptOffer(); // answered once only
    EXPECT_EQ(answered, 1);

    // Extraction, install and a late dismissal: installing stays.
    m.extractionStarted();
    m.extractionProgress(0.5);
    m.readyToInstall(reply);
    EXPECT_EQ(answered, 2) << "ready to install is answered at once";
    m.installing(false, {});
    m.dismissInstallation();
    EXPECT_EQ(m.phase().stage, Stage::installing);
    m.installedAndRelaunched(true, [] {});
    EXPECT_EQ(m.phase().stage, Stage::idle);
    EXPECT_FALSE(m.pending());

    // An error drops a waiting offer (its reply could do nothing) and says what failed, in
    // words that fit the failure; an offer clears it.
    const struct {
        update::UpdateError error;
        QString failure;
    } failures[] = {
        {{QStringLiteral("x"), QStringLiteral("y"), false, false}, QStringLiteral("x")},
        {{QStringLiteral("새 버전을 받지 못했습니다"), QStringLiteral("y"), true, false},
         QStringLiteral("새 버전을 받지 못했습니다 · 인터넷 연결을 확인해 주세요")},
        {{QStringLiteral("받은 파일의 서명이 맞지 않습니다"), QStringLiteral("y"), false, true},
         QStringLiteral("받은 파일의 서명이 맞지 않습니다 · 이 파일은 설치하지 않았고 다시 받지 않습니다")},
    };
    for (const auto &f : failures) {
        m.updateFound(offer(QStringLiteral("0.4.0")), reply);
        m.updaterError(f.error, [] {});
        EXPECT_TRUE(m.failed());
        EXPECT_EQ(m.failure(), f.failure);
        EXPECT_EQ(m.phase().stage, Stage::idle);
        EXPECT_FALSE(m.pending()) << "no offer left that 받기 could not take";
        m.acceptOffer();
        EXPECT_EQ(answered, 2);
    }
    m.updateFound(offer(QStringLiteral("0.4.0")), reply);
    EXPECT_FALSE(m.failed());
    EXPECT_TRUE(m.failure().isEmpty());

    // Dismissal while an offer waits: idle, reply released.
    m.dismissInstallation();
    EXPECT_EQ(m.phase().stage, Stage::idle);
    m.acceptOffer();
    EXPECT_EQ(answered, 2);
}

TEST_F(Model, TheEndOfACycleLandsAfterItsCallbackReturned)
{
    UpdateCheck m(*store);
    // A user check that finds nothing, then the cycle's end.
    m.userCheckStarted({});
    m.noUpdateFound({}, [] {});
    EXPECT_EQ(m.phase().stage, Stage::idle);
    ASSERT_TRUE(m.lastCheck());
    m.cycleFinished();

    // A check still "checking" when its cycle ends becomes found or idle, later.
    m.updateFound(offer(QStringLiteral("0.2.0")), [](Choice) {});
    m.userCheckStarted({});
    m.cycleFinished();
    EXPECT_EQ(m.phase().stage, Stage::checking);
    ASSERT_TRUE(testwait::pastTimers(0));
    EXPECT_EQ(m.phase().stage, Stage::found);

    m.noUpdateFound({}, [] {});
    m.userCheckStarted({});
    m.cycleFinished();
    QCoreApplication::processEvents();
    EXPECT_EQ(m.phase().stage, Stage::idle);

    // In any other phase only the last check moves.
    m.downloadStarted({});
    const QDateTime before = *m.lastCheck();
    QTest::qWait(5);
    m.cycleFinished();
    QCoreApplication::processEvents();
    EXPECT_EQ(m.phase(), UpdateCheck::Phase::downloading(0));
    EXPECT_GT(*m.lastCheck(), before);
}

TEST_F(Model, WithoutAnUpdaterTheFailureStaysOnShow)
{
    auto m = withoutUpdater();
    m->start();
    EXPECT_FALSE(m->started());
    EXPECT_TRUE(m->failed());
    EXPECT_EQ(m->failure(), UpdateCheck::noUpdater()) << "it has no updater; the network is not to blame";
    QSignalSpy changes(m.get(), &UpdateCheck::changed);
    m->checkNow();
    m->setAutomaticChecks(true);
    EXPECT_TRUE(m->failed()) << "a check that cannot run must not read as fine";
    EXPECT_EQ(m->phase().stage, Stage::idle);
    EXPECT_EQ(changes.count(), 0);
}

// The launch starts the updater only after the window's first paint; a check asked before that
// (a busy machine, a quick hand) starts it then and there, and the later start makes no second.
TEST_F(Model, ACheckAskedBeforeTheStartStartsTheUpdaterOnce)
{
    int made = 0;
    UpdateCheck m(*store, [&](update::UserDriver &d) {
        ++made;
        return std::make_unique<update::Updater>(update::Config(), d);
    });
    m.checkNow();
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(m.failed()) << "the check was asked, and this build cannot run one";
    m.start();
    EXPECT_EQ(made, 1);
}

TEST_F(Model, EndToEndOverALoopbackFeed)
{
    using namespace testkit;
    const Keys &keys = Keys::get();
    HttpsServer server(keys.server, keys.serverKey);
    const QString root = QDir(tmp.path()).filePath(QStringLiteral("apps"));
    const QString work = QDir(tmp.path()).filePath(QStringLiteral("work"));
    QDir().mkpath(work);
    const QString exe = installFake(root, QStringLiteral("0.1.0"));
    const QByteArray archive = makeArchive(work, QStringLiteral("0.2.0"), 2 << 20);
    server.route(QStringLiteral("/varno-0.2.0.tar.gz"), testkit::Reply{200, archive, {}, -1});
    server.route(QStringLiteral("/feed.xml"),
                 testkit::Reply{200,
                       feedXml({{QStringLiteral("0.2.0"), QStringLiteral("0.2"), QStringLiteral("하나\n둘\n셋\n넷"),
                                 server.base() + QStringLiteral("/varno-0.2.0.tar.gz"), QString::number(archive.size()),
                                 QString::fromLatin1(sign(QDir(work).filePath(QStringLiteral("varno-0.2.0.tar.gz"))).toBase64())}})
                           .toUtf8(),
                       {}, -1});

    AppState s = store->s();
    s.updateNoticeEnabled = false; // only on request
    store->setS(s);
    QString relaunched;
    update::Updater *updater = nullptr;
    UpdateCheck m(*store, [&](update::UserDriver &d) {
        update::Config c = configFor(server.base() + QStringLiteral("/feed.xml"), exe,
                                     QDir(tmp.path()).filePath(QStringLiteral("update.json")));
        c.relaunch = [&](const QString &e) { relaunched = e; };
        auto u = std::make_unique<update::Updater>(c, d);
        updater = u.get();
        return u;
    });
    int found = 0, progressShown = 0, downloadPublications = 0;
    m.onFound = [&](const UpdateCheck::Found &) { ++found; };
    m.onProgress = [&] { ++progressShown; };
    QObject::connect(&m, &UpdateCheck::changed, [&] {
        if (m.phase().stage == Stage::downloading)
            ++downloadPublications;
    });
    m.start();
    ASSERT_TRUE(m.started());
    ASSERT_TRUE(testwait::pastTimers(0)); // a check due at once would be under way by now
    ASSERT_NE(updater, nullptr);
    EXPECT_FALSE(updater->busy()) << "automatic checks are off";
    EXPECT_EQ(server.hits(QStringLiteral("/feed.xml")), 0);

    m.checkNow();
    EXPECT_EQ(m.phase().stage, Stage::checking);
    ASSERT_TRUE(waitFor([&] { return found == 1; }, 10000));
    EXPECT_EQ(m.phase().stage, Stage::found);
    EXPECT_EQ(m.pending()->version, QStringLiteral("0.2"));
    EXPECT_EQ(m.pending()->notes.size(), 4);

    m.acceptOffer();
    EXPECT_EQ(progressShown, 1);
    ASSERT_TRUE(waitFor([&] { return !relaunched.isEmpty(); }, 20000));
    EXPECT_EQ(m.phase().stage, Stage::installing);
    EXPECT_LE(downloadPublications, 102); // the accept's 0, then at most 101 distinct fractions
    EXPECT_GT(downloadPublications, 2);
    EXPECT_EQ(QFileInfo(relaunched).canonicalFilePath(), QDir(root).filePath(QStringLiteral("varno-0.2.0/varno")));
    EXPECT_FALSE(m.failed());
}
