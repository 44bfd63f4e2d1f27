#pragma once
// The check before telling anyone of the sitemap: can it be fetched at its
// public address, is it a sitemap (and, for an index, its first file too),
// and does the site's robots.txt name it.
#include "WebFetch.h"

#include <string>
#include <vector>

namespace tessaly {

struct CheckFinding {
    bool Good = false;
    std::string Text;
};

struct SitemapCheckResult {
    std::vector<CheckFinding> Findings;
    // The sitemap answered and is a well-formed sitemap (and so is an
    // index's first file).
    bool SitemapGood = false;
    // robots.txt has a "Sitemap:" line with exactly this address.
    bool RobotsNamesIt = false;
    // The line to add to robots.txt.
    std::string RobotsLine;
};

// siteAddress: the website whose robots.txt search engines read (the
// sitemap may be served from another host); empty: the sitemap's own site.
SitemapCheckResult CheckSitemap(const std::string& sitemapAddress, const WebLimits& limits = {},
                                const std::string& siteAddress = {});

// Whether robots.txt text has a "Sitemap:" line naming the address.
bool RobotsNamesSitemap(const QByteArray& robots, const std::string& address);

} // namespace tessaly
