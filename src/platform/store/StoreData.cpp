/*
 * Holds a tree of keys, each with an ordered list of named values, in one ordered map from the
 * case-folded path to the key's spelled path and its values. Paths are names separated by
 * backslashes, and every lookup folds the path, so names match whatever their case while ToText
 * writes back the spelling each key was created with. Because each part is folded alone and the
 * map is sorted, a key's descendants form one contiguous run starting at its folded path plus a
 * backslash; SubKeys and DeleteTree walk that run from lower_bound. FromText parses the text that
 * ToText writes into a fresh store and takes it only when every line is understood.
 */
#include "StoreData.h"

#include "StoreText.h"

#include <QString>
#include <QStringDecoder>
#include <algorithm>

namespace tessaly {

namespace {

std::vector<std::string_view> SplitPath(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t sep = path.find('\\', start);
        parts.push_back(path.substr(start, sep == std::string_view::npos ? sep : sep - start));
        if (sep == std::string_view::npos)
            return parts;
        start = sep + 1;
    }
}

// Each name is folded by itself, so a parent's folded path is always the
// start of its children's.
std::string FoldPath(std::string_view path) {
    std::string out;
    bool first = true;
    for (std::string_view part : SplitPath(path)) {
        if (!first)
            out += '\\';
        out += FoldCase(part);
        first = false;
    }
    return out;
}

bool SameName(std::string_view a, std::string_view b) {
    return FoldCase(a) == FoldCase(b);
}

} // namespace

std::string FoldCase(std::string_view text) {
    bool ascii = std::all_of(text.begin(), text.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) {
        QStringDecoder decode(QStringDecoder::Utf8);
        QString wide = decode(QByteArrayView(text.data(), qsizetype(text.size())));
        // Only valid UTF-8 is folded as Unicode; other bytes are compared as
        // they are, so two different broken names never become one.
        if (!decode.hasError())
            return wide.toCaseFolded().toStdString();
    }
    // ASCII text and invalid UTF-8 both end here: only A-Z are lowered, and other bytes stay as
    // they are.
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return out;
}

// Rejects an empty path and any empty part left by a leading, trailing or doubled backslash.
bool StoreData::ValidPath(std::string_view path) {
    for (std::string_view part : SplitPath(path)) {
        if (part.empty())
            return false;
    }
    return true;
}

bool StoreData::HasKey(std::string_view path) const {
    return ValidPath(path) && m_Keys.count(FoldPath(path)) > 0;
}

std::vector<std::string> StoreData::SubKeys(std::string_view path) const {
    std::vector<std::string> names;
    if (!ValidPath(path))
        return names;
    std::string prefix = FoldPath(path) + "\\";
    // Walks only the run of descendants. For example, with keys a, a\b, a\b\c and a\d,
    // SubKeys("A") meets a\b, skips a\b\c as a grandchild, meets a\d, and returns b and d.
    for (auto it = m_Keys.lower_bound(prefix); it != m_Keys.end(); ++it) {
        const std::string& folded = it->first;
        if (folded.compare(0, prefix.size(), prefix) != 0)
            break;
        if (folded.find('\\', prefix.size()) != std::string::npos)
            continue;
        const std::string& spelled = it->second.Path;
        names.push_back(spelled.substr(spelled.rfind('\\') + 1));
    }
    return names;
}

