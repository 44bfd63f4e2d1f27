/*
 * Builds and sends IndexNow submissions: it lists the endpoints, makes and checks keys, splits
 * addresses into JSON bodies and turns endpoint answers into plain words. SubmitToIndexNow drives
 * the rest in a fixed order. It checks the key and site address, reads the state file, keeps the
 * new or changed pages with PagesToSubmit, and verifies the key file with CheckKeyFile. It then
 * posts each body from IndexNowBodies in turn. After each accepted request it records that batch
 * in the state map and rewrites the state file, and the first refused request ends the run.
 */
#include "IndexNow.h"

#include "FileRoutines.h"
#include "SubmitAddresses.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <algorithm>

namespace tessaly {

const std::vector<IndexNowEndpoint>& IndexNowEndpoints() {
    // Built once on the first call; the returned reference stays valid for the rest of the
    // program, and the shared endpoint comes first.
    static const std::vector<IndexNowEndpoint> endpoints = {
        {"IndexNow (shared by all)", kIndexNowDefaultEndpoint},
        {"Bing", "https://www.bing.com/indexnow"},
        {"Yandex", "https://yandex.com/indexnow"},
        {"Seznam", "https://search.seznam.cz/indexnow"},
        {"Naver", "https://searchadvisor.naver.com/indexnow"},
        {"Yep", "https://indexnow.yep.com/indexnow"},
    };
    return endpoints;
}

// Each of the 32 characters is one of 16 lowercase hexadecimal digits, so the result always passes
// IsIndexNowKey, whose length range is 8 to 128.
std::string NewIndexNowKey() {
    static const char digits[] = "0123456789abcdef";
    std::string key;
    QRandomGenerator* random = QRandomGenerator::system();
    for (int i = 0; i < 32; ++i)
        key += digits[random->bounded(16)];
    return key;
}

bool IsIndexNowKey(const std::string& key) {
    // An empty key fails on its size. "abc_1234" fails on the underscore, and a 7-character key
    // fails on its length.
    return key.size() >= 8 && key.size() <= 128 && std::all_of(key.begin(), key.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-';
           });
}

std::vector<QByteArray> IndexNowBodies(const std::string& host, const std::string& key,
                                       const std::string& keyLocation,
                                       const std::vector<std::string>& addresses,
                                       std::size_t perRequest) {
    std::vector<QByteArray> bodies;
    // A perRequest of 0 would never advance `from`, so it is raised to 1. With 25 addresses and
    // perRequest 10 the bodies hold 10, 10 and 5 addresses; no addresses give no bodies.
    perRequest = std::max<std::size_t>(perRequest, 1);
    for (std::size_t from = 0; from < addresses.size(); from += perRequest) {
        QJsonArray list;
        const std::size_t to = std::min(addresses.size(), from + perRequest);
        for (std::size_t i = from; i < to; ++i)
            list.append(QString::fromStdString(addresses[i]));
        QJsonObject body{{"host", QString::fromStdString(host)},
                         {"key", QString::fromStdString(key)},
                         {"keyLocation", QString::fromStdString(keyLocation)},
                         {"urlList", list}};
        bodies.push_back(QJsonDocument(body).toJson(QJsonDocument::Compact));
    }
    return bodies;
}

std::string IndexNowAnswerWords(const WebAnswer& answer, const std::string& keyLocation) {
    // Status 0 means no HTTP answer came, as Exchange leaves it; Error then holds the reason.
    switch (answer.Status) {
    case 0:
        return "The endpoint did not answer: " + answer.Error + ".";
    // Both 200 and 202 count as acceptance, the same test SubmitToIndexNow uses to go on to the
    // next batch.
    case 200:
    case 202:
        return "Accepted: the search engines will fetch the addresses.";
    case 400:
        return "Refused as a bad request (400): the request was not what IndexNow takes.";
    case 403:
        return "The key was not accepted (403): the key file must be served at " + keyLocation +
               " and hold the key.";
    case 422:
        return "Refused (422): some addresses are not on the site's host, or the key does not "
               "match the key file.";
    case 429:
        return "Too many requests (429): the endpoint asks you to try again later.";
    default:
        return "The endpoint answered " + WebAnswerWords(answer) + ".";
    }
}

