// Round trip of the control-socket "list" command against a running control
// host holding many cards: connect, request line, reply line (and the parse a
// client would do). Run through scripts/bench-mcp.
//
//   automation_bench_control <control_host> [cards=10000] [rounds=200]

#include "automation/ControlSocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

// Starts the control host as a child process with a temporary data directory, takes the socket
// path from its first output line, then times the list command over a fresh connection in each
// round. Two sample sets come from one timer, without and with JSON parsing, and are reduced to
// median, p95 and minimum. The exit status also checks the card count of the last reply.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <control_host> [cards] [rounds]\n", argv[0]);
        return 2;
    }
    const int cards = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 200;

    // Declared before the process so it is destroyed after it: on an early return QProcess kills
    // the host first, then the directory is removed.
    QTemporaryDir home;
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    host.setProcessEnvironment(env);
    // Only stderr is forwarded; stdout stays readable here, since the socket path arrives on it.
    host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    host.start(QString::fromLocal8Bit(argv[1]), {QStringLiteral("--seed"), QString::number(cards)});
    if (!host.waitForReadyRead(60000)) {
        std::fprintf(stderr, "control host did not start\n");
        return 1;
    }
    const QByteArray ready = host.readLine().trimmed();
    // Drops the first six bytes of the line; the rest is the socket path.
    const QString path = QString::fromUtf8(ready.mid(6));

    const QByteArray request = "{\"cmd\":\"list\"}\n";
    std::vector<double> trip, withParse;
    qsizetype bytes = 0;
    qsizetype listed = 0;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        const int fd = ControlSocket::connectTo(path, QDeadlineTimer(10000));
        ControlSocket::writeAll(fd, request, QDeadlineTimer(10000));
        const ControlSocket::LineResult r = ControlSocket::readLine(fd, ControlSocket::kLineLimit, QDeadlineTimer(30000));
        ::close(fd);
        trip.push_back(t.nsecsElapsed() / 1e6);
        const QJsonObject o = QJsonDocument::fromJson(r.line).object();
        // The timer is not restarted, so this sample contains the round trip above plus the parse.
        withParse.push_back(t.nsecsElapsed() / 1e6);
        bytes = r.line.size();
        listed = o.value(QStringLiteral("myCards")).toArray().size();
    }
    host.terminate();
    host.waitForFinished(30000);

    auto stats = [](std::vector<double> v) {
        // Sorts a by-value copy. With 200 samples the median is v[100] and p95 is v[190].
        std::sort(v.begin(), v.end());
        return std::tuple(v[v.size() / 2], v[v.size() * 95 / 100], v.front());
    };
    const auto [m, p95, mn] = stats(trip);
    const auto [pm, pp95, pmn] = stats(withParse);
    std::printf("control socket list, %d cards listed %lld, reply %lld bytes, %d rounds (ms)\n", cards,
                static_cast<long long>(listed), static_cast<long long>(bytes), rounds);
    std::printf("  round trip         median %8.3f  p95 %8.3f  min %8.3f\n", m, p95, mn);
    std::printf("  round trip + parse median %8.3f  p95 %8.3f  min %8.3f\n", pm, pp95, pmn);
    // A reply that does not parse counts as zero cards, so it fails here unless zero were
    // requested.
    return listed == cards ? 0 : 1;
}
