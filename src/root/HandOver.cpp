#include "root/HandOver.h"

#include "automation/ControlSocket.h"
#include "platform/SingleInstance.h"
#include "platform/X11KeyHold.h"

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
    // Neither the toolkit's application nor its bus connection: the person waits on this launch
    // after pressing the capture key, and both cost it more than the call itself.
    platform::traceCapture("forward: copy listens");
    QStringList urls;
    bool capture = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]); // as the toolkit reads its arguments
        if (arg == QLatin1String("--capture"))
            capture = true;
        else if (!arg.startsWith(QLatin1String("--")))
            urls.append(arg);
    }
    QString error;
    const platform::SingleInstance::Handed handed = platform::SingleInstance::forwardDirect(
        urls, capture ? platform::SingleInstance::kCaptureAction : QString(),
        qgetenv("DBUS_SESSION_BUS_ADDRESS"), &error);
    platform::traceCapture("forward: answered", uint32_t(handed));
    switch (handed) {
    case platform::SingleInstance::Handed::yes:
        return 0;
    case platform::SingleInstance::Handed::nobody:
        return std::nullopt;
    case platform::SingleInstance::Handed::refused:
        break;
    }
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
