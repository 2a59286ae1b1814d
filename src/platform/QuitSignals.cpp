#include "platform/QuitSignals.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace varno::platform {

namespace {
int g_fds[2] = {-1, -1};
// SIGHUP too: a closed terminal would otherwise end the process without the final save.
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
bool g_hupIgnored = false; // started under nohup: leave it that way

void onSignal(int sig)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    if (g_fds[0] >= 0) {
        ssize_t n = ::write(g_fds[0], &byte, 1);
        (void)n;
    }
    errno = saved;
}
} // namespace

QuitSignals::QuitSignals(QObject *parent) : QObject(parent)
{
    if (g_fds[0] >= 0)
        return; // one instance per process
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) != 0) {
        qInfo().noquote() << "[varno] 종료 신호 연결 실패:" << strerror(errno);
        g_fds[0] = g_fds[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::drain);
    // exit(), not quit(): quit() first asks every window to close and gives up when one stays
    // (the main window only hides on close), so a signal could leave the app running.
    connect(this, &QuitSignals::quitRequested, QCoreApplication::instance(), [] { QCoreApplication::exit(0); },
            Qt::QueuedConnection);

    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    struct sigaction before {};
    sigaction(SIGHUP, nullptr, &before);
    g_hupIgnored = before.sa_handler == SIG_IGN;
    for (int sig : kSignals) {
        if (sig != SIGHUP || !g_hupIgnored)
            sigaction(sig, &sa, nullptr);
    }
}

QuitSignals::~QuitSignals()
{
    if (!m_notifier)
        return;
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals) {
        if (sig != SIGHUP || !g_hupIgnored)
            sigaction(sig, &sa, nullptr);
    }
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_fds[0]);
    ::close(g_fds[1]);
    g_fds[0] = g_fds[1] = -1;
}

void QuitSignals::drain()
{
    unsigned char buf[16];
    int last = 0;
    for (;;) {
        const ssize_t n = ::read(g_fds[1], buf, sizeof buf);
        if (n <= 0)
            break;
        last = buf[n - 1];
    }
    if (last)
        Q_EMIT quitRequested(last);
}

} // namespace varno::platform
