#include "MapHtml.h"

#include "LargeBuffers.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace tessaly {

namespace {

const char* kFolderIcon = "<img src=\"smfolder.gif\">&nbsp;";
const char* kPageIcon = "<img src=\"smfile.gif\">&nbsp;";
const char* kImageIcon = "<img src=\"smimg.gif\">&nbsp;";
const char* kSectionClass = " class=\"mapsection\"";
const char* kItemClass = " class=\"mapitem\"";
const char* kSectionTemplate = "<a href=\"javascript:show_hide('%2');\">+/-</a>%1\r\n"
                               "<ul id=\"%2\" name=\"%2\" class=\"section\">";
const char* kHideStyle = "\r\n<style>\r\n<!--\r\n.section {display:none;}\r\n-->\r\n</style>\r\n";
const char* kScript = "<script type=\"text/javascript\">\r\n"
                      "<!--\r\n"
                      "function show_hide(id)\r\n"
                      "{\r\n"
                      "    var listNum = id;\r\n"
                      "    if(!document.all && !document.getElementById) return;\r\n"
                      "    listSrc = document.all ? document.all[listNum] : "
                      "document.getElementById(listNum);\r\n"
                      "    if(listSrc.style.display == \"block\")\r\n"
                      "    {\r\n"
                      "        listSrc.style.display = \"none\";\r\n"
                      "    }\r\n"
                      "    else\r\n"
                      "    {\r\n"
                      "        listSrc.style.display = \"block\";\r\n"
                      "    }\r\n"
                      "}\r\n"
                      "//--></script>\r\n";

} // namespace

namespace {
// The standard light palette's colours, for runs without a window.
constexpr TSystemColors kDefaultSystemColors = {
    0xB8B8B8, 0xEFEFEF, 0x308CC6, 0x308CC6, 0xEFEFEF, 0xFFFFFF, 0x767676, 0x000000,
    0x000000, 0xFFFFFF, 0xEFEFEF, 0xEFEFEF, 0x9F9F9F, 0x308CC6, 0xFFFFFF, 0xEFEFEF,
    0x9F9F9F, 0xBEBEBE, 0x000000, 0xFFFFFF, 0xFFFFFF, 0x767676, 0xCACACA, 0x000000,
    0xFFFFDC, 0xEFEFEF, 0x0000FF, 0x308CC6, 0x308CC6, 0x308CC6, 0xEFEFEF};
std::atomic<const TSystemColors*> systemColors{&kDefaultSystemColors};
} // namespace

TSystemColors DefaultSystemColors() {
    return kDefaultSystemColors;
}

void SetSystemColors(const TSystemColors& colors) {
    // Each table set stays for the rest of the run, so a map being written
    // on another thread never reads one that is gone; they are few and small.
    static std::mutex lock;
    static std::vector<std::unique_ptr<TSystemColors>> tables;
    std::lock_guard<std::mutex> hold(lock);
    for (const auto& t : tables)
        if (*t == colors) {
            systemColors = t.get();
            return;
        }
    tables.push_back(std::make_unique<TSystemColors>(colors));
    systemColors = tables.back().get();
}

namespace {

// Builds the map text line by line; each line goes after CR LF and the
// current indent.
struct MapWriter {
    std::string Text;
    int Indent = 2;
    // Where the text goes a piece at a time; none: it stays in text.
    const MapSink* Sink = nullptr;
    bool References = false; // characters outside ASCII as references
    void Add(std::initializer_list<std::string_view> pieces) {
        Text += "\r\n";
        if (Indent > 0)
            Text.append(std::size_t(Indent), ' ');
        for (std::string_view p : pieces)
            Text += p;
        // Whole lines only: a character is never cut in two.
        if (Sink && Text.size() >= kSinkPiece)
            Flush();
    }
    void Add(std::string_view line) { Add({line}); }
    void Flush() {
        if (References)
            (*Sink)(WithCharacterReferences(Text));
        else
            (*Sink)(Text);
        Text.clear();
    }
    static constexpr std::size_t kSinkPiece = 64 * 1024;
};

// A control character other than tab has no place in a page; line ends
// inside a title read from a file stand for a blank.
bool IsDroppedControl(unsigned char c) {
    return (c < 0x20 && c != '\t') || c == 0x7F;
}
bool IsLineBreakControl(unsigned char c) {
    return c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

} // namespace

void AppendHtmlAttribute(std::string& out, std::string_view value) {
    for (char c : value) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            if (IsLineBreakControl(static_cast<unsigned char>(c)))
                out += ' ';
            else if (!IsDroppedControl(static_cast<unsigned char>(c)))
                out += c;
        }
    }
}

