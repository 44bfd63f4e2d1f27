/*
 * Byte-oriented string routines: 1-based search and copy helpers whose out-of-range cases give 0
 * or an empty string, extraction between markers, escaping of addresses for XML, matching of a
 * file name's extension against a "*.ext;" mask list, and conversion to UTF-8. Letter case is only
 * ever folded for ASCII, so UTF-8 bytes pass through untouched and a lowered copy keeps the length
 * and offsets of its source. The escape table is built once, on first use. The decoders share one
 * UTF-8 encoder and one table for windows-1252's bytes 0x80 to 0x9F.
 */
#include "TextRoutines.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace tessaly {

// Only A to Z change; bytes of 0x80 and above are kept, so UTF-8 text and its offsets survive.
std::string AsciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// Matches do not overlap: the next search starts after the whole match, so "aaaa" holds "aa"
// twice. An empty pattern counts 0.
int CountOccurrences(const std::string& text, const std::string& pattern) {
    if (pattern.empty())
        return 0;
    int n = 0;
    for (std::size_t at = text.find(pattern); at != std::string::npos;
         at = text.find(pattern, at + pattern.size()))
        ++n;
    return n;
}

// start is 1-based and raised to 1 when lower; a start past the end plus one gives 0, as does an
// empty pattern.
int PosFrom(const std::string& text, const std::string& pattern, int start) {
    if (start < 1)
        start = 1;
    if (std::size_t(start) > text.size() + 1)
        return 0;
    std::size_t at = text.find(pattern, std::size_t(start - 1));
    // Counted from the start position, as a search in the remaining text would.
    return at == std::string::npos || pattern.empty() ? 0 : int(at) - (start - 1) + 1;
}

// from is 1-based. A range that runs past the end gives an empty text rather than a shorter one:
// "hello" from 2 with count 3 is "ell", while from 2 with count 5 needs 6 bytes and gives "". A
// count of 0 also gives "".
std::string SafeCopy(const std::string& text, int from, int count) {
    long long len = static_cast<long long>(text.size());
    if (from > len)
        from = 1;
    if (from <= 0 || count < 0 || len < static_cast<long long>(from) + count - 1)
        return {};
    return text.substr(std::size_t(from - 1), std::size_t(count));
}

std::string TextBetween(const std::string& text, const std::string& startMarker,
                        const std::string& endMarker, bool ignoreCase) {
    // Both markers are searched in the whole text; the result comes from the
    // text in its own letter case.
    std::size_t s, e;
    // AsciiLower keeps every length, so offsets found in the lowered copy are offsets in text.
    if (ignoreCase) {
        std::string lowered = AsciiLower(text);
        s = lowered.find(AsciiLower(startMarker));
        e = lowered.find(AsciiLower(endMarker));
    } else {
        s = text.find(startMarker);
        e = text.find(endMarker);
    }
    // Each marker's first occurrence is taken, so an end marker that first appears before the
    // start marker ends gives an empty result.
    if (s == std::string::npos || e == std::string::npos)
        return {};
    std::size_t b = s + startMarker.size();
    if (e < b)
        return {};
    // For "<a>x</a>" with "<a>" and "</a>": s is 0, b is 3 and e is 4, so the copy is 1-based
    // position 4, one byte: "x".
    return SafeCopy(text, int(b) + 1, int(e - b));
}

// Cut to maxLength bytes, then again at the first NUL, so the result never holds a NUL byte.
std::string CopyMax(const std::string& text, std::size_t maxLength) {
    std::string r = text.substr(0, maxLength);
    std::size_t nul = r.find('\0');
    if (nul != std::string::npos)
        r.resize(nul);
    return r;
}

