#pragma once
// What a sitemap lists: the addresses with their lastmod, read from the
// bytes of a sitemap or a sitemap index.
#include <QByteArray>
#include <string>
#include <vector>

namespace tessaly {

struct SitemapEntry {
    std::string Loc;
    std::string LastMod;
};

struct ParsedSitemap {
    enum Kind { Invalid, Urlset, Index } Type = Invalid;
    // The pages of a urlset, or the files of an index.
    std::vector<SitemapEntry> Entries;
    // Why the bytes are no sitemap ("not well-formed XML: ... (line 3)").
    std::string Error;
};

ParsedSitemap ParseSitemap(const QByteArray& bytes);

// The pages the sitemap file on disk lists; for an index, those of its files,
// read from beside it by their names. False with the reason when a file
// cannot be read or is no sitemap.
bool ReadSitemapPages(const std::string& sitemapFile, std::vector<SitemapEntry>& pages,
                      std::string& error);

} // namespace tessaly
