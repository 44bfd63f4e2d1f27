/*
 * Runs a real nginx for a test. StartWith finds the binary and prepares the temporary folder, then
 * StartOnFreePort calls Launch with a port until nothing else holds it. Launch writes a fresh
 * nginx.conf from a fixed template, the caller's server block text and the TLS suffix of the
 * listen directive. It then starts the process and waits until the pid file exists and the port
 * accepts a connection. The log readers split the two access logs by the field positions that the
 * template's log formats give, so the formats and the readers must change together.
 */
#include "NginxServer.h"

#include "LoopbackPort.h"
#include "ServerProcess.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpSocket>

namespace {

// Owner read and write plus read for group and others, so workers running as another user can read
// the served files.
constexpr QFileDevice::Permissions kReadable = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ReadGroup | QFileDevice::ReadOther;
// Folders also need the search bit for everyone, or the workers cannot reach the files below them.
constexpr QFileDevice::Permissions kFolder =
    kReadable | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;

// Gives empty bytes when the file cannot be opened, for example when nginx ended before it created
// its error log.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

NginxServer::~NginxServer() {
    StopServerProcess(m_Process);
}

std::string NginxServer::Start(const std::string& serverConfig) {
    return StartWith(serverConfig, {}, {});
}

std::string NginxServer::StartTls(const QString& certificate, const QString& key,
                                  const std::string& serverConfig) {
    return StartWith(serverConfig, certificate, key);
}

std::string NginxServer::StartWith(const std::string& serverConfig, const QString& certificate,
                                   const QString& key) {
    // An empty certificate selects plain HTTP; the same flag picks the scheme that Url returns.
    m_Tls = !certificate.isEmpty();
    const QString tls = m_Tls ? QString(" ssl;\n        ssl_certificate %1;\n        "
                                        "ssl_certificate_key %2")
                                    .arg(certificate, key)
                              : QString();
    // Only these folders are searched, not PATH.
    const QString exe =
        QStandardPaths::findExecutable("nginx", {"/usr/sbin", "/usr/local/sbin", "/usr/bin"});
    if (exe.isEmpty())
        return "nginx is not installed (Debian package nginx); the tests against a real server "
               "need it";
    if (!m_Dir.isValid())
        return "no temporary folder";
    const QString root = m_Dir.path();
    // site is the document root; tmp holds the temp paths that the configuration names.
    QDir(root).mkpath("site");
    QDir(root).mkpath("tmp");
    // nginx's workers may run as another user when started as root.
    QFile::setPermissions(root, kFolder);
    QFile::setPermissions(root + "/site", kFolder);
    // nginx cannot listen on a port the system picks and say which: it gets
    // a port that was free a moment ago, and another when something took
    // that one in between.
    return StartOnFreePort(m_Port, [&](bool& addressInUse) {
        return Launch(exe, root, serverConfig, tls, addressInUse);
    });
}

std::string NginxServer::Launch(const QString& exe, const QString& root,
                                const std::string& serverConfig, const QString& tls,
                                bool& addressInUse) {
    // Removed first, so that a pid file from an earlier try cannot pass the readiness check, and
    // the error log read afterwards belongs to this try alone.
    QFile::remove(root + "/error.log");
    QFile::remove(root + "/nginx.pid");
    // access.log gets connection serial, request URI and status separated by spaces. agents.log
    // gets the User-Agent and Authorization headers, each in quotes. Connections, Requests, Agents
    // and Authorizations rely on these positions.
    const QString conf = QString(R"(worker_processes 1;
error_log %1/error.log;
pid %1/nginx.pid;
events { worker_connections 64; }
http {
    types { text/html html htm; text/plain txt; image/png png; image/gif gif; }
    default_type application/octet-stream;
    log_format conn '$connection $request_uri $status';
    access_log %1/access.log conn;
    log_format agent '"$http_user_agent" "$http_authorization"';
    access_log %1/agents.log agent;
    client_body_temp_path %1/tmp/body;
    proxy_temp_path %1/tmp/proxy;
    fastcgi_temp_path %1/tmp/fastcgi;
    uwsgi_temp_path %1/tmp/uwsgi;
    scgi_temp_path %1/tmp/scgi;
    keepalive_timeout 30s;
    keepalive_requests 100000;
    server {
        listen 127.0.0.1:%2%4;
        root %1/site;
        %3
    }
}
)")
                             .arg(root)
                             .arg(m_Port)
                             .arg(QString::fromStdString(serverConfig))
                             .arg(tls);
    QFile f(root + "/nginx.conf");
    // A negative write counts as failure, as does a file that cannot be opened.
    if (!f.open(QIODevice::WriteOnly) || f.write(conf.toUtf8()) < 0)
        return "cannot write the nginx configuration";
    f.close();
    bool up = false;
    // "daemon off;" keeps nginx in the foreground, so m_Process is nginx itself, and -p makes root
    // its prefix. An empty answer from StartServerProcess is taken as a successful start; the
    // result of the readiness check comes back in up.
    const std::string why = StartServerProcess(
        m_Process, exe, {"-c", root + "/nginx.conf", "-p", root, "-g", "daemon off;"}, 5000,
        [&] {
            // nginx writes its pid file once it listens: before that, whoever
            // else holds the port would answer.
            if (!QFile::exists(root + "/nginx.pid"))
                return false;
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, m_Port);
            return s.waitForConnected(100);
        },
        up);
    if (!why.empty())
        return "nginx did not start: " + why;
    // Process output and error.log are searched together, so the address-in-use text is found in
    // whichever of them holds it.
    const std::string output =
        m_Process.readAll().toStdString() + ReadAll(root + "/error.log").toStdString();
    // Set before stopping, so StartOnFreePort can tell a taken port from other failures.
    addressInUse = SaysAddressInUse(output);
    // Any of the three cases stops the process, so a failed try leaves nothing running on the
    // port.
    if (addressInUse || !up || m_Process.state() != QProcess::Running) {
        StopServerProcess(m_Process);
        return "nginx is not answering: " + output;
    }
    return {};
}

