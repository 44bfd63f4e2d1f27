/*
 * Parses sitemap XML into entries and collects the pages a sitemap file on disk lists.
 * ParseSitemap walks the XML stream while tracking element depth. The root at depth 1 sets the
 * kind, each depth-2 element starts an entry, and loc or lastmod at depth 3 fill it.
 * ReadSitemapPages parses the top file, and for an index also each listed file, found beside the
 * index by name.
 */
#include "SitemapEntries.h"

#include "FileRoutines.h"

#include <QUrl>
#include <QXmlStreamReader>

namespace tessaly {

ParsedSitemap ParseSitemap(const QByteArray& bytes) {
    ParsedSitemap parsed;
    QXmlStreamReader xml(bytes);
    SitemapEntry entry;
    QString field;
    // The root is at depth 1, url or sitemap at 2, and loc or lastmod at 3. Any element name at
    // depth 2 starts an entry.
    int depth = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            const QStringView name = xml.name();
            if (depth == 1) {
                if (name == u"urlset")
                    parsed.Type = ParsedSitemap::Urlset;
                else if (name == u"sitemapindex")
                    parsed.Type = ParsedSitemap::Index;
                else {
                    // An unknown root returns at once with no entries.
                    parsed.Error = "its root element is <" + name.toString().toStdString() +
                                   ">, not <urlset> or <sitemapindex>";
                    parsed.Type = ParsedSitemap::Invalid;
                    return parsed;
                }
            } else if (depth == 2) {
                entry = {};
            } else if (depth == 3 && (name == u"loc" || name == u"lastmod")) {
                const bool loc = name == u"loc";
                // readElementText consumes the end tag, so the end-element branch never sees it.
                // Decrementing here keeps depth in step.
                const std::string text = xml.readElementText().trimmed().toStdString();
                --depth;
                (loc ? entry.Loc : entry.LastMod) = text;
            }
        } else if (xml.isEndElement()) {
            // An entry without a loc is dropped; a second loc or lastmod overwrites the first.
            if (depth == 2 && !entry.Loc.empty())
                parsed.Entries.push_back(entry);
            --depth;
        }
    }
    if (xml.hasError()) {
        // Entries are cleared so that a partly read file is never used.
        parsed.Type = ParsedSitemap::Invalid;
        parsed.Entries.clear();
        parsed.Error = "it is not well-formed XML: " + xml.errorString().toStdString() + " (line " +
                       std::to_string(xml.lineNumber()) + ")";
    } else if (parsed.Type == ParsedSitemap::Invalid) {
        // No XML error but no root element seen leaves Type as Invalid.
        parsed.Error = "it is empty";
    }
    return parsed;
}

bool ReadSitemapPages(const std::string& sitemapFile, std::vector<SitemapEntry>& pages,
                      std::string& error) {
    // Both a file that cannot be read and bytes that are no sitemap set error and give false.
    auto read = [&](const std::string& file, ParsedSitemap& parsed) {
        try {
            parsed = ParseSitemap(QByteArray::fromStdString(ReadFileText(file)));
        } catch (const EFileError& e) {
            error = e.what();
            return false;
        }
        if (parsed.Type == ParsedSitemap::Invalid) {
            error = "The sitemap \"" + file + "\" cannot be read: " + parsed.Error + ".";
            return false;
        }
        return true;
    };
    // After a failure partway through an index, pages keeps the files already appended.
    pages.clear();
    ParsedSitemap top;
    if (!read(sitemapFile, top))
        return false;
    if (top.Type == ParsedSitemap::Urlset) {
        pages = std::move(top.Entries);
        return true;
    }
    const std::string folder = ExtractFilePath(sitemapFile);
    for (const SitemapEntry& file : top.Entries) {
        // Only the name counts: the files lie beside their index.
        const std::string name = QUrl(QString::fromStdString(file.Loc)).fileName().toStdString();
        ParsedSitemap part;
        if (name.empty()) {
            error = "The sitemap index \"" + sitemapFile + "\" lists \"" + file.Loc +
                    "\", which names no file.";
            return false;
        }
        if (!read(folder + name, part))
            return false;
        // A nested index is refused rather than followed.
        if (part.Type != ParsedSitemap::Urlset) {
            error = "The sitemap \"" + folder + name + "\" is an index inside an index.";
            return false;
        }
        pages.insert(pages.end(), part.Entries.begin(), part.Entries.end());
    }
    return true;
}

} // namespace tessaly