std::optional<std::string> StoreData::Value(std::string_view path, std::string_view name) const {
    if (!ValidPath(path))
        return std::nullopt;
    auto it = m_Keys.find(FoldPath(path));
    if (it == m_Keys.end())
        return std::nullopt;
    for (const auto& [n, data] : it->second.Values) {
        if (SameName(n, name))
            return data;
    }
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> StoreData::Values(std::string_view path) const {
    if (!ValidPath(path))
        return {};
    auto it = m_Keys.find(FoldPath(path));
    return it == m_Keys.end() ? std::vector<std::pair<std::string, std::string>>{}
                              : it->second.Values;
}

bool StoreData::CreateKey(std::string_view path) {
    if (!ValidPath(path))
        return false;
    // Creates every missing ancestor first, each with the spelling it has in path, while existing
    // keys keep the spelling they were made with. For A\b\C the loop visits A, then A\b, then
    // A\b\C; searching from end + 1 is sound because a valid path never starts with a backslash.
    size_t end = 0;
    while (end != std::string_view::npos) {
        end = path.find('\\', end + 1);
        std::string_view part = path.substr(0, end);
        std::string folded = FoldPath(part);
        if (!m_Keys.count(folded))
            m_Keys[folded].Path = std::string(part);
    }
    return true;
}

// An existing value keeps its first spelling of name and its place, and only its data changes; a
// new value goes at the end.
bool StoreData::SetValue(std::string_view path, std::string_view name, std::string_view data) {
    if (!CreateKey(path))
        return false;
    Key& key = m_Keys[FoldPath(path)];
    for (auto& [n, d] : key.Values) {
        if (SameName(n, name)) {
            d = data;
            return true;
        }
    }
    key.Values.emplace_back(name, data);
    return true;
}

// Returns true for any valid path, whether or not the key or the value existed.
bool StoreData::DeleteValue(std::string_view path, std::string_view name) {
    if (!ValidPath(path))
        return false;
    auto it = m_Keys.find(FoldPath(path));
    if (it != m_Keys.end())
        std::erase_if(it->second.Values, [&](const auto& v) { return SameName(v.first, name); });
    return true;
}

bool StoreData::DeleteTree(std::string_view path) {
    if (!ValidPath(path))
        return false;
    std::string folded = FoldPath(path);
    std::string prefix = folded + "\\";
    // The key itself is erased apart from the run, since its folded path lacks the trailing
    // backslash.
    m_Keys.erase(folded);
    // erase returns the next iterator, so the loop stays valid while it removes the run.
    for (auto it = m_Keys.lower_bound(prefix);
         it != m_Keys.end() && it->first.compare(0, prefix.size(), prefix) == 0;)
        it = m_Keys.erase(it);
    return true;
}

std::string StoreData::ToText() const {
    std::string out(kStoreHeader);
    out += "\n";
    // Map order puts each parent before its children.
    for (const auto& [folded, key] : m_Keys) {
        out += "\n[";
        bool first = true;
        for (std::string_view part : SplitPath(key.Path)) {
            if (!first)
                out += '\\';
            out += EscapeStoreKeyName(part);
            first = false;
        }
        out += "]\n";
        for (const auto& [name, data] : key.Values) {
            out += EscapeStoreValue(name);
            out += '=';
            out += EscapeStoreValue(data);
            out += '\n';
        }
    }
    return out;
}

bool StoreData::FromText(std::string_view text, std::string& error) {
    StoreData read;
    // Parsing goes into read, so *this stays as it was when any line fails.
    if (text.empty()) {
        // An empty file holds no keys.
        *this = std::move(read);
        return true;
    }
    std::string current;
    bool haveKey = false;
    size_t lineNo = 0;
    auto fail = [&](const char* why) {
        error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        std::string_view line = text.substr(pos, end == std::string_view::npos ? end : end - pos);
        pos = end == std::string_view::npos ? text.size() : end + 1;
        ++lineNo;
        // Dropping a trailing carriage return lets CRLF text read the same.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (lineNo == 1) {
            if (line != kStoreHeader)
                return fail("not a Tessaly user store");
            continue;
        }
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            // The size < 3 test rejects "[]", whose path would be empty.
            if (line.back() != ']' || line.size() < 3)
                return fail("broken key line");
            std::string path;
            for (std::string_view part : SplitPath(line.substr(1, line.size() - 2))) {
                std::string name;
                // A name that unescapes to contain a backslash would become two levels when looked
                // up, so it is refused.
                if (part.empty() || !UnescapeStoreKeyName(part, name) ||
                    name.find('\\') != std::string::npos)
                    return fail("broken key name");
                if (!path.empty())
                    path += '\\';
                path += name;
            }
            current = path;
            haveKey = true;
            // Creates the key even when no values follow, so empty keys survive a round trip.
            read.CreateKey(current);
            continue;
        }
        if (line.front() == '"') {
            if (!haveKey)
                return fail("value outside a key");
            size_t at = 0;
            std::string name, data;
            if (!ReadStoreQuoted(line, at, name) || at >= line.size() || line[at] != '=')
                return fail("broken value name");
            ++at;
            if (!ReadStoreQuoted(line, at, data) || at != line.size())
                return fail("broken value");
            // A repeated name within a key overwrites the earlier data.
            read.SetValue(current, name, data);
            continue;
        }
        return fail("unexpected text");
    }
    *this = std::move(read);
    return true;
}

// Stores are equal only when folded paths, spellings and values all match in the same order; the
// same values in another order compare unequal.
bool StoreData::operator==(const StoreData& other) const {
    if (m_Keys.size() != other.m_Keys.size())
        return false;
    for (auto a = m_Keys.begin(), b = other.m_Keys.begin(); a != m_Keys.end(); ++a, ++b) {
        if (a->first != b->first || a->second.Path != b->second.Path ||
            a->second.Values != b->second.Values)
            return false;
    }
    return true;
}

} // namespace tessaly
