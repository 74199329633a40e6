#pragma once

// A tiny HTTP/1.1 server on 127.0.0.1 for tests of network clients: each path
// gets a fixed answer, anything else a 404. Tests never reach the internet.
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace tolmo::test {

struct HttpAnswer {
    int status = 200;
    QByteArray body;
    bool sendLength = true;  // false: the body ends when the connection closes
    qsizetype stallAfter = -1; // >= 0: send that many body bytes, then go silent
    int resumeAfterMs = -1;    // >= 0: after the silence, send the rest
    QByteArray location;       // sent as the Location header (for a redirect)
    int trickleMs = -1;        // >= 0: the body one byte at this interval
};

class LoopbackHttp {
public:
    LoopbackHttp()
    {
        m_server->listen(QHostAddress::LocalHost, 0);
        QObject::connect(m_server.get(), &QTcpServer::newConnection, m_server.get(), [this] {
            while (QTcpSocket *socket = m_server->nextPendingConnection())
                accept(socket);
        });
    }

    // "http://127.0.0.1:<port>" followed by `path`.
    QUrl url(const QString &path = QString()) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server->serverPort()).arg(path));
    }

    void serve(const QString &path, const HttpAnswer &answer) { m_routes.insert(path, answer); }

    // The heads of the requests received so far, in order.
    QList<QByteArray> requests;

private:
    void accept(QTcpSocket *socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer->left(end);
            buffer->clear();
            requests.append(head);
            const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
            const QString path = requestLine.size() > 1 ? QString::fromLatin1(requestLine.at(1)) : QString();
            answer(socket, m_routes.value(path, HttpAnswer{404, QByteArrayLiteral("Not Found"), true, -1, -1}));
        });
    }

    static void answer(QTcpSocket *socket, const HttpAnswer &answer)
    {
        QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + " Answer\r\n";
        if (answer.sendLength)
            response += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        if (!answer.location.isEmpty())
            response += "Location: " + answer.location + "\r\n";
        response += "Connection: close\r\n\r\n";
        if (answer.trickleMs >= 0) {
            socket->write(response);
            auto *timer = new QTimer(socket);
            QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, body = answer.body, sent = qsizetype(0)]() mutable {
                if (sent >= body.size()) {
                    timer->stop();
                    socket->disconnectFromHost();
                    return;
                }
                socket->write(body.mid(sent++, 1));
            });
            timer->start(answer.trickleMs);
            return;
        }
        if (answer.stallAfter >= 0) {
            socket->write(response + answer.body.left(answer.stallAfter));
            if (answer.resumeAfterMs >= 0) {
                QTimer::singleShot(answer.resumeAfterMs, socket, [socket, rest = answer.body.mid(answer.stallAfter)] {
                    socket->write(rest);
                    socket->disconnectFromHost();
                });
            }
            return;
        }
        socket->write(response + answer.body);
        socket->disconnectFromHost();
    }

    std::unique_ptr<QTcpServer> m_server = std::make_unique<QTcpServer>();
    QHash<QString, HttpAnswer> m_routes;
};

} // namespace tolmo::test