namespace {
// What EncodeURLForXML makes of each byte: kept, or a "%XX" escape, with
// the XML escapes of the kept signs applied in the same pass (the escapes of
// the second step never meet a "%" of the first, so one pass gives the same
// text). A blank is "%20": in a path "+" is a plus sign, another file.
struct UrlByteTable {
    // Each byte's output, pointing into Storage; Size is its length, so no strlen is needed when
    // appending.
    const char* Text[256];
    unsigned char Size[256];
    bool Same[256]; // the byte stands for itself
    char Storage[256][8];
    UrlByteTable() {
        // "%" is kept, so an escape already in the address passes through unchanged.
        static const std::string kept = "$-_@.&+!*\"'(),;/#?:<>~=%";
        static const char hex[] = "0123456789ABCDEF";
        for (int c = 0; c < 256; ++c) {
            char* s = Storage[c];
            bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
            if (c == '&')
                std::snprintf(s, 8, "&amp;");
            else if (c == '\'')
                std::snprintf(s, 8, "&apos;");
            else if (c == '"')
                std::snprintf(s, 8, "&quot;");
            else if (c == '>')
                std::snprintf(s, 8, "&gt;");
            else if (c == '<')
                std::snprintf(s, 8, "&lt;");
            else if (alnum || (c < 0x80 && c != 0 && kept.find(char(c)) != std::string::npos))
                std::snprintf(s, 8, "%c", c);
            else
                std::snprintf(s, 8, "%%%c%c", hex[c >> 4], hex[c & 15]);
            Text[c] = s;
            Size[c] = static_cast<unsigned char>(std::strlen(s));
            // Only these bytes are copied in runs by AppendURLForXML; every other byte, "[" and
            // "]" included, goes through its table entry.
            Same[c] = Size[c] == 1 && s[0] == char(c);
        }
    }
};
} // namespace

void AppendURLForXML(std::string& out, std::string_view address) {
    static const UrlByteTable table;
    std::size_t i = 0, n = address.size();
    // "[" and "]" stand for themselves around an IPv6 host, in the authority
    // of "scheme://authority/..."; anywhere else they are escaped.
    std::size_t authorityEnd = 0;
    // There is an authority only when nothing among "/", "?" and "#" comes before the "://"; it
    // then ends at the first of them after it, or at the end. Without a "://", authorityEnd stays
    // 0 and every "[" and "]" is escaped.
    if (const std::size_t scheme = address.find("://");
        scheme != std::string_view::npos && address.find_first_of("/?#") > scheme)
        authorityEnd = std::min(address.find_first_of("/?#", scheme + 3), n);
    // Runs of bytes that stand for themselves are copied in one go.
    while (i < n) {
        std::size_t run = i;
        // Gathers the longest run of bytes that stand for themselves, appended in one call.
        while (run < n && table.Same[static_cast<unsigned char>(address[run])])
            ++run;
        out.append(address.data() + i, run - i);
        if (run == n)
            break;
        auto c = static_cast<unsigned char>(address[run]);
        if ((c == '[' || c == ']') && run < authorityEnd)
            out.push_back(static_cast<char>(c));
        else
            out.append(table.Text[c], table.Size[c]);
        i = run + 1;
    }
}

std::string EncodeURLForXML(const std::string& address) {
    std::string out;
    // A little room beyond the address for escapes, which only ever lengthen it.
    out.reserve(address.size() + 16);
    AppendURLForXML(out, address);
    return out;
}

bool HasInvalidFileNameChars(const std::string& name) {
    // The signs Windows does not allow in a file name; a name with a path separator counts as
    // invalid.
    return name.find_first_of("\\/:*?\"<>|") != std::string::npos;
}

