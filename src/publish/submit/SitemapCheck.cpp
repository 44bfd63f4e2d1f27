/*
 * Checks a published sitemap over the web and gathers ordered findings for display. CheckSitemap
 * fetches the sitemap through CheckOne. For an index it fetches only the first listed file and
 * requires it to be a urlset. It then fetches robots.txt and searches it with RobotsNamesSitemap.
 * Every step appends a good or bad CheckFinding to the same result. The robots.txt check runs even
 * when the sitemap failed.
 */
#include "SitemapCheck.h"

#include "SitemapEntries.h"
#include "SubmitAddresses.h"

#include <QList>

namespace tessaly {
namespace {

// Fetches one sitemap file and says what it is; the parsed file when it is one.
bool CheckOne(const std::string& address, const WebLimits& limits, SitemapCheckResult& result,
              ParsedSitemap& parsed) {
    // A 404 gets an upload hint; any other failure, including no answer at all, is described by
    // WebAnswerWords.
    const WebAnswer answer = WebGet(address, limits);
    if (answer.Status != 200) {
        std::string text = address + " could not be fetched (" + WebAnswerWords(answer) + ")";
        if (answer.Status == 404)
            text += ": upload the files first, or check the website address and the folder";
        result.Findings.push_back({false, text + "."});
        return false;
    }
    parsed = ParseSitemap(answer.Body);
    if (parsed.Type == ParsedSitemap::Invalid) {
        result.Findings.push_back({false, address + " is not a sitemap: " + parsed.Error + "."});
        return false;
    }
    // An index listing 1 file reads "a sitemap index listing 1 file"; 3 pages read "a sitemap
    // listing 3 pages".
    const std::size_t count = parsed.Entries.size();
    const std::string listed =
        parsed.Type == ParsedSitemap::Index
            ? "a sitemap index listing " + std::to_string(count) + (count == 1 ? " file" : " files")
            : "a sitemap listing " + std::to_string(count) + (count == 1 ? " page" : " pages");
    result.Findings.push_back({true, address + " is reachable: " + listed + "."});
    return true;
}

} // namespace

bool RobotsNamesSitemap(const QByteArray& robots, const std::string& address) {
    const QByteArray wanted = QByteArray::fromStdString(address);
    // Each line is a copy, so truncating at "#" leaves robots untouched. trimmed() also removes
    // the carriage return of CRLF lines.
    for (QByteArray line : robots.split('\n')) {
        const int hash = line.indexOf('#');
        if (hash >= 0)
            line.truncate(hash);
        line = line.trimmed();
        // The first colon separates the field from its value, since the address's own colon comes
        // later. The field is matched in any letter case, but the value must equal the address
        // exactly.
        const int colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed().toLower() != "sitemap")
            continue;
        if (line.mid(colon + 1).trimmed() == wanted)
            return true;
    }
    return false;
}

SitemapCheckResult CheckSitemap(const std::string& sitemapAddress, const WebLimits& limits,
                                const std::string& siteAddress) {
    SitemapCheckResult result;
    result.RobotsLine = "Sitemap: " + sitemapAddress;
    ParsedSitemap top;
    if (CheckOne(sitemapAddress, limits, result, top)) {
        // Set first and then cleared by any failing index check below. CheckOne already adds its
        // own finding when it fails.
        result.SitemapGood = true;
        if (top.Type == ParsedSitemap::Index) {
            ParsedSitemap first;
            if (top.Entries.empty()) {
                result.Findings.push_back({false, "The sitemap index lists no files."});
                result.SitemapGood = false;
            } else if (!CheckOne(top.Entries.front().Loc, limits, result, first)) {
                result.SitemapGood = false;
            } else if (first.Type != ParsedSitemap::Urlset) {
                result.Findings.push_back(
                    {false, top.Entries.front().Loc + " is an index inside the index."});
                result.SitemapGood = false;
            }
        }
    }
    // An empty or non-web siteAddress gives an empty root, so the sitemap's own site is tried
    // instead.
    std::string robots = RobotsAddress(siteAddress);
    if (robots.empty())
        robots = RobotsAddress(sitemapAddress);
    // If both addresses were unusable, WebGet answers Status 0 with "not a web address", which the
    // last branch reports.
    const WebAnswer answer = WebGet(robots, limits);
    if (answer.Status == 200 && RobotsNamesSitemap(answer.Body, sitemapAddress)) {
        result.RobotsNamesIt = true;
        result.Findings.push_back({true, robots + " names the sitemap."});
    } else if (answer.Status == 200) {
        result.Findings.push_back(
            {false,
             robots + " does not name the sitemap. Add this line to it:\n" + result.RobotsLine});
    } else if (answer.Status == 404) {
        result.Findings.push_back({false, "The site has no robots.txt. Upload one to its root "
                                          "holding this line:\n" +
                                              result.RobotsLine});
    } else {
        result.Findings.push_back(
            {false, robots + " could not be fetched (" + WebAnswerWords(answer) + ")."});
    }
    return result;
}

} // namespace tessaly
