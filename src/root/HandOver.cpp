#include "root/HandOver.h"

#include "automation/ControlSocket.h"
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace varno::handover {

bool copyListening()
{
    const QStringList paths = ControlSocket::candidates();
    for (const QString &path : paths) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return false;
        sockaddr_un addr {};
        ControlSocket::address(path, addr);
        // A socket file left by a copy that died refuses the connection.
        const bool live = ::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0;
        ::close(fd);
        if (live)
            return true;
    }
    return false;
}

std::optional<int> forward(int argc, char **argv)
{
    QCoreApplication core(argc, argv);
    QStringList urls;
    bool capture = false;
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--capture"))
            capture = true;
        else if (!args.at(i).startsWith(QLatin1String("--")))
            urls.append(args.at(i));
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()
        || !bus.interface()->isServiceRegistered(platform::SingleInstance::kBusName).value())
        return std::nullopt;
    platform::SingleInstance single(bus);
    QString error;
    if (single.forward(urls, &error, capture ? platform::SingleInstance::kCaptureAction : QString()))
        return 0;
    std::fprintf(stderr, "[varno] 실행 중인 varno에 전달하지 못했습니다: %s\n", qPrintable(error));
    return 1;
}

void startInFull(char **argv)
{
    ::setenv(kFullStart, "1", 1);
    ::execv("/proc/self/exe", argv);
    std::perror("[varno] execv");
}

} // namespace varno::handover
