// The windowed application: one copy per user, the delegate with everything plugged in.
#include "root/CompositionRoot.h"

#include "root/HandOver.h"

#include "model/AppPaths.h"
#include "model/Dates.h"
#include "model/StartHeap.h"
#include "platform/HotKeyBackend.h"
#include "platform/QuitSignals.h"
#include "platform/Session.h"
#include "platform/SingleInstance.h"
#include "platform/SystemEvents.h"
#include "store/StatePreload.h"
#include "ui/account/Export.h"
#include "ui/kit/Ticker.h"
#include "ui/theme/FontPreload.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QProcessEnvironment>
#include <QSessionManager>
#include <QTimer>

#include <cstdio>
#include <future>
#include <thread>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace varno {

namespace {

// Milliseconds since this process started (for the start-up measurement).
qint64 msSinceProcessStart()
{
    QFile f(QStringLiteral("/proc/self/stat"));
    QFile up(QStringLiteral("/proc/uptime"));
    if (!f.open(QIODevice::ReadOnly) || !up.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20)
        return -1;
    const double startSec = fields.at(19).toDouble() / double(sysconf(_SC_CLK_TCK));
    const double uptime = up.readAll().split(' ').value(0).toDouble();
    return qint64((uptime - startSec) * 1000);
}

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// Reports the start-up time at the main window's first paint and quits; with it, when `main`
// was reached, which shows how much of the start the loading of the program took.
class FirstPaint final : public QObject {
public:
    explicit FirstPaint(qint64 mainAtNs) : m_mainAtNs(mainAtNs) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            const auto ms = [](const struct rusage &ru) {
                return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000LL + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1000;
            };
            struct rusage ru {}, main {};
            getrusage(RUSAGE_SELF, &ru);
            getrusage(RUSAGE_THREAD, &main); // the main thread's share: what the first paint waited on
            const long long cpu = ms(ru);
            // The monotonic clock now, for a caller that knows when it started this process.
            std::fprintf(stderr, "startup-ms %lld cpu-ms %lld at-ns %lld main-cpu-ms %lld main-at-ns %lld\n",
                         static_cast<long long>(msSinceProcessStart()), cpu, static_cast<long long>(monotonicNs()),
                         ms(main), static_cast<long long>(m_mainAtNs));
            QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    qint64 m_mainAtNs = 0;
    bool m_done = false;
};

// A quit asked of the application itself (the session manager's at logout) ends it: the main
// window only hides when asked to close, which would turn such a quit down.
class QuitAsked final : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
            QCoreApplication::exit(0);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int runApplication(int argc, char **argv, const std::function<void(AppDeps &)> &adjust)
{
    const qint64 mainAtNs = monotonicNs();
    // A session bus that ends while a call is on its way (as at logout) has Qt's D-Bus thread
    // hand libdbus a pending call that never came to be, and libdbus's default for that is to
    // abort the process before the stop sequence can save. Said as a warning, the call just
    // fails as disconnected.
    if (!qEnvironmentVariableIsSet("DBUS_FATAL_WARNINGS"))
        qputenv("DBUS_FATAL_WARNINGS", "0");

    // A copy is running: hand over before anything of a full start (a copy that quit meanwhile
    // leaves the name free, and this launch starts again in full).
    if (!qEnvironmentVariableIsSet(handover::kFullStart) && handover::copyListening()) {
        if (const std::optional<int> code = handover::forward(argc, argv))
            return *code;
        handover::startInFull(argv);
        return 1;
    }
    qunsetenv(handover::kFullStart);

    heap::reserveStart();

    // A large state takes longer to read than the toolkit takes to start: both go at once. With
    // CPUs to spare, its records are made once the toolkit has its display, while the fonts load:
    // threads busy making them slowed each of the toolkit's round trips to the X server, which
    // wait on wakeups. On two CPUs those waits are the only idle time the decoding gets.
    const bool spareCpus = std::thread::hardware_concurrency() > 2;
    StatePreload preload(AppPaths::dir() + QStringLiteral("/state.json"),
                         spareCpus ? StatePreload::Decoding::WhenReleased : StatePreload::Decoding::Now);
    // So are the font configuration and the bundled faces, which the toolkit reads on first use,
    // and the locale's calendar data, which the first date shown reads.
    Brand::FontPreload fonts;
    std::future<void> dateFormats = std::async(std::launch::async, [] {
        const QDateTime now = QDateTime::currentDateTime();
        for (const char *format : {"HH:mm", "M월 d일 EEE", "M월 d일", "EEEE"})
            (void)Dates::string(now, QString::fromUtf8(format), format[0] != 'H');
    });

    // On a Wayland session the floating cards need absolute placement and a shaped window: the
    // app asks for X11 through Xwayland itself, unless the user chose a platform.
    QByteArray qpa = platform::preferredQtPlatform(QProcessEnvironment::systemEnvironment());
    std::vector<char *> qtArgv = platform::argumentsWithPlatform(argc, argv, qpa);
    int qtArgc = int(qtArgv.size()) - 1;
    QApplication app(qtArgc, qtArgv.data());
    StatePreload::releaseDecoding();
    // The menu bar's first icon has the image reader load every image plugin it could ask:
    // loaded on a thread of their own meanwhile, they keep the first paint waiting less.
    std::future<void> imagePlugins = std::async(std::launch::async, [] {
        QBuffer none;
        none.open(QIODevice::ReadOnly);
        (void)QImageReader::imageFormat(&none);
    });
    if (!qpa.isEmpty())
        qInfo().noquote() << "[varno] Wayland 세션: 창은 Xwayland로 띄웁니다";
    QApplication::setApplicationName(QStringLiteral("varno"));
    QApplication::setOrganizationName(QStringLiteral("varno"));
    QApplication::setDesktopFileName(QStringLiteral("varno"));
    QApplication::setQuitOnLastWindowClosed(false);
    account::installQtKorean(); // Qt's own dialogs in Korean

    // Everything that is not a switch is a URL handed to the application.
    QStringList urls;
    const QStringList args = QApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (!args.at(i).startsWith(QLatin1String("--")))
            urls.append(args.at(i));
    }

