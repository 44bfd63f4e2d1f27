/*
 * Serves scripted FTP inside the test process with Qt sockets. OnNewControl takes each control
 * connection and replaces any earlier one. OnControlData cuts the input into CRLF-ended lines for
 * HandleCommand, which records every line and answers from Replies or with a built-in default.
 * PASV opens a fresh listener, and PORT stores an address that the next STOR connects to.
 * AttachData gathers the upload into Uploaded, and OnDataClosed sends the final STOR reply when
 * that reply waits for the data connection to close.
 */
#include "ScriptedFtpServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cctype>
#include <cstdio>

ScriptedFtpServer::ScriptedFtpServer() : m_Server(new QTcpServer(this)) {
    // Port 0 lets the system choose a free port, which Port reads back.
    m_Server->listen(QHostAddress::LocalHost, 0);
    connect(m_Server, &QTcpServer::newConnection, this, &ScriptedFtpServer::OnNewControl);
}

ScriptedFtpServer::~ScriptedFtpServer() = default;

quint16 ScriptedFtpServer::Port() const {
    return m_Server->serverPort();
}

void ScriptedFtpServer::OnNewControl() {
    while (QTcpSocket* sock = m_Server->nextPendingConnection()) {
        // A newer connection aborts the older one, so only one is served; the old connection's
        // partial input is dropped with it.
        if (m_Control)
            m_Control->abort();
        m_Control = sock;
        m_Pending.clear();
        ++ControlConnections;
        connect(sock, &QTcpSocket::readyRead, this, &ScriptedFtpServer::OnControlData);
        Send(Greeting);
    }
}

void ScriptedFtpServer::Send(const QByteArray& text) {
    if (m_Control && !text.isEmpty())
        m_Control->write(text);
}

void ScriptedFtpServer::OnControlData() {
    // Input from a connection that has since been replaced is ignored.
    auto* sock = qobject_cast<QTcpSocket*>(sender());
    if (sock != m_Control)
        return;
    m_Pending += sock->readAll();
    qsizetype end;
    // m_Control is checked on every round, because HangUpOn clears it, and any lines still
    // buffered must then go unanswered.
    while (m_Control == sock && (end = m_Pending.indexOf("\r\n")) >= 0) {
        const std::string line = m_Pending.left(end).toStdString();
        m_Pending.remove(0, end + 2);
        HandleCommand(line);
    }
}

void ScriptedFtpServer::HandleCommand(const std::string& line) {
    Commands.push_back(line);
    // The word ends at the first space and is upper-cased, so "stor a.txt" is handled as STOR.
    std::string word = line.substr(0, line.find(' '));
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    // Checked before Replies, so hanging up takes precedence over any scripted reply.
    if (word == HangUpOn) {
        m_Control->disconnectFromHost();
        m_Control = nullptr;
        return;
    }
    auto scripted = Replies.find(word);
    if (scripted != Replies.end()) {
        Send(scripted->second);
        // A scripted QUIT reply still ends the connection, as the built-in one does.
        if (word == "QUIT" && m_Control)
            m_Control->disconnectFromHost();
        return;
    }
    if (word == "USER") {
        Send("331 Password required\r\n");
    } else if (word == "PASS") {
        Send("230 Logged in\r\n");
    } else if (word == "CWD") {
        Send("250 \"" + QByteArray::fromStdString(line.substr(4)) + "\" is current\r\n");
    } else if (word == "PWD") {
        Send("257 \"/\" is current\r\n");
    } else if (word == "MKD") {
        Send("257 \"" + QByteArray::fromStdString(line.substr(4)) + "\" created\r\n");
    } else if (word == "TYPE") {
        Send("200 Type set\r\n");
    } else if (word == "PASV") {
        OpenPassiveListener();
        // Port 50000 is sent as the fields 195,80, since 195*256+80 = 50000.
        const int port = PasvPort ? PasvPort : m_PasvServer->serverPort();
        Send(QByteArray::fromStdString("227 Entering Passive Mode (" + PasvAddress + "," +
                                       std::to_string(port / 256) + "," +
                                       std::to_string(port % 256) + ")\r\n"));
    } else if (word == "PORT") {
        int f[6] = {};
        if (std::sscanf(line.c_str() + 5, "%d,%d,%d,%d,%d,%d", &f[0], &f[1], &f[2], &f[3], &f[4],
                        &f[5]) == 6) {
            m_PortHost = std::to_string(f[0]) + "." + std::to_string(f[1]) + "." +
                         std::to_string(f[2]) + "." + std::to_string(f[3]);
            m_PortPort = quint16(f[4] * 256 + f[5]);
            Send("200 PORT command successful\r\n");
        } else {
            Send("501 Bad PORT\r\n");
        }
    } else if (word == "STOR") {
        Uploaded.clear();
        DataConnectionClosed = false;
        // Only a preliminary reply opens a transfer.
        m_StorRunning = StorFirstReply.startsWith('1');
        m_FinalSent = false;
        // An active transfer connects out at once. The address is cleared, so a later STOR without
        // a new PORT waits for a passive connection.
        if (!m_PortHost.empty()) {
            auto* sock = new QTcpSocket(this);
            AttachData(sock);
            sock->connectToHost(QHostAddress(QString::fromStdString(m_PortHost)), m_PortPort);
            m_PortHost.clear();
        }
        Send(StorFirstReply);
        // WithFirstReply sends both replies together, before any data arrives. With Never, neither
        // this branch nor OnDataClosed sends the final reply.
        if (m_StorRunning && FinalReply == TFinalReply::WithFirstReply) {
            m_FinalSent = true;
            Send(StorFinalReply);
        }
    } else if (word == "QUIT") {
        Send("221 Goodbye\r\n");
        m_Control->disconnectFromHost();
    } else {
        Send("502 Command not implemented\r\n");
    }
}

void ScriptedFtpServer::OpenPassiveListener() {
    // Each PASV replaces the earlier listener with a new one on a new port.
    delete m_PasvServer;
    m_PasvServer = new QTcpServer(this);
    m_PasvServer->listen(QHostAddress::LocalHost, 0);
    connect(m_PasvServer, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* sock = m_PasvServer->nextPendingConnection())
            AttachData(sock);
    });
}

void ScriptedFtpServer::AttachData(QTcpSocket* sock) {
    m_Data = sock;
    // Data is appended as it arrives, and the disconnect handler takes whatever is left.
    connect(sock, &QTcpSocket::readyRead, this, [this, sock] { Uploaded += sock->readAll(); });
    connect(sock, &QTcpSocket::disconnected, this, [this, sock] {
        Uploaded += sock->readAll();
        // Only the current data socket ends the transfer; bytes from a replaced socket still go
        // into Uploaded.
        if (sock == m_Data)
            OnDataClosed();
        sock->deleteLater();
    });
}

void ScriptedFtpServer::OnDataClosed() {
    DataConnectionClosed = true;
    m_Data = nullptr;
    // m_FinalSent keeps the final reply from being sent a second time.
    if (m_StorRunning && FinalReply == TFinalReply::AfterDataClose && !m_FinalSent) {
        m_FinalSent = true;
        Send(StorFinalReply);
    }
    // Cleared, so a later data close cannot send a final reply for this upload.
    m_StorRunning = false;
}
