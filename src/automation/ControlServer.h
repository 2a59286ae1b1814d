#pragma once

// The application's listener on the control socket. One thread,
// "varno.control", accepts connections one at a time, reads one request line,
// has the handler run it on the main thread (the thread waits) and writes the
// reply line.
//
//   ControlServer control;
//   control.start(store);   // socket at ControlSocket::path(), ControlCommands as handler
//   ...
//   control.stop();         // at quit: closes, removes the socket file if it is still ours
//
// A stalled client holds the thread for at most the request time-out; a
// client that never reads its reply, for at most the reply time-out; a main
// thread that does not take the request in time gets it taken back (it is
// never run, and the client is told the application is busy).

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>
#include <sys/types.h>

class QThread;
class Store;

class ControlServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<QJsonObject(const QJsonObject &request)>;
    // The same, giving the reply already written as compact JSON (one object).
    using TextHandler = std::function<QByteArray(const QJsonObject &request)>;

    struct Timeouts
    {
        int requestMs = 3000; // whole request line, from accept
        int replyMs = 3000;   // whole reply
        int handoffMs = 5000; // until the main thread takes the request, and again until it is done
    };

    // The handler runs on the thread this object lives in (the main thread).
    explicit ControlServer(Handler handler = {}, QObject *parent = nullptr);
    ~ControlServer() override;

    ControlServer(const ControlServer &) = delete;
    ControlServer &operator=(const ControlServer &) = delete;

    // Binds ControlSocket::path() and starts the accept thread. false when the
    // socket could not be set up; the application runs on without it.
    bool start();
    // The same with ControlCommands against the store as the handler.
    bool start(Store &store);
    // Binds the given path (tests, or a caller that worked the path out itself).
    bool listen(const QString &path);

    // Wakes and joins the accept thread, closes the socket and removes the
    // socket file when it is still the one this server bound. Safe to call
    // more than once and after a failed start.
    void stop();

    int fd() const { return m_fd; }
    QString path() const { return m_path; }
    bool isListening() const { return m_fd >= 0; }

    void setHandler(Handler handler);
    void setTextHandler(TextHandler handler) { m_handler = std::move(handler); }
    void setTimeouts(Timeouts t) { m_timeouts = t; }

    // The reply for requests that could not be read.
    static QJsonObject unreadableReply();

private:
    void acceptLoop(int listenFd, int wakeFd);
    void serve(int connection, int wakeFd);
    // The handler's reply; nothing when the request was taken but not finished
    // in time, or dropped because the server stops.
    std::optional<QByteArray> runOnMain(const QJsonObject &request);

    TextHandler m_handler;
    Timeouts m_timeouts;
    int m_fd = -1;
    int m_wake[2] = {-1, -1};
    QString m_path;
    dev_t m_boundDev = 0;
    ino_t m_boundIno = 0;
    bool m_bound = false;
    QThread *m_thread = nullptr;
    std::atomic<bool> m_stopping {false};
};
