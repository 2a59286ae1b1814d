// An installed update restarts for real: the whole application (as the desktop starts it) checks
// a loopback feed, installs 0.2.0 and relaunches. The old process must end by itself (its main
// window only hides on close and must not hold the quit up), the new version must start through
// the installation's link, and what changed in the old run must be saved.
#include "platform/update/ReleaseKit.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace testkit;

TEST(UpdateRelaunch, TheOldCopyEndsAndTheNewVersionStartsWithTheStateSaved)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const Keys &keys = Keys::get();
    HttpsServer server(keys.server, keys.serverKey);
    const QDir dir(tmp.path());
    const QString root = dir.filePath(QStringLiteral("apps"));
    const QString work = dir.filePath(QStringLiteral("work"));
    const QString data = dir.filePath(QStringLiteral("data"));
    const QString mark = dir.filePath(QStringLiteral("new-version-started"));
    QDir().mkpath(work);
    QDir().mkpath(data);
    const QString exe = installFake(root, QStringLiteral("0.1.0"));

    // The new version: a script that says it ran, and as which version.
    const QByteArray script = "#!/bin/sh\necho \"0.2.0 $0\" > \"$VARNO_RELAUNCH_MARK\"\n";
    const QByteArray archive = makeArchive(work, QStringLiteral("0.2.0"), 0, true, script);
    const QString archivePath = QDir(work).filePath(QStringLiteral("varno-0.2.0.tar.gz"));
    server.route(QStringLiteral("/varno-0.2.0.tar.gz"), Reply{200, archive, {}, -1});
    server.route(QStringLiteral("/feed.xml"),
                 Reply{200,
                       feedXml({{QStringLiteral("0.2.0"), QString(), QStringLiteral("고쳤어요"),
                                 server.base() + QStringLiteral("/varno-0.2.0.tar.gz"), QString::number(archive.size()),
                                 QString::fromLatin1(sign(archivePath).toBase64())}})
                           .toUtf8(),
                       {}, -1});

    // The application's folder under the data home, as on a desktop.
    QDir().mkpath(QDir(data).filePath(QStringLiteral("varno")));
    QFile state(QDir(data).filePath(QStringLiteral("varno/state.json")));
    ASSERT_TRUE(state.open(QIODevice::WriteOnly));
    state.write(R"({"version":1,"onboarded":true,"userName":"민지","updateNoticeEnabled":false})");
    state.close();

    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    env.insert(QStringLiteral("VARNO_RELAUNCH_MARK"), mark);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")); // alone: no other copy to hand over to
    host.setProcessEnvironment(env);
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.start(QStringLiteral(VARNO_RELAUNCH_HOST),
               {server.base() + QStringLiteral("/feed.xml"), exe, QDir(data).filePath(QStringLiteral("update.json")),
                QDir(keys.dir).filePath(QStringLiteral("ca.pem")), QString::fromLatin1(keys.releasePublic.toBase64())});
    ASSERT_TRUE(host.waitForStarted(10000));

    // The old copy ends by itself once the new version is in place.
    const bool ended = waitFor([&] { return host.state() == QProcess::NotRunning; }, 45000);
    const QString output = QString::fromLocal8Bit(host.readAll());
    if (!ended) {
        host.kill();
        host.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "the old copy is still running\n" << output.toStdString();
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(host.exitCode(), 0) << output.toStdString();
    EXPECT_EQ(server.hits(QStringLiteral("/varno-0.2.0.tar.gz")), 1);

    // The new version runs, started through the installation's link.
    ASSERT_TRUE(waitFor([&] { return QFileInfo(mark).size() > 0; }, 10000)) << output.toStdString();
    QFile started(mark);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    const QByteArray said = started.readAll().trimmed();
    EXPECT_TRUE(said.startsWith("0.2.0 ")) << said.constData();
    EXPECT_TRUE(said.endsWith("/current/varno")) << said.constData();
    EXPECT_EQ(QFileInfo(QDir(root).filePath(QStringLiteral("current"))).symLinkTarget(),
              QDir(root).filePath(QStringLiteral("varno-0.2.0")));

    // The old run's change was saved on the way out, and nothing else was lost.
    ASSERT_TRUE(state.open(QIODevice::ReadOnly));
    const QJsonObject saved = QJsonDocument::fromJson(state.readAll()).object();
    EXPECT_EQ(saved.value(QStringLiteral("userName")).toString(), QStringLiteral("바뀐 이름"));
    EXPECT_TRUE(saved.value(QStringLiteral("onboarded")).toBool());
}
