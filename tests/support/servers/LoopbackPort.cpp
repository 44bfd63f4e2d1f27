/*
 * Finds a loopback port that is free for a moment by binding port 0, and spots failed binds in
 * server output.
 */
#include "LoopbackPort.h"

#include <QTcpServer>

#include <string>

quint16 UnusedLoopbackPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

bool SaysAddressInUse(const std::string& output) {
    return output.find("Address already in use") != std::string::npos;
}