std::string NginxServer::Url(const std::string& path) const {
    return (m_Tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(m_Port) + path;
}

QString NginxServer::Site(const QString& name) const {
    return m_Dir.path() + "/site/" + name;
}

// The text is split on newlines and empty pieces are dropped, so a trailing newline adds no entry;
// a missing log gives no lines.
std::vector<QByteArray> NginxServer::LogLines(const char* name) const {
    QFile log(m_Dir.path() + "/" + name);
    std::vector<QByteArray> lines;
    if (!log.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray& line : log.readAll().split('\n'))
        if (!line.isEmpty())
            lines.push_back(line);
    return lines;
}

std::vector<std::string> NginxServer::Connections() const {
    std::vector<std::string> result;
    for (const QByteArray& line : LogLines())
        result.push_back(line.split(' ').value(0).toStdString());
    return result;
}

std::vector<std::string> NginxServer::Requests() const {
    std::vector<std::string> result;
    for (const QByteArray& line : LogLines())
        result.push_back(line.split(' ').value(1).toStdString());
    return result;
}

std::vector<std::string> NginxServer::Agents() const {
    std::vector<std::string> result;
    for (const QByteArray& line : LogLines("agents.log"))
        result.push_back(line.split('"').value(1).toStdString());
    return result;
}

std::vector<std::string> NginxServer::Authorizations() const {
    std::vector<std::string> result;
    for (const QByteArray& line : LogLines("agents.log"))
        result.push_back(line.split('"').value(3).toStdString());
    return result;
}

bool WriteSiteFile(const QString& path, const QByteArray& bytes, const QDateTime& modified) {
    // Every folder on the way must be readable and searchable by the workers.
    QFileInfo info(path);
    QDir().mkpath(info.path());
    // Walks up from the file's folder, opening each folder to everyone. It stops after the folder
    // named "site", at the filesystem root, or at a folder that does not exist, so folders above
    // the served one keep their permissions.
    for (QDir d(info.path()); d.exists() && !d.isRoot(); d.cdUp()) {
        if (d.dirName() == "site") {
            QFile::setPermissions(d.path(), kFolder);
            break;
        }
        QFile::setPermissions(d.path(), kFolder);
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return false;
    // Flushed before the time is set, so buffered data written afterwards cannot change the
    // modification time again.
    f.flush();
    f.setFileTime(modified, QFileDevice::FileModificationTime);
    f.close();
    // Last, the file itself gets read access for group and others.
    return f.setPermissions(kReadable);
}
