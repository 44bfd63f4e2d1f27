/*
 * Answers HTTP requests inside the test process from reply queues kept per target. OnNewConnection
 * counts and wires each connection. OnData buffers input per socket, cuts out whole requests by
 * the blank line and Content-Length, and records each one in Requests. It then takes the next
 * scripted reply for the request target, or a 404. Answer sends that reply in one piece,
 * endlessly, a byte at a time, or not at all.
 */
#include "ScriptedHttpServer.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

ScriptedHttpServer::ScriptedHttpServer(Loopback loopback)
    : m_Server(new QTcpServer(this)), m_Loopback(loopback) {
    // IPv6 listens on ::1, which matches the bracketed host that Url writes.
    m_Server->listen(
        loopback == Loopback::IPv6 ? QHostAddress::LocalHostIPv6 : QHostAddress::LocalHost, 0);
    connect(m_Server, &QTcpServer::newConnection, this, &ScriptedHttpServer::OnNewConnection);
}

ScriptedHttpServer::~ScriptedHttpServer() = default;

bool ScriptedHttpServer::Listening() const {
    return m_Server->isListening();
}

quint16 ScriptedHttpServer::Port() const {
    return m_Server->serverPort();
}

std::string ScriptedHttpServer::Url(const std::string& path) const {
    const char* host = m_Loopback == Loopback::IPv6 ? "[::1]" : "127.0.0.1";
    return "http://" + std::string(host) + ":" + std::to_string(Port()) + path;
}

void ScriptedHttpServer::Script(const std::string& target, std::vector<Reply> replies) {
    // Replaces any earlier queue for this target.
    m_Script[target] = std::deque<Reply>(replies.begin(), replies.end());
}

ScriptedHttpServer::Reply ScriptedHttpServer::Plain(const QByteArray& bytes, bool close) {
    Reply r;
    r.Bytes = bytes;
    r.Close = close;
    return r;
}

void ScriptedHttpServer::OnNewConnection() {
    while (QTcpSocket* sock = m_Server->nextPendingConnection()) {
        ++Connections;
        connect(sock, &QTcpSocket::readyRead, this, [this, sock] { OnData(sock); });
        connect(sock, &QTcpSocket::disconnected, this, [this, sock] {
            // The socket's partial input is dropped when the client disconnects.
            m_Pending.erase(sock);
            sock->deleteLater();
        });
    }
}

void ScriptedHttpServer::OnData(QTcpSocket* sock) {
    QByteArray& buffer = m_Pending[sock];
    buffer += sock->readAll();
    for (;;) {
        int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        QByteArray head = buffer.left(end + 4);
        int bodyLength = 0;
        // Header names match in any case. The value after the 15 characters of "content-length:"
        // is parsed, and a missing or unreadable value counts as 0.
        for (const QByteArray& line : head.split('\n'))
            if (line.toLower().startsWith("content-length:"))
                bodyLength = line.mid(15).trimmed().toInt();
        // Waits for more input until the whole body has arrived.
        if (buffer.size() < end + 4 + bodyLength)
            return;
        Requests.push_back(buffer.left(end + 4 + bodyLength));
        buffer.remove(0, end + 4 + bodyLength);

        QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
        // The target is the second word of the request line, e.g. "/a.txt" in "GET /a.txt
        // HTTP/1.1".
        std::string target = words.size() > 1 ? words[1].toStdString() : std::string();
        Reply reply = Plain("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        auto it = m_Script.find(target);
        if (it != m_Script.end() && !it->second.empty()) {
            reply = it->second.front();
            // The last reply stays in the queue and answers every later request for that target: a
            // script of A, B gives A, B, B, and so on.
            if (it->second.size() > 1)
                it->second.pop_front();
        }
        Answer(sock, reply);
    }
}

void ScriptedHttpServer::Answer(QTcpSocket* sock, const Reply& reply) {
    if (reply.Silent)
        return;
    // Endless replies are never closed; the refill keeps data flowing for as long as the client
    // reads.
    if (reply.Endless) {
        sock->write(reply.Bytes);
        // More whenever the last piece has gone out, for as long as the
        // client reads.
        static const QByteArray filler = QByteArray("<p>filler</p>\n").repeated(4096);
        sock->write(filler);
        connect(sock, &QTcpSocket::bytesWritten, sock, [sock] {
            // Refills only when less than one filler piece is still waiting, so the write buffer
            // stays bounded.
            if (sock->bytesToWrite() < filler.size())
                sock->write(filler);
        });
        return;
    }
    if (reply.TrickleFrom < 0) {
        sock->write(reply.Bytes);
        if (reply.Close)
            sock->disconnectFromHost();
        return;
    }
    // Bytes before TrickleFrom go at once, then the rest goes one byte every TrickleEveryMs.
    sock->write(reply.Bytes.left(reply.TrickleFrom));
    // The timer is a child of the socket, so it is destroyed together with the socket.
    auto* timer = new QTimer(sock);
    auto rest = std::make_shared<QByteArray>(reply.Bytes.mid(reply.TrickleFrom));
    // The QPointer becomes null once the socket is destroyed, so a late tick does nothing.
    QPointer<QTcpSocket> guard(sock);
    connect(timer, &QTimer::timeout, sock, [timer, rest, guard, close = reply.Close] {
        if (!guard)
            return;
        if (rest->isEmpty()) {
            timer->stop();
            if (close)
                guard->disconnectFromHost();
            return;
        }
        guard->write(rest->left(1));
        rest->remove(0, 1);
    });
    timer->start(reply.TrickleEveryMs);
}

QByteArray HttpReply(const QByteArray& statusLine, const QByteArray& headers,
                     const QByteArray& body, bool withLength) {
    // headers must carry their own CRLF line ends; the added empty line ends the head. For
    // example, "200 OK", "X: 1\r\n" and "hi" give a head with Content-Length: 2.
    QByteArray out = "HTTP/1.1 " + statusLine + "\r\n" + headers;
    if (withLength)
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return out + "\r\n" + body;
}
