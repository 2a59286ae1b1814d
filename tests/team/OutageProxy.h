#pragma once

// A loopback TCP relay in front of the stand-in backend. Taking it down drops
// every connection and refuses new ones on the same port, as when the server
// goes away; bringing it up again lets clients reconnect to the same data.

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace teamtest {

class OutageProxy : public QObject {
public:
    explicit OutageProxy(const QUrl &target) : target_(target)
    {
        connect(&server_, &QTcpServer::newConnection, this, &OutageProxy::accept);
    }

    bool up()
    {
        if (server_.isListening())
            return true;
        return server_.listen(QHostAddress::LocalHost, port_) && (port_ = server_.serverPort()) != 0;
    }

    void down()
    {
        server_.close();
        for (const auto &pair : std::as_const(pairs_)) {
            if (pair.first)
                pair.first->abort();
            if (pair.second)
                pair.second->abort();
        }
        pairs_.clear();
    }

    // The server came back elsewhere (a new port); clients keep the proxy's address.
    void retarget(const QUrl &target) { target_ = target; }

    QUrl url() const
    {
        QUrl u = target_;
        u.setPort(port_);
        return u;
    }

private:
    void accept()
    {
        while (QTcpSocket *in = server_.nextPendingConnection()) {
            auto *out = new QTcpSocket(this);
            in->setParent(this);
            pairs_.append(qMakePair(QPointer<QTcpSocket>(in), QPointer<QTcpSocket>(out)));
            connect(in, &QTcpSocket::readyRead, out, [in, out] {
                if (out->state() == QAbstractSocket::ConnectedState)
                    out->write(in->readAll());
            });
            connect(out, &QTcpSocket::connected, in, [in, out] { out->write(in->readAll()); });
            connect(out, &QTcpSocket::readyRead, in, [in, out] { in->write(out->readAll()); });
            connect(in, &QTcpSocket::disconnected, out, [out] { out->disconnectFromHost(); });
            connect(out, &QTcpSocket::disconnected, in, [in] { in->disconnectFromHost(); });
            connect(out, &QTcpSocket::errorOccurred, in, [in] { in->abort(); });
            out->connectToHost(QHostAddress::LocalHost, quint16(target_.port()));
        }
    }

    QUrl target_;
    QTcpServer server_;
    quint16 port_ = 0;
    QList<QPair<QPointer<QTcpSocket>, QPointer<QTcpSocket>>> pairs_;
};

} // namespace teamtest
