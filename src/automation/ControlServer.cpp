#include "automation/ControlServer.h"

#include "automation/ControlSocket.h"
#include "automation/JsonText.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QSemaphore>
#include <QThread>

#include <cerrno>
#include <memory>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

ControlServer::ControlServer(Handler handler, QObject *parent) : QObject(parent)
{
    setHandler(std::move(handler));
}

void ControlServer::setHandler(Handler handler)
{
    if (!handler) {
        m_handler = nullptr;
        return;
    }
    m_handler = [h = std::move(handler)](const QJsonObject &request) { return JsonText::compact(h(request)); };
}

ControlServer::~ControlServer()
{
    stop();
}

QJsonObject ControlServer::unreadableReply()
{
    return QJsonObject {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("요청을 읽지 못했어요")}};
}

bool ControlServer::start()
{
    return listen(ControlSocket::path());
}

bool ControlServer::listen(const QString &path)
{
    if (m_fd >= 0 || m_thread)
        return false;
    m_path = path;
    const QByteArray native = path.toUtf8();
    // The last copy to start owns the path.
    ::unlink(native.constData());

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;

    sockaddr_un addr {};
    ControlSocket::address(path, addr);
    // Born 0600: no window in which another user could connect.
    const mode_t oldMask = ::umask(077);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr);
    const int bindErr = errno;
    ::umask(oldMask);
    if (bound != 0) {
        qInfo().noquote() << QStringLiteral("[control] bind 실패: ") + QString::number(bindErr);
        ::close(fd);
        return false;
    }
    ::chmod(native.constData(), 0600);
    struct stat st {};
    if (::lstat(native.constData(), &st) == 0) {
        m_boundDev = st.st_dev;
        m_boundIno = st.st_ino;
        m_bound = true;
    }

    if (::listen(fd, ControlSocket::kBacklog) != 0) {
        ::close(fd);
        if (m_bound && ::lstat(native.constData(), &st) == 0 && st.st_dev == m_boundDev && st.st_ino == m_boundIno)
            ::unlink(native.constData());
        m_bound = false;
        return false;
    }
    // Non-blocking so a connection that vanishes between poll and accept cannot block us.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_wake[0] = m_wake[1] = -1;
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_stopping = false;
    const int wakeFd = m_wake[0];
    m_thread = QThread::create([this, fd, wakeFd] { acceptLoop(fd, wakeFd); });
    m_thread->setObjectName(QStringLiteral("varno.control"));
    m_thread->start();
    return true;
}

void ControlServer::stop()
{
    m_stopping = true;
    if (m_wake[1] >= 0) {
        const char b = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &b, 1);
    }
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
    if (m_thread) {
        // The thread may be waiting for a handler call queued to us: deliver it
        // (it sees m_stopping and does nothing) so the thread can finish.
        while (!m_thread->wait(QDeadlineTimer(20)))
            QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        delete m_thread;
        m_thread = nullptr;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    for (int &w : m_wake) {
        if (w >= 0)
            ::close(w);
        w = -1;
    }
    if (m_bound) {
        // Remove the socket only while it is still the one we bound: another copy
        // may have taken the path since.
        const QByteArray native = m_path.toUtf8();
        struct stat st {};
        if (::lstat(native.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == m_boundDev
            && st.st_ino == m_boundIno)
            ::unlink(native.constData());
        m_bound = false;
    }
}

void ControlServer::acceptLoop(int listenFd, int wakeFd)
{
    for (;;) {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int r = ::poll(fds, 2, -1);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents || m_stopping)
            return;
        const int c = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) {
            switch (errno) {
            case EINTR:
            case EAGAIN:
            case ECONNABORTED:
                continue;
            case EMFILE:
            case ENFILE:
            case ENOBUFS:
            case ENOMEM:
                // Out of descriptors or memory for a moment: back off, keep serving.
                QThread::msleep(50);
                continue;
            default:
                return; // closed or shut down
            }
        }
        serve(c, wakeFd);
        ::close(c);
    }
}

void ControlServer::serve(int connection, int wakeFd)
{
    QByteArray bytes;
    const ControlSocket::LineResult in = ControlSocket::readLine(
        connection, ControlSocket::kLineLimit, QDeadlineTimer(m_timeouts.requestMs), wakeFd);
    if (in.status == ControlSocket::Io::Woken)
        return;
    // A request that did not arrive in time is not run, even if it looks whole.
    // Lines over the limit are refused whole, wherever the chunks happened to end.
    if (in.status != ControlSocket::Io::TimedOut && !in.line.isEmpty() && in.line.size() <= ControlSocket::kLineLimit
        && ControlSocket::isValidUtf8(in.line)) {
        QJsonParseError err {};
        const QJsonDocument doc = QJsonDocument::fromJson(in.line, &err);
        if (err.error == QJsonParseError::NoError && doc.isObject()) {
            std::optional<QByteArray> reply = runOnMain(doc.object());
            // No reply at all: the client must not take the request for unread.
            if (!reply)
                return;
            bytes = std::move(*reply);
        } else {
            bytes = JsonText::compact(unreadableReply());
        }
    } else {
        bytes = JsonText::compact(unreadableReply());
    }
    if (bytes.isEmpty())
        bytes = QByteArrayLiteral("{\"ok\":false}");
    bytes.append('\n');
    ControlSocket::writeAll(connection, bytes, QDeadlineTimer(m_timeouts.replyMs), wakeFd);
}

std::optional<QByteArray> ControlServer::runOnMain(const QJsonObject &request)
{
    if (!m_handler)
        return JsonText::compact(unreadableReply());

    // Shared with the queued call, which may outlive this wait.
    enum State : int { Queued, Taken, TakenBack };
    struct Handoff
    {
        QJsonObject request;
        std::optional<QByteArray> reply;
        std::atomic<int> state {Queued};
        QSemaphore done;
    };
    auto h = std::make_shared<Handoff>();
    h->request = request;
    QMetaObject::invokeMethod(
        this,
        [this, h] {
            int expected = Queued;
            if (!h->state.compare_exchange_strong(expected, Taken))
                return; // taken back: the client was already told
            if (!m_stopping)
                h->reply = m_handler(h->request);
            h->done.release();
        },
        Qt::QueuedConnection);

    if (h->done.tryAcquire(1, m_timeouts.handoffMs))
        return h->reply;
    int expected = Queued;
    if (h->state.compare_exchange_strong(expected, TakenBack))
        return JsonText::compact(QJsonObject {{QStringLiteral("ok"), false}, {QStringLiteral("error"), ControlSocket::busyText()}});
    // The main thread took it just now: give it the same time again to finish.
    if (h->done.tryAcquire(1, m_timeouts.handoffMs))
        return h->reply;
    return std::nullopt;
}
