// Process entry: the MCP server mode with --mcp, otherwise the windowed
// application (one copy per user).
#include "app/AppDelegate.h"
#include "platform/Launcher.h"
#include "platform/QuitSignals.h"
#include "platform/SingleInstance.h"
#include "platform/SystemEvents.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

#if VARNO_HAVE_AUTOMATION
#include "automation/ControlServer.h"
#include "automation/MCPServer.h"
#endif
#if VARNO_HAVE_TEAM
#include "team/ClientBackend.h"
#include "team/TeamSync.h"
#endif

namespace {

bool hasArgument(int argc, char **argv, const char *name)
{
    for (int i = 1; i < argc; ++i) {
        if (QByteArrayView(argv[i]) == name)
            return true;
    }
    return false;
}

#if VARNO_HAVE_AUTOMATION
// The control socket server behind the delegate's port.
class ControlAdapter final : public varno::ControlPort {
public:
    explicit ControlAdapter(Store &store) : m_store(store) {}
    void start() override { m_server.start(m_store); }
    void stop() override { m_server.stop(); }

private:
    Store &m_store;
    ControlServer m_server;
};
#endif

#if VARNO_HAVE_TEAM
// Team synchronisation behind the delegate's port; the backend client is made
// on first use, with its session kept in the application folder.
class TeamAdapter final : public varno::TeamPort {
public:
    explicit TeamAdapter(Store &store) : m_sync(store, options(store)) {}
    void start() override { m_sync.start(); }
    bool handle(const QString &address) override { return m_sync.handle(address); }
    void leave(const Team &team) override { m_sync.leave(team.id); }
    void pushMyPhoto() override { m_sync.pushMyPhoto(); }
    void stop() override { m_sync.shutdown(); }

private:
    static varno::team::TeamSync::Options options(Store &store)
    {
        varno::team::TeamSync::Options o;
        const QString folder = store.folderPath();
        o.makeClient = [folder] { return varno::team::makeClientBackend(folder); };
        return o;
    }
    varno::team::TeamSync m_sync;
};
#endif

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

// Reports the start-up time at the main window's first paint and quits.
class FirstPaint final : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            struct rusage ru {};
            getrusage(RUSAGE_SELF, &ru);
            const long long cpu = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000LL +
                                  (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1000;
            std::fprintf(stderr, "startup-ms %lld cpu-ms %lld\n", static_cast<long long>(msSinceProcessStart()), cpu);
            QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_done = false;
};

} // namespace

int main(int argc, char **argv)
{
    if (hasArgument(argc, argv, "--version")) {
        QTextStream(stdout) << "varno " << VARNO_VERSION << "\n";
        return 0;
    }
    if (hasArgument(argc, argv, "--mcp")) {
#if VARNO_HAVE_AUTOMATION
        return runMcpServer(argc, argv);
#else
        std::fputs("[varno-mcp] 이 빌드에는 MCP 모드가 없습니다\n", stderr);
        return 1;
#endif
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("varno"));
    QApplication::setOrganizationName(QStringLiteral("varno"));
    QApplication::setDesktopFileName(QStringLiteral("varno"));
    QApplication::setQuitOnLastWindowClosed(false);

    // Everything that is not a switch is a URL handed to the application.
    QStringList urls;
    const QStringList args = QApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (!args.at(i).startsWith(QLatin1String("--")))
            urls.append(args.at(i));
    }

    varno::platform::SingleInstance single;
    switch (single.claim()) {
    case varno::platform::SingleInstance::Role::Secondary: {
        QString error;
        if (single.forward(urls, &error))
            return 0;
        std::fprintf(stderr, "[varno] 실행 중인 varno에 전달하지 못했습니다: %s\n", qPrintable(error));
        return 1;
    }
    case varno::platform::SingleInstance::Role::Alone:
        qInfo().noquote() << "[varno] 세션 버스 없음: 여러 개가 동시에 실행될 수 있습니다";
        break;
    case varno::platform::SingleInstance::Role::Primary:
        break;
    }

    varno::platform::QuitSignals quitSignals;

    varno::AppDelegate::Deps deps;
    deps.arguments = args;
#if VARNO_HAVE_AUTOMATION
    deps.makeControl = [](Store &store) { return std::make_unique<ControlAdapter>(store); };
#endif
#if VARNO_HAVE_TEAM
    deps.makeTeam = [](Store &store) { return std::make_unique<TeamAdapter>(store); };
#endif
    varno::AppDelegate delegate(std::move(deps));
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate] { delegate.terminate(); });
    QObject::connect(&single, &varno::platform::SingleInstance::activateRequested, &delegate,
                     [&delegate] { delegate.reopen(); });
    QObject::connect(&single, &varno::platform::SingleInstance::openRequested, &delegate,
                     [&delegate](const QStringList &forwarded) { delegate.openUrls(forwarded); });

    // Measurement only (scripts/measure-shell): report the time from process
    // start to the main window's first paint, then quit.
    std::unique_ptr<FirstPaint> firstPaint;
    if (qEnvironmentVariableIsSet("VARNO_MEASURE_STARTUP"))
        firstPaint = std::make_unique<FirstPaint>();

    delegate.launch();
    if (firstPaint && delegate.window())
        delegate.window()->installEventFilter(firstPaint.get());
    if (!urls.isEmpty())
        delegate.openUrls(urls);

    // The system buses are not needed for the first paint: watch them from the
    // first turn of the event loop.
    std::unique_ptr<varno::platform::SystemEvents> systemEvents;
    QTimer::singleShot(0, &delegate, [&systemEvents, &delegate] {
        systemEvents = std::make_unique<varno::platform::SystemEvents>();
        delegate.observe(systemEvents.get());
    });
    return app.exec();
}
