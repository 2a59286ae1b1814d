// A stand-in for the application in automation tests and benchmarks: a Store
// on the application folder (XDG_DATA_HOME decides where) and the control
// server, nothing else. Like the real executable, "--mcp" runs the MCP server
// instead, so a tool call that finds no listener starts this host.
//
//   control_host [--seed N]   serve until SIGTERM/SIGINT; N extra inbox cards
//   control_host --mcp        MCP on standard input and output
//
// Writes its pid to "control-host.pid" in the application folder and a line
// "ready <socket path>" to standard output once it listens.

#include "automation/ControlServer.h"
#include "automation/ControlSocket.h"
#include "automation/MCPServer.h"
#include "model/AppPaths.h"
#include "store/Store.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

int quitPipe[2] = {-1, -1};

void onSignal(int)
{
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(quitPipe[1], &b, 1);
}

} // namespace

int main(int argc, char **argv)
{
    if (wantsMcp(argc, argv))
        return runMcpServer(argc, argv);

    int seed = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string_view(argv[i]) == "--seed")
            seed = std::atoi(argv[i + 1]);
    }

    QCoreApplication app(argc, argv);
    std::signal(SIGPIPE, SIG_IGN);
    if (::pipe(quitPipe) != 0)
        return 1;
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    QSocketNotifier quitNotifier(quitPipe[0], QSocketNotifier::Read);
    QObject::connect(&quitNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    Store store;
    if (seed > 0) {
        AppState s = store.s();
        for (int i = 0; i < seed; ++i) {
            Card c = Card::create(QStringLiteral("카드 %1").arg(i + 1));
            c.note = QStringLiteral("메모 %1").arg(i + 1);
            s.inbox.append(c);
        }
        store.setS(s);
    }

    ControlServer control;
    if (!control.start(store)) {
        std::fprintf(stderr, "control host: no socket\n");
        return 2;
    }
    QFile pid(AppPaths::dir() + QStringLiteral("/control-host.pid"));
    if (pid.open(QIODevice::WriteOnly | QIODevice::Truncate))
        pid.write(QByteArray::number(::getpid()) + '\n');
    pid.close();
    std::printf("ready %s\n", control.path().toUtf8().constData());
    std::fflush(stdout);

    const int rc = app.exec();
    control.stop();
    store.saveNowAndWait();
    QFile::remove(pid.fileName());
    return rc;
}
