/*
 * Holds the profile's default output path, its file-name setter and the line helpers behind the
 * follow-query list. The text setter compares the joined forms of the old and new lists, so a
 * change in line endings alone does not mark the profile modified.
 */
#include "MapProfile.h"

#include "Folders.h"

namespace tessaly {

TMapProfile::TMapProfile() : m_OutputFileName(AddBackslash(DesktopFolder()) + "sitemap.html") {}

void TMapProfile::SetFileName(const std::string& v) {
    if (v != m_FileName) {
        m_FileName = v;
        Untitled = false;
    }
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0, i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(text.substr(start, i - start));
            // CR LF counts as one line end: "a\r\nb" gives "a" and "b".
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
        ++i;
    }
    // A final line end leaves start at the text's end, so no empty line is added.
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

std::string TMapProfile::FollowQueryPartsText() const {
    return JoinLines(m_FollowQueryParts);
}

void TMapProfile::SetFollowQueryPartsText(const std::string& text) {
    std::vector<std::string> items = SplitLines(text);
    // "a\nb" joins to "a\r\nb\r\n", as a stored list of "a" and "b" does, so Modified stays
    // unchanged.
    if (JoinLines(items) != FollowQueryPartsText())
        Modified = true;
    m_FollowQueryParts = std::move(items);
}

void TMapProfile::SetFollowQueryParts(std::vector<std::string> items) {
    m_FollowQueryParts = std::move(items);
}

} // namespace tessaly