void AppendHtmlText(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else if (IsLineBreakControl(static_cast<unsigned char>(c)))
            out += ' ';
        else if (!IsDroppedControl(static_cast<unsigned char>(c)))
            out += c;
    }
}

namespace {

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

} // namespace

std::string ColorToHTML(TColor color) {
    if (color == -1)
        return {};
    int r, g, b;
    if (static_cast<std::uint32_t>(color) & 0x80000000u) {
        const TSystemColors& table = *systemColors.load();
        std::size_t index = std::size_t(color & 0xFF);
        // An index past the table's end takes the window background.
        std::uint32_t rgb = index < table.size() ? table[index] : table[1];
        r = (rgb >> 16) & 0xFF;
        g = (rgb >> 8) & 0xFF;
        b = rgb & 0xFF;
    } else {
        r = color & 0xFF;
        g = (color >> 8) & 0xFF;
        b = (color >> 16) & 0xFF;
    }
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", r, g, b);
    return buf;
}

std::string MapStyleBlock(const TMapProfile& profile) {
    if (!profile.ClassAttribs())
        return {};
    return "  <style type=\"text/css\">\r\n"
           "  <!--\r\n"
           "    .mapsection {font-family: Tahoma;font-size: 12px;}\r\n"
           "    .mapitem {font-family: Tahoma;font-size: 10px;}\r\n"
           "  -->\r\n"
           "  </style>\r\n";
}

std::string MapBodyTag(const TMapProfile& profile) {
    return "<body bgcolor=\"" + ColorToHTML(profile.clrBackground()) + "\"text=\"" +
           ColorToHTML(profile.clrText()) + "\"link=\"" + ColorToHTML(profile.clrLink()) +
           "\"vlink=\"" + ColorToHTML(profile.clrVisited()) + "\"alink=\"" +
           ColorToHTML(profile.clrActive()) + "\">\r\n";
}

namespace {
std::string MapPageHead(const TMapProfile& profile) {
    std::string head = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\"><html>\r\n"
                       "<head>\r\n"
                       "  <meta charset=\"utf-8\">\r\n"
                       "  <title>Site Map</title>\r\n";
    head += MapStyleBlock(profile);
    head += "</head>\r\n";
    head += MapBodyTag(profile);
    return head;
}

std::string MapPageTail() {
    std::string tail = "\r\n";
    tail += "<div style=\"font:normal 11px arial,sans-serif;text-align:center; margin:1em auto;\">"
            "::: Made with Quorvane : <a href=\"";
    tail += kCreditAddress;
    tail += "\" title=\"HTML - FTP - Flash\" style=\"text-decoration: none\"> Web Design Software "
            "</a> :::</div>\r\n";
    tail += "</body>\r\n</html>";
    return tail;
}
} // namespace

std::string BuildMapPage(const TMapProfile& profile, const std::string& mapText) {
    std::string page = MapPageHead(profile);
    page += mapText;
    page += MapPageTail();
    return page;
}

void MakeMapPage(const TMapProfile& profile, std::string& map) {
    // In place: the map of a large site is not copied into a second buffer.
    map.insert(0, MapPageHead(profile));
    map += MapPageTail();
}

