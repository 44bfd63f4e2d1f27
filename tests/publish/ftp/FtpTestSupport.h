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
    TFtpRequest kind;
    int error;
    bool operator==(const RequestDone& o) const { return kind == o.kind && error == o.error; }
};

inline std::ostream& operator<<(std::ostream& os, const RequestDone& d) {
    return os << "{rq " << int(d.kind) << ", error " << d.error << "}";
}

// Records what a client reports; an optional follow-up runs inside
// OnRequestDone, as the upload window drives the client.
struct FtpRecorder {
    std::vector<TFtpState> states;
    std::vector<RequestDone> done;
    std::vector<std::string> display;
    std::function<void(TFtpRequest, int)> next;

    explicit FtpRecorder(TFtpClient& client) {
        client.OnStateChange = [this](TCustomFtpClient* c) { states.push_back(c->State()); };
        client.OnRequestDone = [this](TCustomFtpClient*, TFtpRequest rq, int error) {
            done.push_back({rq, error});
            if (next)
                next(rq, error);
        };
        client.OnDisplay = [this](TCustomFtpClient*, std::string& msg) { display.push_back(msg); };
    }

    // Waits, with the event loop running, until count requests have ended.
    bool WaitDone(size_t count = 1, int ms = 10000) {
        return WaitUntil([&] { return done.size() >= count; }, ms);
    }
    // Starts one request and waits for its end: how it ended, or rqNone and
    // -1 when it did not end in time (a failure of the test).
    RequestDone Run(const std::function<void()>& start, int ms = 10000) {
        const size_t before = done.size();
        start();
        EXPECT_TRUE(WaitDone(before + 1, ms));
        return done.size() > before ? done[before] : RequestDone{rqNone, -1};
    }
    const RequestDone& Last() const { return done.back(); }
    bool Displayed(const std::string& text) const {
        for (const std::string& line : display) {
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