bool MatchesFileTypes(std::string_view fileName, std::string_view maskList) {
    // The extension is looked for only after the last "/", "\" or ":", so a dot in a folder name
    // does not count.
    std::size_t sep = fileName.find_last_of("/\\:");
    std::size_t nameStart = sep == std::string_view::npos ? 0 : sep + 1;
    std::size_t dot = fileName.rfind('.');
    // The extension keeps its dot ("page.HTML" gives ".HTML"); without one it is empty and the
    // needle is just "*;".
    std::string_view ext = dot == std::string_view::npos || dot < nameStart ? std::string_view()
                                                                            : fileName.substr(dot);
    // "*" + extension + ";" searched for in the list, both without regard to
    // ASCII letter case; no copies of the list or the name are made. The
    // list is long and asked once for every link of a crawl: the search
    // jumps from one "*" to the next.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    const std::size_t needleSize = ext.size() + 2;
    // A list shorter than the needle cannot hold it; this also keeps the reads below inside the
    // list.
    if (maskList.size() < needleSize)
        return false;
    auto needleAt = [&](std::size_t i) {
        // The needle "*" + extension + ";" is read position by position from ext, so it is never
        // built; every entry in the list, the last one included, has to end in ";".
        return i == 0 ? '*' : i == needleSize - 1 ? ';' : lower(ext[i - 1]);
    };
    const char second = needleAt(1);
    for (std::size_t at = maskList.find('*');
         at != std::string_view::npos && at + needleSize <= maskList.size();
         at = maskList.find('*', at + 1)) {
        // The byte after "*" is tested first, so most entries are ruled out at once; at + 1 stays
        // inside the list because needleSize is at least 2.
        if (lower(maskList[at + 1]) != second)
            continue;
        std::size_t i = 2;
        while (i < needleSize && lower(maskList[at + i]) == needleAt(i))
            ++i;
        if (i == needleSize)
            return true;
    }
    return false;
}

namespace {

// Standard UTF-8: one byte below U+0080, two below U+0800, three below U+10000, four above.
// Surrogates are not checked here; DecodeCharacterReferences has already turned them into U+FFFD.
void AppendCodePoint(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The characters of windows-1252's bytes 0x80 to 0x9F; 0xFFFD where it
// defines none.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// The names of U+00A0 to U+00FF, in order.
constexpr const char* kLatin1Names[96] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",
    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn",
    "sup2",   "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",
    "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde",
    "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave",
    "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde",
    "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",
    "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",
    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

struct TNamedReference {
    const char* Name;
    char32_t Code;
};
// Named references outside U+00A0 to U+00FF, as name and code point.
constexpr TNamedReference kOtherNames[] = {
    {"amp", '&'},       {"lt", '<'},        {"gt", '>'},        {"quot", '"'},
    {"apos", '\''},     {"ndash", 0x2013},  {"mdash", 0x2014},  {"lsquo", 0x2018},
    {"rsquo", 0x2019},  {"sbquo", 0x201A},  {"ldquo", 0x201C},  {"rdquo", 0x201D},
    {"bdquo", 0x201E},  {"dagger", 0x2020}, {"Dagger", 0x2021}, {"bull", 0x2022},
    {"hellip", 0x2026}, {"permil", 0x2030}, {"lsaquo", 0x2039}, {"rsaquo", 0x203A},
    {"euro", 0x20AC},   {"trade", 0x2122},  {"OElig", 0x0152},  {"oelig", 0x0153},
    {"Scaron", 0x0160}, {"scaron", 0x0161}, {"Yuml", 0x0178},   {"fnof", 0x0192},
    {"circ", 0x02C6},   {"tilde", 0x02DC},  {"ensp", 0x2002},   {"emsp", 0x2003},
    {"thinsp", 0x2009}, {"zwnj", 0x200C},   {"zwj", 0x200D},    {"lrm", 0x200E},
    {"rlm", 0x200F},    {"prime", 0x2032},  {"Prime", 0x2033},  {"larr", 0x2190},
    {"rarr", 0x2192},   {"uarr", 0x2191},   {"darr", 0x2193},   {"harr", 0x2194},
    {"infin", 0x221E},  {"ne", 0x2260},     {"le", 0x2264},     {"ge", 0x2265},
    {"minus", 0x2212},  {"hearts", 0x2665}, {"alpha", 0x03B1},  {"beta", 0x03B2},
    {"gamma", 0x03B3},  {"delta", 0x03B4},  {"pi", 0x03C0},     {"mu", 0x03BC},
    {"Omega", 0x03A9},  {"omega", 0x03C9},  {"sigma", 0x03C3},  {"lambda", 0x03BB},
};

// A linear search, letter case counting ("Auml" and "auml" differ); 0 means the name is not known,
// and callers keep such text as it is.
char32_t NamedReference(std::string_view name) {
    for (int i = 0; i < 96; ++i)
        if (name == kLatin1Names[i])
            return static_cast<char32_t>(0xA0 + i);
    for (const TNamedReference& known : kOtherNames)
        if (name == known.Name)
            return known.Code;
    return 0;
}

} // namespace

bool IsValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // Lead bytes 0x80 to 0xC1 and 0xF5 to 0xFF begin no sequence: stray continuation bytes,
        // overlong two-byte forms and code points past U+10FFFF.
        const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                                   : lead >= 0xE0 && lead <= 0xEF ? 3
                                   : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                                  : 0;
        // A sequence cut off by the end of the text makes the whole text invalid.
        if (length == 0 || i + length > bytes.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80)
                return false;
        // Only read once every continuation byte has been checked, so it lies inside the text.
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        // Overlong three- and four-byte forms, surrogates, past U+10FFFF.
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
            (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
            return false;
        i += length;
    }
    return true;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    // Room for some two- and three-byte characters; the loop grows the string if more are needed.
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char b : bytes) {
        const auto byte = static_cast<unsigned char>(b);
        // 0xA0 to 0xFF and all ASCII bytes map to the same code point; 0x80 to 0x9F come from the
        // table, where undefined bytes become U+FFFD.
        if (byte >= 0x80 && byte < 0xA0)
            AppendCodePoint(out, kWindows1252High[byte - 0x80]);
        else
            AppendCodePoint(out, byte);
    }
    return out;
}