namespace {

struct MapItem {
    const TSiteTree::Node* Node;
    int Level;
};

// Some node below the folder at index i writes a line of the map.
bool WritesUnder(const std::vector<MapItem>& items, std::size_t i) {
    for (std::size_t j = i + 1; j < items.size() && items[j].Level > items[i].Level; ++j) {
        const int icon = items[j].Node->Icon;
        if (icon == iconFolder || icon == iconPage || icon == iconImage)
            return true;
    }
    return false;
}

} // namespace

namespace {

// The map text into sink, or (without one) returned whole.
std::string WriteMap(const TMapProfile& profile, const TSiteTree& tree, const MapSink* sink,
                     const MapProgress& progress) {
    const TMapOutputFormat format = profile.OutputFormat();
    const bool list = format == mfmtList, treeFormat = format == mfmtTree,
               paragraph = format == mfmtParagraph;
    const std::string levelClose = paragraph ? "</p>" : "</ul>";
    const std::string pagePrefix = paragraph ? "" : "<dt>&nbsp;&nbsp;";
    const std::string sectionClass = profile.ClassAttribs() ? kSectionClass : "";
    const std::string itemClass = profile.ClassAttribs() ? kItemClass : "";

    MapWriter map;
    map.Sink = sink;
    // The user's own page may be in any encoding: what goes into it is ASCII.
    map.References = profile.OutputType() == moutInsert;
    if (sink) {
        map.Text.reserve(MapWriter::kSinkPiece + 4096);
    } else {
        map.Text.reserve(tree.Count() * 160 + 4096);
        AdviseLargeBuffer(map.Text.data(), map.Text.capacity());
    }
    if (profile.OutputType() == moutClipboard || profile.OutputType() == moutInsert)
        map.Text = MapStyleBlock(profile);
    if (treeFormat) {
        map.Add(kHideStyle);
        map.Add(kScript);
    }

    std::vector<MapItem> items;
    items.reserve(tree.Count());
    AdviseLargeBuffer(items.data(), items.capacity() * sizeof(MapItem));
    // A page left out of the maps (it asks not to be indexed, or another
    // address is its canonical one) is not written; a folder left out keeps
    // its heading, without the link.
    tree.ForEachWithLevel([&](TSiteTree::Node& n, int level) {
        if (n.Icon != iconFolder && n.Data.LeftOut != TLeftOut::None)
            return;
        items.push_back({&n, level});
    });

    int previousLevel = 0, folders = 0;
    std::string href, text; // an item's escaped address and link text
    auto closeLevels = [&](int level) {
        map.Indent -= 2;
        for (int i = 0; i < previousLevel - level; ++i) {
            map.Add(levelClose);
            map.Indent -= 2;
        }
    };
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TSiteTree::Node& n = *items[i].Node;
        const TDataRec& d = n.Data;
        const int level = items[i].Level;
        if (progress)
            progress(int(i), d);
        if (n.Icon == iconFolder) {
            ++folders;
            std::string opening = paragraph ? "<p>" : "<ul>";
            if (treeFormat) {
                opening = kSectionTemplate;
                ReplaceAll(opening, "%2", "list" + std::to_string(folders));
                if (folders > 1)
                    opening = "<br>" + opening;
            }
            if (level < previousLevel) {
                if (paragraph)
                    map.Indent -= 2;
                else
                    closeLevels(level);
            }
            previousLevel = level;
            map.Indent = 2 * level;
            std::string linkOpen, linkClose;
            // A crawl's start page is the root: it is a page like any other,
            // and is linked whatever the option says of folders.
            const bool startPage = i == 0 && level == 0 && profile.SpiderType() == mstWebsite;
            if ((startPage || !profile.NoFolderLinks()) && !d.LinkURL.empty() &&
                d.LeftOut == TLeftOut::None) {
                linkOpen = "<a href=\"";
                AppendHtmlAttribute(linkOpen, d.LinkURL);
                linkOpen += "\">";
                linkClose = "</a>";
            }
            if (paragraph && i > 0) {
                map.Indent = 0;
                map.Add("</p>");
            }
            std::string icon = profile.AddImages() && !profile.NoFolderImages() ? kFolderIcon : "";
            std::string label = "<b" + sectionClass + ">" + linkOpen;
            AppendHtmlText(label, d.LinkText);
            label += linkClose + "</b>" + (paragraph ? "<br>" : "");
            if (treeFormat) {
                std::size_t at = opening.find("%1");
                if (at != std::string::npos)
                    opening.replace(at, 2, "&nbsp;" + icon + label);
                map.Add(opening);
            } else {
                map.Add(opening + icon + label);
            }
            // A list is closed only when a later line stands higher; a folder
            // with nothing written under it closes its own list here, or the
            // nodes after it would stand inside it.
            if (!paragraph && !WritesUnder(items, i))
                map.Add(levelClose);
        } else if (n.Icon == iconPage || n.Icon == iconImage) {
            std::string_view icon;
            if (profile.AddImages())
                icon = n.Icon == iconImage ? kImageIcon : kPageIcon;
            if (paragraph) {
                previousLevel = level;
                map.Indent = 2;
            } else {
                if (level < previousLevel)
                    closeLevels(level);
                previousLevel = level;
                map.Indent = 2 * level;
            }
            std::string_view suffix = "</dt>";
            if (paragraph) {
                bool folderNext = i + 1 < items.size() && items[i + 1].Node->Icon == iconFolder;
                suffix = folderNext ? "" : "<br>";
            }
            href.clear();
            AppendHtmlAttribute(href, d.LinkURL);
            text.clear();
            AppendHtmlText(text, d.LinkText);
            map.Add(
                {pagePrefix, icon, "<a href=\"", href, "\"", itemClass, ">", text, "</a>", suffix});
        }
    }
    map.Indent -= 2;
    if (list || treeFormat) {
        for (int i = 0; i < previousLevel; ++i) {
            map.Add(levelClose);
            map.Indent -= 2;
        }
    } else {
        map.Add("</p>");
    }
    if (sink) {
        map.Flush();
        return {};
    }
    if (map.References)
        return WithCharacterReferences(map.Text);
    return std::move(map.Text);
}

} // namespace

