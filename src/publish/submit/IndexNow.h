#pragma once
// IndexNow: telling the search engines that take it (Bing, Yandex, Seznam,
// Naver, Yep; not Google) which addresses are new or changed. The site proves
// it is its own with a key whose file, KEY.txt, is served from the site's
// root; each request names the host, the key, the key file's address and up
// to 10,000 addresses.
#include "SitemapEntries.h"
#include "SubmittedState.h"
#include "WebFetch.h"

#include <QByteArray>
#include <string>
#include <vector>

namespace tessaly {

inline constexpr std::size_t kIndexNowMaxAddresses = 10000;
inline constexpr const char* kIndexNowDefaultEndpoint = "https://api.indexnow.org/indexnow";

struct IndexNowEndpoint {
    const char* Name;
    const char* Address;
};
// The shared endpoint first, then the engines' own.
const std::vector<IndexNowEndpoint>& IndexNowEndpoints();

// A new key: 32 hexadecimal characters from the system's secure source.
std::string NewIndexNowKey();
// What IndexNow takes as a key: 8 to 128 of a-z, A-Z, 0-9 and "-".
bool IsIndexNowKey(const std::string& key);

// The request bodies for the addresses, kIndexNowMaxAddresses at most each.
std::vector<QByteArray> IndexNowBodies(const std::string& host, const std::string& key,
                                       const std::string& keyLocation,
                                       const std::vector<std::string>& addresses,
                                       std::size_t perRequest = kIndexNowMaxAddresses);

// The endpoint's answer in plain words; keyLocation is named when the key
// was refused.
std::string IndexNowAnswerWords(const WebAnswer& answer, const std::string& keyLocation);

// Empty when keyLocation answers with the key, else what is wrong.
std::string CheckKeyFile(const std::string& keyLocation, const std::string& key,
                         const WebLimits& limits = {});

// The pages to submit: those not submitted before, or whose lastmod changed.
std::vector<SitemapEntry> PagesToSubmit(const std::vector<SitemapEntry>& pages,
                                        const SubmittedPages& submitted);

struct IndexNowJob {
    std::string Endpoint = kIndexNowDefaultEndpoint;
    std::string Key;
    // The website's address: gives the host and the root of the key file.
    std::string SiteAddress;
    std::vector<SitemapEntry> Pages;
    // Where what was accepted is kept.
    std::string StateFile;
    WebLimits Limits;
    std::size_t PerRequest = kIndexNowMaxAddresses;
};

struct IndexNowOutcome {
    bool Success = false;
    // Addresses the endpoint accepted, and requests made.
    std::size_t Accepted = 0;
    int Requests = 0;
    // What happened, a line each, for the window or standard error.
    std::vector<std::string> Lines;
};

// Checks the key file, then posts the new and changed pages; after each
// accepted request the state file records them (atomically).
IndexNowOutcome SubmitToIndexNow(const IndexNowJob& job);

} // namespace tessaly
