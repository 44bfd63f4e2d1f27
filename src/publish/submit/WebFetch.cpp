/*
 * Performs one blocking HTTP GET or JSON POST with Qt networking, running a local event loop until
 * the reply finishes. The wait is bounded by a stall timeout, an overall deadline and a size cap.
 * Any HTTP answer gives its Status and Body; everything else leaves Status 0 with Error set, which
 * WebAnswerWords and the callers rely on.
 */
#include "WebFetch.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace tessaly {
namespace {

WebAnswer Exchange(const std::string& address, const QByteArray* json, const WebLimits& limits) {
    WebAnswer answer;
    // Malformed or non-web addresses are refused before any network use.
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https") ||
        url.host().isEmpty()) {
        answer.Error = "not a web address";
        return answer;
    }
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, "Tessaly");
    // A stall of the timeout ends the transfer; the timer below bounds it in all.
    request.setTransferTimeout(limits.TimeoutMs);
    // Redirects are followed except to a less secure scheme, such as https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = nullptr;
    if (json) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json; charset=utf-8");
        reply = manager.post(request, *json);
    } else {
        reply = manager.get(request);
    }
    QEventLoop loop;
    bool tooLong = false, tooLarge = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    // With TimeoutMs 30000, a 30-second stall ends the transfer, and the whole exchange is capped
    // at 120 seconds.
    QObject::connect(&deadline, &QTimer::timeout, reply, [&] {
        tooLong = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64) {
        // The flag makes the abort happen once, although progress signals may keep arriving.
        if (received > limits.MaxBytes && !tooLarge) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(limits.TimeoutMs * 4);
    // A reply that has already finished will not emit finished again, so the loop would otherwise
    // only wait out the deadline.
    if (!reply->isFinished())
        loop.exec();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The size check comes first because both of this code's own aborts surface as
    // OperationCanceledError.
    if (tooLarge) {
        answer.Error = "the answer is too large";
    } else if (tooLong || reply->error() == QNetworkReply::OperationCanceledError ||
               reply->error() == QNetworkReply::TimeoutError) {
        answer.Error = "no answer in time";
    } else if (status.isValid()) {
        answer.Status = status.toInt();
        answer.Body = reply->readAll();
    } else {
        answer.Error = reply->errorString().toStdString();
    }
    reply->deleteLater();
    return answer;
}

} // namespace

WebAnswer WebGet(const std::string& address, const WebLimits& limits) {
    return Exchange(address, nullptr, limits);
}

WebAnswer WebPostJson(const std::string& address, const QByteArray& json, const WebLimits& limits) {
    return Exchange(address, &json, limits);
}

std::string WebAnswerWords(const WebAnswer& answer) {
    // With no HTTP answer, the reason from Exchange is shown instead of a status.
    if (answer.Status == 0)
        return answer.Error;
    switch (answer.Status) {
    case 200:
        return "200 OK";
    case 401:
        return "401 Unauthorized";
    case 403:
        return "403 Forbidden";
    case 404:
        return "404 Not Found";
    case 410:
        return "410 Gone";
    case 500:
        return "500 Internal Server Error";
    case 503:
        return "503 Service Unavailable";
    default:
        return "HTTP status " + std::to_string(answer.Status);
    }
}

} // namespace tessaly
