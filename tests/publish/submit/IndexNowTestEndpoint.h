/*
 * Runs the test endpoint script under python3 as a child process, passing it two paths inside a
 * private temporary folder: one where the script writes the port it listens on, and one where it
 * appends one JSON line per request. Start must succeed before Url gives a usable address, because
 * m_Port stays 0 until the port file is read. Requests reads the log back whenever it is called,
 * so it reports every request made up to that moment. The destructor kills the process.
 */
#pragma once
// The test IndexNow endpoint (indexnow_endpoint.py) in its own process, and
// the requests it logged.
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <string>
#include <vector>

class IndexNowTestEndpoint {
  public:
    struct Logged {
        std::string Path;
        int Status = 0;
        QJsonObject Body;
    };

    // Killing the process and waiting up to 3 s runs before the members are destroyed, so the
    // process is stopped before m_Dir deletes the files it writes.
    ~IndexNowTestEndpoint() {
        m_Process.kill();
        m_Process.waitForFinished(3000);
    }
    // Empty when it runs, else why not.
    std::string Start() {
        m_Process.start("/usr/bin/python3",
                        {TESSALY_INDEXNOW_ENDPOINT, m_Dir.filePath("port"), m_Dir.filePath("log")});
        if (!m_Process.waitForStarted(5000))
            return "python3 does not start";
        // Polls up to 200 times, 25 ms apart (about five seconds), for the port file to appear.
        for (int i = 0; i < 200; ++i) {
            QFile port(m_Dir.filePath("port"));
            if (port.open(QIODevice::ReadOnly)) {
                m_Port = port.readAll().toInt();
                // The first time the file opens, its content decides the result with no retry:
                // text that does not parse as a number gives 0 and "no port".
                return m_Port ? "" : "no port";
            }
            // An early exit returns the script's stderr at once instead of waiting out the loop.
            if (m_Process.state() != QProcess::Running)
                return "the endpoint ended: " + m_Process.readAllStandardError().toStdString();
            QThread::msleep(25);
        }
        return "the endpoint did not start";
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_Port) + path;
    }
    std::vector<Logged> Requests() const {
        std::vector<Logged> logged;
        QFile log(m_Dir.filePath("log"));
        if (!log.open(QIODevice::ReadOnly))
            return logged;
        for (const QByteArray& line : log.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            // Each non-empty line is one JSON object with path, status and body. The body is
            // stored as a string and is parsed a second time, so a body that is not a JSON object
            // yields an empty object.
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            logged.push_back({o["path"].toString().toStdString(), o["status"].toInt(),
                              QJsonDocument::fromJson(o["body"].toString().toUtf8()).object()});
        }
        return logged;
    }

  private:
    QTemporaryDir m_Dir;
    QProcess m_Process;
    int m_Port = 0;
};
