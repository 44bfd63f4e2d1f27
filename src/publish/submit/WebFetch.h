#pragma once
// One HTTP request at a time, waited for while events run, and always ended:
// a server that sends nothing for the timeout, or takes longer than a few
// timeouts in all, is given up on.
#include <QByteArray>
#include <string>

namespace tessaly {

struct WebAnswer {
    // The HTTP status; 0 when no answer came.
    int Status = 0;
    QByteArray Body;
    // Why no answer came ("timed out", the network's reason); empty otherwise.
    std::string Error;
};

struct WebLimits {
    int TimeoutMs = 15000;
    // A body longer than this is cut off and the request failed.
    qint64 MaxBytes = 60 * 1024 * 1024;
};

WebAnswer WebGet(const std::string& address, const WebLimits& limits = {});
WebAnswer WebPostJson(const std::string& address, const QByteArray& json,
                      const WebLimits& limits = {});

// "404 Not Found", "timed out", ... for messages.
std::string WebAnswerWords(const WebAnswer& answer);

} // namespace tessaly
