// The whole application as the desktop starts it (runApplication), with the updater pointed at a
// loopback feed and its real relaunch. Once running it checks, takes the offer and installs; the
// relaunch must then end this process and start the new version. Driven by test_update_relaunch.
//
//   update_relaunch_host <feed url> <running executable> <record> <CA file> <release key, base64>
#include "app/AppFakes.h"
#include "platform/update/Config.h"
#include "platform/update/UpdateCheck.h"
#include "platform/update/Updater.h"
#include "root/CompositionRoot.h"
#include "store/Store.h"
#include "ui/update/UpdatePorts.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QWidget>
#include <QSslCertificate>
#include <QTimer>

#include <cstdio>

using namespace varno;

namespace {

// A window still up when the main window turns a close into a hide: as the tray's item or a
// card is when the main window is asked first. A quit that asks the windows is refused while it
// is up; the relaunch must end the process anyway.
class StaysUp final : public QWidget {
protected:
    void closeEvent(QCloseEvent *e) override { e->ignore(); }
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: update_relaunch_host FEED EXECUTABLE RECORD CA KEY\n");
        return 2;
    }
    const QString feed = QString::fromLocal8Bit(argv[1]);
    const QString executable = QString::fromLocal8Bit(argv[2]);
    const QString record = QString::fromLocal8Bit(argv[3]);
    const QString caFile = QString::fromLocal8Bit(argv[4]);
    const QByteArray key = QByteArray::fromBase64(argv[5]);

    FakeHotKeys hotKeys;
    FakeIdle idle;
    FakeCopies copies;
    char *appArgv[] = {argv[0], nullptr};
    int appArgc = 1;
    return runApplication(appArgc, appArgv, [&](AppDeps &d) {
        d.hotKeys = &hotKeys;
        d.idle = &idle;
        d.copies = &copies;
        d.makeControl = [](Store &) { return std::make_unique<HeadlessControl>(); };
        d.makeTeam = [](Store &) { return std::make_unique<HeadlessTeam>(); };
        auto *stays = new StaysUp;
        stays->setObjectName(QStringLiteral("staysUp"));
        stays->resize(40, 40);
        stays->show();
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [stays] { delete stays; });
        d.makeUpdate = [=](Store &store) {
            // Something changed during this run: the quit path must save it before the new copy.
            AppState s = store.s();
            s.userName = QStringLiteral("바뀐 이름");
            store.setS(std::move(s));
            auto model = std::make_unique<update::UpdateCheck>(store, [=](update::UserDriver &driver) {
                update::Config c;
                c.feed = QUrl(feed);
                c.publicKey = key;
                c.current = QVersionNumber(0, 1, 0);
                c.executable = executable;
                c.recordPath = record;
                QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
                tls.addCaCertificates(QSslCertificate::fromPath(caFile));
                c.tls = tls;
                c.transferTimeoutMs = 10000;
                c.relaunch = update::relaunchAfterExit; // the build's own
                return std::make_unique<update::Updater>(c, driver);
            });
            update::UpdateCheck *check = model.get();
            // What a user does: ask, then press "받기" on the card.
            QObject::connect(check, &update::UpdateCheck::changed, check, [check] {
                if (check->phase().stage == update::UpdateCheck::Stage::found)
                    QTimer::singleShot(0, check, [check] { check->acceptOffer(); });
                if (check->failed())
                    std::fprintf(stderr, "update failed: %s\n", qPrintable(check->failure()));
            });
            QTimer::singleShot(300, check, [check] { check->checkNow(); });
            return std::make_unique<updateui::UpdateCheckPort>(std::move(model));
        };
    });
}
