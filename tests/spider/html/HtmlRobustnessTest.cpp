#include "HtmlTestPage.h"
#include "Uri.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tessaly::html::test {
namespace {

struct TTruncatedCase {
    std::string_view Body;
    std::vector<std::string> Links = {};
    std::vector<std::string> Titles = {};
};

// Sources cut off inside every kind of piece, under each kind of decoder. A
// piece left open ends at the end of the source: a link or title cut off
// holds everything up to there, and markup inside an open comment, script or
// value is not read as markup.
TEST(HtmlRobustness, TruncatedPiecesEndAtEndOfSource) {
    const TTruncatedCase cases[] = {{"<"},
                                    {"<!"},
                                    {"<!-"},
                                    {"<!--"},
                                    {"<!-- --"},
                                    {"<!-- <a href=y>"},
                                    {"<!DOCTYP"},
                                    {"<![CDATA["},
                                    {"<![CDATA[]]"},
                                    {"<?"},
                                    {"<?xml ?"},
                                    {"</"},
                                    {"</a"},
                                    {"<a"},
                                    {"<a href", {""}},
                                    {"<a href=", {""}},
                                    {"<a href='", {""}},
                                    {"<a href=\"x", {"x"}},
                                    {"<a href='y <a href=z>", {"y <a href=z>"}},
                                    {"<a href=x&", {"x&"}},
                                    {"<a href=x&#", {"x&#"}},
                                    {"<a href=x&#x1", {"x&#x1"}},
                                    {"<a href=&amp", {"&amp"}},
                                    {"<a /"},
                                    {"<script>"},
                                    {"<script>'"},
                                    {"<script>/*"},
                                    {"<script>//"},
                                    {"<script><"},
                                    {"<script>/* <a href=y>"},
                                    {"</script"},
                                    {"<style>\"\\"},
                                    {"<title>", {}, {""}},
                                    {"<title>&", {}, {"&"}},
                                    {"<title>  ", {}, {" "}},
                                    {"<title></title", {}, {"</title"}},
                                    {"\xC3"},
                                    {"\xF0\x9F\x98"}};
    // The ASCII-compatible character sets read the markup as written; in the
    // others these bytes are not markup at all.
    const std::string asciiPrefixes[] = {
        "", "<meta http-equiv=content-type content='charset=utf-8'>",
        "<meta http-equiv=content-type content='charset=gb18030'>"};
    const std::string otherPrefixes[] = {
        "<meta http-equiv=content-type content='charset=utf-16le'>",
        "<meta http-equiv=content-type content='charset=cp424'>"};
    THtmlTestPage page;
    for (const TTruncatedCase& c : cases) {
        for (const std::string& prefix : asciiPrefixes) {
            // Under ASan, a read past the end fails here.
            page.Parse(prefix + std::string(c.Body));
            EXPECT_EQ(page.Found, c.Links) << prefix << c.Body;
            EXPECT_EQ(page.Titles, c.Titles) << prefix << c.Body;
        }
        for (const std::string& prefix : otherPrefixes) {
            page.Parse(prefix + std::string(c.Body));
            EXPECT_TRUE(page.Found.empty()) << prefix << c.Body;
            EXPECT_TRUE(page.Titles.empty()) << prefix << c.Body;
        }
    }
}

std::string Repeat(std::string_view piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

std::u16string Repeat16(std::u16string_view piece, size_t times) {
    std::u16string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Inputs that would take quadratic time if a failed match rescanned what
// follows it. Each is parsed at two sizes: the parser's steps for the longer
// stay near twice those for the shorter, where a rescan makes them four times.
TEST(HtmlRobustness, PathologicalInputsParseInLinearTime) {
    using TInput = std::string (*)(size_t n);
    const TInput inputs[] = {
        [](size_t n) { return "<a" + Repeat("b", 5 * n) + "\""; },
        [](size_t n) { return Repeat("<a href=", n); },
        [](size_t n) { return "<a href='" + Repeat("&#1", n) + "'>"; },
        [](size_t n) { return "<a href='&" + Repeat("x", 5 * n) + "'>"; },
        [](size_t n) { return "<title>" + Repeat("</title  ", n); },
        [](size_t n) { return "<script>" + Repeat("</script ", n); },
        [](size_t n) { return "<script>" + Repeat("'\\", n); },
        [](size_t n) { return Repeat("<!-- -", n); },
        [](size_t n) { return Repeat("<![CDATA[ ]", n); },
        [](size_t n) {
            return "<meta http-equiv=content-type content='" + Repeat("charse", n) + "'>";
        },
    };
    const size_t n = 20000;
    THtmlTestPage page;
    for (size_t i = 0; i < std::size(inputs); ++i) {
        page.Parse(inputs[i](n));
        size_t single = page.Steps;
        page.Parse(inputs[i](2 * n));
        size_t twice = page.Steps;
        EXPECT_GE(single, n) << "input " << i;
        EXPECT_LT(twice, single * 5 / 2) << "input " << i << ": " << single << " then " << twice;
    }
}

// Dot segments that would take quadratic time if each removal moved the rest
// of the path or looked back further than one segment: the steps for a path
// twice as long stay near twice as many.
TEST(HtmlRobustness, DotSegmentsResolveInLinearTime) {
    using TPath = std::u16string (*)(size_t n);
    const TPath paths[] = {
        [](size_t n) { return u"/" + Repeat16(u"a/../", n) + Repeat16(u"../b/", n); },
        [](size_t n) { return u"/" + Repeat16(u"a/", n) + Repeat16(u"../", n) + u"c"; },
        [](size_t n) { return Repeat16(u"../", n) + Repeat16(u"x/../", n); },
        [](size_t n) { return u"/" + Repeat16(u"./", n) + Repeat16(u"y/./../", n); },
        [](size_t n) { return u"/" + std::u16string(n, u'z') + Repeat16(u"/q/..", n); },
    };
    const size_t n = 20000;
    std::u16string out;
    for (size_t i = 0; i < std::size(paths); ++i) {
        size_t single = RemoveDotSegments(paths[i](n), out);
        size_t twice = RemoveDotSegments(paths[i](2 * n), out);
        EXPECT_GE(single, n) << "path " << i;
        EXPECT_LT(twice, single * 5 / 2) << "path " << i << ": " << single << " then " << twice;
    }
    // And through the whole resolution, on a long link: each "../b/" takes
    // away the "b/" before it, and a "/../" at the very start stays.
    std::u16string resolved;
    EXPECT_TRUE(ResolveURI(u"http://h/", Repeat16(u"a/../", n) + Repeat16(u"../b/", n), resolved));
    EXPECT_EQ(resolved, u"http://h/../b/");
}

// Random markup-heavy bytes: the parse ends and every reported link resolves
// or fails cleanly.
TEST(HtmlRobustness, RandomBytesParseToTheEnd) {
    static constexpr std::string_view kPieces[] = {
        "<",         ">",          "/",
        "!",         "--",         "?",
        "'",         "\"",         "=",
        " ",         "&",          "#",
        ";",         "x",          "a",
        "href",      "<a href=",   "<title>",
        "</title>",  "<script>",   "</script>",
        "<style>",   "<!--",       "-->",
        "<![CDATA[", "]]>",        "<?xml",
        "?>",        "&amp;",      "&#65;",
        "\\",        "//",         "/*",
        "*/",        "\n",         "<meta http-equiv=content-type content='charset=",
        "utf-8'>",   "utf-16be'>", "windows-1251'>",
        "gb18030'>", "cp424'>",    "\xC3",
        "\x80",      "\xFF",       "\0",
        "../",       "./",         "http://",
        "_",         ":",          "@"};
    std::mt19937 random(20261210);
    THtmlTestPage page;
    std::u16string resolved;
    size_t resolvedCount = 0;
    size_t failedCount = 0;
    page.Links.OnLink = [&](THtmlLinksPlugin&, std::u16string& link, bool&, bool&) {
        TUri own;
        bool linkParses = own.Parse(link);
        if (!ResolveURI(u"http://u:p@h:80/a/b/c?q#f", link, resolved)) {
            ++failedCount;
            EXPECT_FALSE(linkParses) << Utf16ToUtf8(link);
            EXPECT_TRUE(resolved.empty()) << Utf16ToUtf8(link);
            return;
        }
        ++resolvedCount;
        // A link with a scheme stands as written; any other becomes an
        // address on the page's scheme that parses again.
        if (own.Scheme.Present) {
            EXPECT_EQ(resolved, link);
        } else {
            TUri again;
            EXPECT_TRUE(resolved.starts_with(u"http:")) << Utf16ToUtf8(resolved);
            EXPECT_TRUE(again.Parse(resolved)) << Utf16ToUtf8(resolved);
        }
    };
    for (int round = 0; round < 3000; ++round) {
        std::string html;
        size_t count = random() % 60;
        for (size_t i = 0; i < count; ++i)
            html += kPieces[random() % std::size(kPieces)];
        page.Parse(html);
    }
    // The pieces make links of both kinds.
    EXPECT_GT(resolvedCount, 100u);
    EXPECT_GT(failedCount, 0u);
}

} // namespace
} // namespace tessaly::html::test