std::string UndeclaredToUtf8(std::string_view bytes) {
    // All or nothing: one byte that is not valid UTF-8 makes the whole text be read as
    // windows-1252, its valid multi-byte sequences included.
    return IsValidUtf8(bytes) ? std::string(bytes) : Windows1252ToUtf8(bytes);
}

std::string DecodeCharacterReferences(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t semicolon =
            text[i] == '&' ? text.find(';', i + 1) : std::string_view::npos;
        // References are short: "&" far from a ";" is a lone "&".
        if (semicolon == std::string_view::npos || semicolon - i > 33) {
            out += text[i++];
            continue;
        }
        // After a decoded reference the scan resumes past its ";", so the output is not scanned
        // again: "&amp;lt;" gives "&lt;".
        const std::string_view body = text.substr(i + 1, semicolon - i - 1);
        char32_t code = 0;
        // A lone "#" has no digits to read and falls through to the name lookup, which does not
        // know it, so the "&" stays.
        if (body.size() >= 2 && body[0] == '#') {
            const bool hex = body[1] == 'x' || body[1] == 'X';
            const std::string_view digits = body.substr(hex ? 2 : 1);
            bool ok = !digits.empty();
            unsigned long value = 0;
            for (char d : digits) {
                const int v = d >= '0' && d <= '9' ? d - '0'
                              : hex && (d | 0x20) >= 'a' && (d | 0x20) <= 'f'
                                  ? (d | 0x20) - 'a' + 10
                                  : -1;
                if (v < 0) {
                    ok = false;
                    break;
                }
                // Capped at 0x110000 so that a long digit string cannot overflow; the cap is past
                // U+10FFFF, so it still ends as U+FFFD.
                value = std::min<unsigned long>(value * (hex ? 16 : 10) + v, 0x110000);
            }
            if (ok) {
                // As browsers read them: nothing, a surrogate or past the
                // last code point is U+FFFD, and 0x80 to 0x9F windows-1252's.
                if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
                    value = 0xFFFD;
                else if (value >= 0x80 && value < 0xA0)
                    value = kWindows1252High[value - 0x80];
                code = static_cast<char32_t>(value);
            }
        } else {
            code = NamedReference(body);
        }
        // Anything not decoded (an unknown name, a bad digit, no digits) keeps its "&" as plain
        // text, and the scan goes on from the next byte, so a reference later in the body can
        // still be read.
        if (code == 0) {
            out += text[i++];
            continue;
        }
        AppendCodePoint(out, code);
        i = semicolon + 1;
    }
    return out;
}

std::string WithThousands(long long count) {
    std::string digits = std::to_string(count);
    // A leading minus sign is kept out of the grouping.
    const std::size_t first = digits.front() == '-' ? 1 : 0;
    // Commas are put in from the right, three digits apart: "-1234567" gets one before offset 5,
    // then one before offset 2, giving "-1,234,567".
    for (std::size_t at = digits.size(); at > first + 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

} // namespace tessaly