std::string CheckKeyFile(const std::string& keyLocation, const std::string& key,
                         const WebLimits& limits) {
    // Any status but 200 is a failure here, and the hint names the file to upload.
    const WebAnswer answer = WebGet(keyLocation, limits);
    if (answer.Status != 200)
        return "The key file " + keyLocation + " could not be fetched (" + WebAnswerWords(answer) +
               "): upload " + KeyFileName(key) + " to the folder that serves the site's root.";
    // Whitespace around the fetched text is trimmed, so a trailing line end still matches; the key
    // itself is compared exactly, letter case included.
    if (answer.Body.trimmed() != QByteArray::fromStdString(key))
        return "The key file " + keyLocation + " does not hold the key " + key + ".";
    return {};
}

std::vector<SitemapEntry> PagesToSubmit(const std::vector<SitemapEntry>& pages,
                                        const SubmittedPages& submitted) {
    std::vector<SitemapEntry> due;
    for (const SitemapEntry& page : pages) {
        // LastMod is compared as text, so a date written differently counts as changed and the
        // page is sent again.
        const auto found = submitted.find(page.Loc);
        if (found == submitted.end() || found->second != page.LastMod)
            due.push_back(page);
    }
    return due;
}

IndexNowOutcome SubmitToIndexNow(const IndexNowJob& job) {
    IndexNowOutcome outcome;
    // KeyLocation is empty when the site address is not an http or https address with a host.
    const std::string keyLocation = KeyLocation(job.SiteAddress, job.Key);
    if (!IsIndexNowKey(job.Key) || keyLocation.empty()) {
        outcome.Lines.push_back("There is no key, or no website address to submit for.");
        return outcome;
    }
    // A missing or unreadable state file gives an empty map, so a first run submits every page.
    SubmittedPages submitted = ReadSubmitted(job.StateFile);
    const std::vector<SitemapEntry> due = PagesToSubmit(job.Pages, submitted);
    if (due.empty()) {
        outcome.Success = true;
        outcome.Lines.push_back("Nothing to submit: no page is new or changed since the last "
                                "accepted submission.");
        return outcome;
    }
    // The key file is fetched only when something is due, so an up-to-date run makes no network
    // request.
    if (std::string wrong = CheckKeyFile(keyLocation, job.Key, job.Limits); !wrong.empty()) {
        outcome.Lines.push_back(wrong);
        return outcome;
    }
    std::vector<std::string> addresses;
    for (const SitemapEntry& page : due)
        addresses.push_back(page.Loc);
    const std::vector<QByteArray> bodies =
        IndexNowBodies(SiteHost(job.SiteAddress), job.Key, keyLocation, addresses, job.PerRequest);
    std::size_t from = 0;
    for (const QByteArray& body : bodies) {
        // This mirrors the split in IndexNowBodies. With 25 due pages and PerRequest 10, the
        // counts are 10, 10 and 5, and from is 0, 10 and 20.
        const std::size_t count = std::min(job.PerRequest, due.size() - from);
        const WebAnswer answer = WebPostJson(job.Endpoint, body, job.Limits);
        ++outcome.Requests;
        outcome.Lines.push_back(IndexNowAnswerWords(answer, keyLocation));
        // A refusal returns with Success still false; batches accepted before it stay recorded in
        // the state file.
        if (answer.Status != 200 && answer.Status != 202)
            return outcome;
        for (std::size_t i = from; i < from + count; ++i)
            submitted[due[i].Loc] = due[i].LastMod;
        from += count;
        outcome.Accepted += count;
        try {
            // Writing after each batch keeps earlier acceptances if a later request fails. A write
            // failure is only reported and does not stop the remaining batches.
            WriteSubmitted(job.StateFile, submitted);
        } catch (const EFileError& e) {
            // The engines have the addresses; the next run sends them again.
            outcome.Lines.push_back(e.what());
        }
    }
    outcome.Success = true;
    outcome.Lines.push_back(std::to_string(outcome.Accepted) +
                            (outcome.Accepted == 1 ? " address" : " addresses") + " sent to " +
                            job.Endpoint + ".");
    return outcome;
}

} // namespace tessaly
