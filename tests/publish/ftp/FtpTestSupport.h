#pragma once

// What the FTP client tests share: a recorder of the client's events and a
// bounded wait on the event loop.

#include "FtpClient.h"
#include "WaitUntil.h"

#include <QByteArray>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

struct RequestDone {
    TFtpRequest Kind;
    int Error;
    bool operator==(const RequestDone& o) const { return Kind == o.Kind && Error == o.Error; }
};

inline std::ostream& operator<<(std::ostream& os, const RequestDone& d) {
    return os << "{rq " << int(d.Kind) << ", error " << d.Error << "}";
}

// Records what a client reports; an optional follow-up runs inside
// OnRequestDone, as the upload window drives the client.
struct FtpRecorder {
    std::vector<TFtpState> States;
    std::vector<RequestDone> Done;
    std::vector<std::string> Display;
    std::function<void(TFtpRequest, int)> Next;

    explicit FtpRecorder(TFtpClient& client) {
        client.OnStateChange = [this](TCustomFtpClient* c) { States.push_back(c->State()); };
        client.OnRequestDone = [this](TCustomFtpClient*, TFtpRequest rq, int error) {
            Done.push_back({rq, error});
            if (Next)
                Next(rq, error);
        };
        client.OnDisplay = [this](TCustomFtpClient*, std::string& msg) { Display.push_back(msg); };
    }

    // Waits, with the event loop running, until count requests have ended.
    bool WaitDone(size_t count = 1, int ms = 10000) {
        return WaitUntil([&] { return Done.size() >= count; }, ms);
    }
    // Starts one request and waits for its end: how it ended, or rqNone and
    // -1 when it did not end in time (a failure of the test).
    RequestDone Run(const std::function<void()>& start, int ms = 10000) {
        const size_t before = Done.size();
        start();
        EXPECT_TRUE(WaitDone(before + 1, ms));
        return Done.size() > before ? Done[before] : RequestDone{rqNone, -1};
    }
    const RequestDone& Last() const { return Done.back(); }
    bool Displayed(const std::string& text) const {
        for (const std::string& line : Display) {
            if (line == text)
                return true;
        }
        return false;
    }
};

inline QByteArray RandomBytes(size_t size, unsigned seed = 7) {
    std::mt19937 gen(seed);
    QByteArray data(qsizetype(size), '\0');
    for (auto& c : data)
        c = char(gen() & 0xff);
    return data;
}

// Writes a file for a client to send; its path.
inline std::string WriteTestFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return path.toStdString();
}