std::string BuildMapHTML(const TMapProfile& profile, const TSiteTree& tree,
                         const MapProgress& progress) {
    return WriteMap(profile, tree, nullptr, progress);
}

void WriteMapHTML(const TMapProfile& profile, const TSiteTree& tree, const MapSink& sink,
                  const MapProgress& progress) {
    WriteMap(profile, tree, &sink, progress);
}

void WriteMapPage(const TMapProfile& profile, const TSiteTree& tree, const MapSink& sink,
                  const MapProgress& progress) {
    sink(MapPageHead(profile));
    WriteMapHTML(profile, tree, sink, progress);
    sink(MapPageTail());
}

std::string WithCharacterReferences(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        // A UTF-8 sequence: its length from the lead byte, its bits from the
        // continuation bytes; a broken one stands as U+FFFD, one byte at a
        // time.
        const int length = lead >= 0xF0 && lead <= 0xF4  ? 4
                           : lead >= 0xE0                ? 3
                           : lead >= 0xC2 && lead < 0xE0 ? 2
                                                         : 0;
        char32_t code = length == 4 ? lead & 0x07 : length == 3 ? lead & 0x0F : lead & 0x1F;
        bool valid = length > 0 && i + length <= utf8.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF.
        if (valid && ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
                      (length == 4 && (code < 0x10000 || code > 0x10FFFF))))
            valid = false;
        if (!valid) {
            out += "&#65533;";
            ++i;
            continue;
        }
        out += "&#" + std::to_string(static_cast<unsigned long>(code)) + ";";
        i += static_cast<std::size_t>(length);
    }
    return out;
}

} // namespace tessaly