    // `--capture` (the desktop action "담아두기") toggles quick capture as the hot key does; a
    // desktop's keyboard settings can bind it to a key where the window manager holds Alt+Space.
    const bool captureAction = args.contains(QStringLiteral("--capture"));

    platform::SingleInstance single;
    switch (single.claim()) {
    case platform::SingleInstance::Role::Secondary: {
        QString error;
        if (single.forward(urls, &error, captureAction ? platform::SingleInstance::kCaptureAction : QString()))
            return 0;
        std::fprintf(stderr, "[varno] 실행 중인 varno에 전달하지 못했습니다: %s\n", qPrintable(error));
        return 1;
    }
    case platform::SingleInstance::Role::Alone:
        qInfo().noquote() << "[varno] 세션 버스 없음: 여러 개가 동시에 실행될 수 있습니다";
        break;
    case platform::SingleInstance::Role::Primary:
        break;
    }

    platform::QuitSignals quitSignals;
    platform::prepareHotKeyBackend();

    // The faces open while the state file may still be on its way.
    Brand::loadFonts();
    Brand::warmFonts();

    CompositionRoot root(args);
    AppDeps deps = root.deps();
    if (adjust)
        adjust(deps);
    AppDelegate delegate(std::move(deps));
    const bool measuring = qEnvironmentVariableIsSet("VARNO_MEASURE_STARTUP");
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate, measuring] {
        // Measurement only: the quit itself starts here, whatever ran between the paint and it.
        if (measuring)
            std::fprintf(stderr, "quit-at-ns %lld\n", static_cast<long long>(monotonicNs()));
        delegate.terminate();
    });
    // A session that ends asks first that work be saved, and may not wait for a quit after.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &delegate,
                     [&delegate](QSessionManager &) { delegate.saveEverything(); });
    QuitAsked quitAsked;
    app.installEventFilter(&quitAsked);
    QObject::connect(&single, &platform::SingleInstance::activateRequested, &delegate,
                     [&delegate] { delegate.reopen(); });
    QObject::connect(&single, &platform::SingleInstance::openRequested, &delegate,
                     [&delegate](const QStringList &forwarded) { delegate.openUrls(forwarded); });
    QObject::connect(&single, &platform::SingleInstance::actionRequested, &delegate,
                     [&delegate](const QString &) { delegate.toggleCapture(); });

    // Measurement only (scripts/measure-shell): report the time from process
    // start to the main window's first paint, then quit.
    std::unique_ptr<FirstPaint> firstPaint;
    if (measuring)
        firstPaint = std::make_unique<FirstPaint>(mainAtNs);

    delegate.launch();
    if (firstPaint && delegate.window())
        delegate.window()->installEventFilter(firstPaint.get());
    if (!urls.isEmpty())
        delegate.openUrls(urls);
    // A first launch from the action opens capture once the panel is prebuilt.
    if (captureAction)
        QTimer::singleShot(600, &delegate, [&delegate] { delegate.toggleCapture(); });

    // The system buses are not needed for the first paint: watch them from the
    // first turn of the event loop.
    std::unique_ptr<platform::SystemEvents> systemEvents;
    QTimer::singleShot(0, &delegate, [&systemEvents, &delegate] {
        systemEvents = std::make_unique<platform::SystemEvents>();
        delegate.observe(systemEvents.get());
        // Time-based texts catch up after sleep or a locked session.
        kit::Ticker *ticker = &kit::Ticker::shared();
        QObject::connect(systemEvents.get(), &platform::SystemEvents::woke, ticker, &kit::Ticker::wake);
        QObject::connect(systemEvents.get(), &platform::SystemEvents::unlocked, ticker, &kit::Ticker::wake);
    });
    // Long after the first paint: from then the heap's free top goes back to the system.
    QTimer::singleShot(5000, &app, [] { heap::releaseStart(); });
    return app.exec();
}

} // namespace varno
