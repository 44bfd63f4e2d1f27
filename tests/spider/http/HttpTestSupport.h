#pragma once

// What the HTTP client tests share: a recorder of the client's events that
// also notes whether each handler ran on the user-interface thread.

#include "HttpClient.h"
#include "HttpStreams.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <functional>
#include <string>
#include <vector>

struct HttpRecorder {
    std::vector<std::string> Events;
    int OffUiThread = 0;
    int Status = 0;
    std::string Body;
    std::int64_t FileSize = -1;
    bool DoneHadStream = false;
    std::string ContentType;
    std::vector<std::string> Redirects;
    std::string RawHeaders;
    TDateTime Date = 0, LastModified = 0, Expires = 0;
    std::string Etag, Language, Encoding, Location;
    std::int64_t HeaderLength = -1;
    std::vector<std::int64_t> ProgressRead;
    std::vector<int> ProgressPercents;
    std::int64_t ProgressDataSize = 0;
    int ProgressStreamMismatch = 0;
    // Optional actions inside handlers.
    std::function<void(bool&)> OnHeader;
    std::function<void()> OnProgress;

    void Note(const std::string& name) {
        Events.push_back(name);
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            ++OffUiThread;
    }

    explicit HttpRecorder(THttpClient& c) {
        c.OnHeaderInfo = [this](TCustomHttpClient*, int code, const std::string& raw,
                                const std::string& ct, const std::string& lang,
                                const std::string& enc, std::int64_t len, const std::string& loc,
                                TDateTime d, TDateTime lm, TDateTime ex, const std::string& et,
                                bool& cont) {
            Note("HeaderInfo");
            Status = code;
            RawHeaders = raw;
            ContentType = ct;
            Language = lang;
            Encoding = enc;
            HeaderLength = len;
            Location = loc;
            Date = d;
            LastModified = lm;
            Expires = ex;
            Etag = et;
            if (OnHeader)
                OnHeader(cont);
        };
        c.OnDone = [this](TCustomHttpClient*, const std::string& ct, std::int64_t size,
                          TStream* s) {
            Note("Done");
            ContentType = ct;
            FileSize = size;
            DoneHadStream = s != nullptr;
            if (s)
                Body = s->ReadRest();
        };
        c.OnDoneInterrupted = [this](TCustomHttpClient*) { Note("DoneInterrupted"); };
        c.OnOutputFileError = [this](TCustomHttpClient*) { Note("OutputFileError"); };
        c.OnAnyError = [this](TCustomHttpClient*) { Note("AnyError"); };
        c.OnAborted = [this](TCustomHttpClient*) { Note("Aborted"); };
        c.OnHostUnreachable = [this](TCustomHttpClient*) { Note("HostUnreachable"); };
        c.OnConnLost = [this](TCustomHttpClient*, const std::string&, std::int64_t size,
                              std::int64_t read, TStream* s) {
            Note("ConnLost");
            FileSize = size;
            Body = s ? s->ReadRest() : std::string();
            ProgressRead.push_back(read);
        };
        c.OnHTTPError = [this](TCustomHttpClient*, int code, TStream* s) {
            Note("HTTPError " + std::to_string(code));
            Status = code;
            Body = s ? s->ReadRest() : std::string();
        };
        c.OnRedirected = [this](TCustomHttpClient*, const std::string& url) {
            Note("Redirected");
            Redirects.push_back(url);
        };
        c.OnProgress = [this](TCustomHttpClient*, const std::string&, std::int64_t dataSize,
                              std::int64_t read, std::int64_t, std::int64_t, std::uint8_t percents,
                              float, TStream* s) {
            // Noted apart from the event list: the number of blocks depends
            // on how the bytes arrive.
            if (QThread::currentThread() != QCoreApplication::instance()->thread())
                ++OffUiThread;
            ProgressRead.push_back(read);
            ProgressPercents.push_back(percents);
            ProgressDataSize = dataSize;
            // The worker waits while a handler runs: the target does not grow.
            if (s && s->Size() != read)
                ++ProgressStreamMismatch;
            if (OnProgress)
                OnProgress();
        };
    }

    // The events of the last transfer have ended with an outcome.
    bool Ended() const {
        static const std::vector<std::string> outcomes = {
            "Done", "ConnLost", "HostUnreachable", "OutputFileError", "DoneInterrupted", "Aborted"};
        if (Events.empty())
            return false;
        const std::string& last = Events.back();
        return last.rfind("HTTPError", 0) == 0 ||
               std::find(outcomes.begin(), outcomes.end(), last) != outcomes.end();
    }
};

// Waits on the event loop until the recorder has an outcome or ms passed.
inline bool WaitForOutcome(const HttpRecorder& r, int ms = 5000) {
    return QTest::qWaitFor([&] { return r.Ended(); }, ms);
}
