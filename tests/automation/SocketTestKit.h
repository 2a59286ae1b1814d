#pragma once

// Small helpers for socket tests: a raw client, running blocking work off the
// main thread while the main thread serves queued calls, and a fake control
// server on its own thread.

#include "automation/ControlSocket.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testkit {

// Runs f on another thread; the main thread keeps handling events meanwhile.
template <typename F>
auto offMain(F f) -> decltype(f())
{
    auto fut = std::async(std::launch::async, std::move(f));
    while (fut.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return fut.get();
}

struct RawReply
{
    bool connected = false;
    ControlSocket::Io status = ControlSocket::Io::Failed;
    QByteArray line;

    QJsonObject object() const { return QJsonDocument::fromJson(line).object(); }
};

// Connects, sends the bytes, optionally ends its side, reads one reply line.
inline RawReply exchange(const QString &path, const QByteArray &bytes, bool endWrite = false, int timeoutMs = 5000)
{
    RawReply r;
    const int fd = ControlSocket::connectTo(path, QDeadlineTimer(timeoutMs));
    if (fd < 0)
        return r;
    r.connected = true;
    if (!bytes.isEmpty())
        ControlSocket::writeAll(fd, bytes, QDeadlineTimer(timeoutMs));
    if (endWrite)
        ::shutdown(fd, SHUT_WR);
    const ControlSocket::LineResult in = ControlSocket::readLine(fd, ControlSocket::kLineLimit, QDeadlineTimer(timeoutMs));
    r.status = in.status;
    r.line = in.line;
    ::close(fd);
    return r;
}

// A listener on its own thread answering each request line with reply(line);
// nothing (std::nullopt) closes the connection without a reply.
class FakeControl
{
public:
    using Reply = std::function<std::optional<QByteArray>(const QByteArray &line)>;

    FakeControl(const QString &path, Reply reply) : m_path(path), m_reply(std::move(reply))
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr {};
        ControlSocket::address(path, addr);
        ::unlink(path.toUtf8().constData());
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_fd, 8) != 0) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        m_thread = std::thread([this] { loop(); });
    }
    ~FakeControl()
    {
        if (m_fd >= 0)
            ::shutdown(m_fd, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
        ::unlink(m_path.toUtf8().constData());
    }
    bool ok() const { return m_fd >= 0; }
    int connections() const { return m_connections; }
    std::vector<QByteArray> requests() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

private:
    void loop()
    {
        for (;;) {
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            ++m_connections;
            const ControlSocket::LineResult in = ControlSocket::readLine(c, ControlSocket::kLineLimit, QDeadlineTimer(2000));
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_requests.push_back(in.line);
            }
            if (const std::optional<QByteArray> out = m_reply(in.line))
                ControlSocket::writeAll(c, *out, QDeadlineTimer(2000));
            ::close(c);
        }
    }

    QString m_path;
    Reply m_reply;
    int m_fd = -1;
    std::thread m_thread;
    std::atomic<int> m_connections {0};
    mutable std::mutex m_mutex;
    std::vector<QByteArray> m_requests;
};

// A listener that never accepts, its backlog already full: a connect to it
// blocks as against an application whose control thread is stuck.
class FullBacklog
{
public:
    explicit FullBacklog(const QString &path) : m_path(path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr {};
        ControlSocket::address(path, addr);
        ::unlink(path.toUtf8().constData());
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_fd, 0) != 0)
            return;
        for (int i = 0; i < 64; ++i) {
            const int c = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (::connect(c, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
                m_full = errno == EAGAIN;
                ::close(c);
                break;
            }
            m_waiting.push_back(c);
        }
    }
    ~FullBacklog()
    {
        for (int c : m_waiting)
            ::close(c);
        ::close(m_fd);
        ::unlink(m_path.toUtf8().constData());
    }
    bool full() const { return m_full; }

private:
    QString m_path;
    int m_fd = -1;
    bool m_full = false;
    std::vector<int> m_waiting;
};

} // namespace testkit
