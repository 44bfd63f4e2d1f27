/*
 * Parses HTML in one forward pass: ParseAll jumps from '<' to '<', and ParseMarkup sorts each one
 * into a comment, declaration, end tag, start tag or text. A start tag that an enabled plug-in
 * wants is rebuilt in m_Tag with only its known-id attributes. The wanting plug-ins get that same
 * tag in turn, so a change one makes reaches those after it. Script and style content is stepped
 * over and title text is collected, so a '<' inside them is never taken for markup.
 */
#include "HtmlParser.h"

#include "HtmlEntities.h"
#include "UnicodeText.h"

#include <algorithm>

namespace tessaly::html {
namespace {
constexpr char32_t kEnd = TSourceReader::kEnd;
// Longer names than the longest known tag, attribute or reference name are
// read in full but keep only this many characters; they have no identity.
constexpr size_t kNameCapacity = 24;
} // namespace

// Each SetHtmlParser(nullptr) call detaches the last plug-in and shrinks m_Plugins, so no plug-in
// is left pointing at this parser.
THtmlParser::~THtmlParser() {
    while (!m_Plugins.empty())
        m_Plugins.back()->SetHtmlParser(nullptr);
}

// A second Attach of the same plug-in is ignored, so no plug-in is notified twice for one event.
void THtmlParser::Attach(THtmlParserPlugin* plugin) {
    if (std::find(m_Plugins.begin(), m_Plugins.end(), plugin) == m_Plugins.end())
        m_Plugins.push_back(plugin);
}

void THtmlParser::Detach(THtmlParserPlugin* plugin) {
    m_Plugins.erase(std::remove(m_Plugins.begin(), m_Plugins.end(), plugin), m_Plugins.end());
}

void THtmlParser::SetSource(std::string_view bytes) {
    m_Reader.SetSource(bytes);
}

void THtmlParser::ReleaseSource() {
    m_Reader.Release();
}

// Goes back to Latin-1 so that a character set switched in one document does not carry into the
// next.
void THtmlParser::Reset() {
    m_Reader.Seek(0);
    m_Reader.SetDecoder(nullptr);
    // By index: a plug-in may detach itself or another one while notified.
    for (size_t i = 0; i < m_Plugins.size(); ++i)
        m_Plugins[i]->DocumentStart();
}

bool THtmlParser::WantsTag(THtmlTagId id) const {
    for (const THtmlParserPlugin* p : m_Plugins) {
        if (p->Enabled && p->WantsTag(id))
            return true;
    }
    return false;
}

bool THtmlParser::WantsContent(THtmlContentKind kind) const {
    for (const THtmlParserPlugin* p : m_Plugins) {
        if (p->Enabled && p->WantsContent(kind))
            return true;
    }
    return false;
}

// The loop ends because ParseMarkup always consumes at least the '<'.
void THtmlParser::ParseAll() {
    while (!m_Reader.AtEnd()) {
        if (m_Reader.Peek() == '<')
            ParseMarkup();
        else
            m_Reader.SkipTo('<'); // text: nobody asks for it
    }
}

// '<!doctype' and '<?php' run to the next '>', '<?xml' runs to '?>', and '</p >' is skipped. '<
// p', '<3' or '<!x' reach the bottom, where only the '<' is consumed.
void THtmlParser::ParseMarkup() {
    size_t start = m_Reader.Pos();
    m_Reader.Advance(); // "<"
    char32_t c = m_Reader.Peek();
    if (c == '!') {
        m_Reader.Advance();
        if (m_Reader.Match("--")) {
            SkipToRunAndGreater('-');
            return;
        }
        if (m_Reader.Match("DOCTYPE", true)) {
            SkipPast('>');
            return;
        }
        if (m_Reader.Match("[CDATA[", true)) {
            SkipToRunAndGreater(']');
            return;
        }
    } else if (c == '?') {
        m_Reader.Advance();
        if (m_Reader.Match("xml", true))
            SkipXmlDeclaration();
        else
            SkipPast('>');
        return;
    } else if (c == '/') {
        m_Reader.Advance();
        if (IsAsciiLetter(m_Reader.Peek())) {
            char name[kNameCapacity];
            ReadName(name, sizeof name);
            c = m_Reader.Peek();
            if (c == kEnd || c == '>' || IsBlank(c)) {
                SkipPast('>'); // end tag
                return;
            }
        }
    } else if (IsAsciiLetter(c)) {
        ParseStartTag(start);
        return;
    }
    // Anything else: the "<" is text.
    m_Reader.Seek(start);
    m_Reader.Advance();
}

// Counts every name character but stores at most capacity: a 30-letter name returns 30 with 24
// stored, and callers then give it no id.
size_t THtmlParser::ReadName(char* buffer, size_t capacity) {
    size_t length = 0;
    for (char32_t c = m_Reader.Peek(); IsNameChar(c); c = m_Reader.Peek()) {
        if (length < capacity)
            buffer[length] = static_cast<char>(c);
        ++length;
        m_Reader.Advance();
    }
    return length;
}

// The name must be followed by the end, '>', a blank or '/>'; for '<a/b>' only the '<' is
// consumed. The look past '/' seeks back so ReadAttributes still sees '/>' and sets EmptyElement.
void THtmlParser::ParseStartTag(size_t start) {
    char name[kNameCapacity];
    size_t length = ReadName(name, sizeof name);
    char32_t c = m_Reader.Peek();
    bool isTag = c == kEnd || c == '>' || IsBlank(c);
    if (!isTag && c == '/') {
        size_t slash = m_Reader.Pos();
        m_Reader.Advance();
        isTag = m_Reader.Peek() == '>';
        m_Reader.Seek(slash);
    }
    if (!isTag) {
        m_Reader.Seek(start);
        m_Reader.Advance();
        return;
    }
    THtmlTagId id =
        length <= sizeof name ? FindTagId(std::string_view(name, length)) : THtmlTagId::Unknown;
    if (id != THtmlTagId::Unknown && WantsTag(id)) {
        // The attributes of the previous tag keep their capacity for the next.
        for (THtmlAttribute& a : m_Tag.Attributes)
            m_SpareAttributes.push_back(std::move(a));
        m_Tag.Clear();
        m_Tag.Name = AsciiToUtf16(std::string_view(name, length));
        m_Tag.Id = id;
        ReadAttributes(&m_Tag);
        // Plug-ins get StartTag in the order they were attached.
        for (size_t i = 0; i < m_Plugins.size(); ++i) {
            THtmlParserPlugin* p = m_Plugins[i];
            if (p->Enabled && p->WantsTag(id))
                p->StartTag(m_Tag);
        }
    } else {
        // The attributes are still read, just not kept, so a '>' inside a quoted value does not
        // end the tag.
        ReadAttributes(nullptr);
    }
    // Runs whether or not the tag was wanted; otherwise a '<' in script text would be parsed as
    // markup.
    switch (id) {
    case THtmlTagId::SCRIPT:
        ParseCode("script", true);
        break;
    case THtmlTagId::STYLE:
        ParseCode("style", false);
        break;
    case THtmlTagId::TITLE:
        ParseTitle();
        break;
    default:
        break;
    }
}

void THtmlParser::SkipBlanks() {
    while (IsBlank(m_Reader.Peek()))
        m_Reader.Advance();
}

// With tag nullptr, nothing is looked up or copied. Stray characters, quotes included, are stepped
// over one at a time.
void THtmlParser::ReadAttributes(THtmlStartTag* tag) {
    for (;;) {
        char32_t c = m_Reader.Peek();
        if (c == kEnd)
            return;
        if (c == '>') {
            m_Reader.Advance();
            return;
        }
        // A '/' that is not before '>' is dropped, so '<img / src=x>' still reads src.
        if (c == '/') {
            m_Reader.Advance();
            if (m_Reader.Peek() == '>') {
                m_Reader.Advance();
                if (tag)
                    tag->EmptyElement = true;
                return;
            }
            continue;
        }
        if (!IsAsciiLetter(c)) {
            m_Reader.Advance(); // blanks and stray characters between attributes
            continue;
        }
        char name[kNameCapacity];
        size_t length = ReadName(name, sizeof name);
        THtmlAttrId id = THtmlAttrId::Unknown;
        if (tag && length <= sizeof name)
            id = FindAttrId(std::string_view(name, length));
        // An attribute without '=' is kept with an empty value. A kept name always fits the
        // buffer, since a truncated one has no id.
        bool keep = id != THtmlAttrId::Unknown;
        m_Value.clear();
        SkipBlanks();
        if (m_Reader.Peek() == '=') {
            m_Reader.Advance();
            SkipBlanks();
            ReadValue(keep ? &m_Value : nullptr);
        }
        if (keep) {
            THtmlAttribute attribute;
            // A pooled attribute brings the capacity of its strings; Name is cleared and Value is
            // assigned over.
            if (!m_SpareAttributes.empty()) {
                attribute = std::move(m_SpareAttributes.back());
                m_SpareAttributes.pop_back();
            }
            attribute.Name.clear();
            for (size_t i = 0; i < length; ++i)
                attribute.Name.push_back(static_cast<unsigned char>(name[i]));
            attribute.Id = id;
            attribute.Value.assign(m_Value);
            tag->Attributes.push_back(std::move(attribute));
        }
    }
}

// Quoted values lose blanks at both ends but keep blanks produced by references, because keep
// marks the size after the last non-blank or reference: ' a&#65; ' gives 'aA'. An unclosed quote
// runs to the end. Unquoted values stop at a blank, '>' or the end.
void THtmlParser::ReadValue(std::u16string* value) {
    char32_t c = m_Reader.Peek();
    if (c == '"' || c == '\'') {
        char32_t quote = c;
        m_Reader.Advance();
        if (!value) {
            SkipPast(static_cast<char>(quote));
            return;
        }
        SkipBlanks();
        // Blanks written at the end are dropped; those from references stay.
        size_t keep = 0;
        for (c = m_Reader.Peek(); c != kEnd && c != quote; c = m_Reader.Peek()) {
            if (c == '&') {
                ReadReference(*value);
                keep = value->size();
                continue;
            }
            AppendCodePoint(*value, c);
            if (!IsBlank(c))
                keep = value->size();
            m_Reader.Advance();
        }
        m_Reader.Advance();
        value->resize(keep);
        return;
    }
    for (; c != kEnd && c != '>' && !IsBlank(c); c = m_Reader.Peek()) {
        if (value && c == '&') {
            ReadReference(*value);
            continue;
        }
        if (value)
            AppendCodePoint(*value, c);
        m_Reader.Advance();
    }
}

// Hex digits fold to lower case through '| 0x20', and the value is clamped at 0x10000 so that long
// digit runs cannot overflow. Only values up to 0xFFFF followed by ';' become one unit: '&#x41;'
// gives 'A', while '&#x1F600;' stays text. A name needs ';' directly after it and a nonzero
// FindNamedEntity result.
void THtmlParser::ReadReference(std::u16string& out) {
    size_t start = m_Reader.Pos();
    m_Reader.Advance(); // "&"
    char32_t c = m_Reader.Peek();
    if (c == '#') {
        m_Reader.Advance();
        bool hex = false;
        if (m_Reader.Peek() == 'x' || m_Reader.Peek() == 'X') {
            hex = true;
            m_Reader.Advance();
        }
        char32_t value = 0;
        size_t digits = 0;
        for (c = m_Reader.Peek(); hex ? IsHexDigit(c) : IsAsciiDigit(c); c = m_Reader.Peek()) {
            char32_t digit = IsAsciiDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
            value = std::min<char32_t>(value * (hex ? 16 : 10) + digit, 0x10000);
            ++digits;
            m_Reader.Advance();
        }
        if (digits > 0 && c == ';' && value <= 0xFFFF) {
            m_Reader.Advance();
            out.push_back(static_cast<char16_t>(value));
            return;
        }
    } else if (IsAsciiLetter(c)) {
        char name[kNameCapacity];
        size_t length = ReadName(name, sizeof name);
        if (length <= sizeof name && m_Reader.Peek() == ';') {
            if (char16_t ch = FindNamedEntity(std::string_view(name, length))) {
                m_Reader.Advance();
                out.push_back(ch);
                return;
            }
        }
    }
    // Not a reference: the "&" stays, and what follows is read as it comes.
    m_Reader.Seek(start);
    m_Reader.Advance();
    out.push_back(u'&');
}

void THtmlParser::SkipPast(char c) {
    m_Reader.SkipTo(c);
    m_Reader.Advance();
}

// Comments end at two or more "-" and ">", CDATA sections likewise with "]".
void THtmlParser::SkipToRunAndGreater(char c) {
    // A '>' ends the piece only after a run of at least two c: '-->' and '--->' end a comment,
    // while '- ->' and '--x' search on from where the run stopped.
    while (m_Reader.SkipTo(c)) {
        m_Reader.Advance();
        if (m_Reader.Peek() != static_cast<unsigned char>(c))
            continue;
        while (m_Reader.Peek() == static_cast<unsigned char>(c))
            m_Reader.Advance();
        if (m_Reader.Peek() == '>') {
            m_Reader.Advance();
            return;
        }
    }
}

// A '>' alone does not end a declaration; only '?>' does.
void THtmlParser::SkipXmlDeclaration() {
    while (m_Reader.SkipTo('?')) {
        m_Reader.Advance();
        if (m_Reader.Peek() == '>') {
            m_Reader.Advance();
            return;
        }
    }
}

// At "<": moves past "</name", optional blanks and ">" when they follow.
bool THtmlParser::MatchEndTag(std::string_view name) {
    // Blanks and then '>' must follow the name, so '</scripts>' does not end a script. On failure
    // the reader is back at '<'.
    size_t start = m_Reader.Pos();
    m_Reader.Advance();
    if (m_Reader.Match("/") && m_Reader.Match(name, true)) {
        SkipBlanks();
        if (m_Reader.Peek() == '>') {
            m_Reader.Advance();
            return true;
        }
    }
    m_Reader.Seek(start);
    return false;
}

// Called at the opening quote. A backslash takes the next character into the string, even at a
// line end.
void THtmlParser::SkipQuoted(char32_t quote) {
    m_Reader.Advance();
    for (char32_t c = m_Reader.Peek(); c != kEnd; c = m_Reader.Peek()) {
        if (c == quote) {
            m_Reader.Advance();
            return;
        }
        // Script and style strings cannot run over a line end; stopping there
        // keeps one stray quote from hiding the rest of the page.
        if (c == '\n' || c == '\r')
            return;
        m_Reader.Advance();
        if (c == '\\' && m_Reader.Peek() != kEnd)
            m_Reader.Advance();
    }
}

// Script and style content: runs to its end tag, stepping over strings and
// comments so that an end tag inside them does not end the content.
void THtmlParser::ParseCode(std::string_view endName, bool lineComments) {
    for (char32_t c = m_Reader.Peek(); c != kEnd; c = m_Reader.Peek()) {
        switch (c) {
        case '<':
            if (MatchEndTag(endName))
                return;
            if (!m_Reader.Match("<!--"))
                m_Reader.Advance();
            break;
        case '"':
        case '\'':
            SkipQuoted(c);
            break;
        case '/':
            m_Reader.Advance();
            if (m_Reader.Peek() == '*') {
                m_Reader.Advance();
                while (m_Reader.SkipTo('*')) {
                    m_Reader.Advance();
                    if (m_Reader.Peek() == '/') {
                        m_Reader.Advance();
                        break;
                    }
                }
            } else if (lineComments && m_Reader.Peek() == '/') {
                // A line comment ends at the line end, and the end tag still
                // ends the script: "//--></script>" closes many older pages'
                // scripts.
                for (c = m_Reader.Peek(); c != kEnd && c != '\n' && c != '\r';
                     c = m_Reader.Peek()) {
                    if (c == '<' && MatchEndTag(endName))
                        return;
                    m_Reader.Advance();
                }
            }
            break;
        default:
            m_Reader.Advance();
        }
    }
}

// Blanks fold to one space without trimming, so '  A  B </title>' gives ' A B '. A '<' that is not
// the end tag stays as text, and with no end tag the title runs to the end. Even empty text is
// delivered.
void THtmlParser::ParseTitle() {
    if (!WantsContent(THtmlContentKind::Title)) {
        while (m_Reader.SkipTo('<') && !MatchEndTag("title"))
            m_Reader.Advance();
        return;
    }
    std::u16string text;
    bool inBlanks = false;
    for (char32_t c = m_Reader.Peek(); c != kEnd; c = m_Reader.Peek()) {
        if (c == '<' && MatchEndTag("title"))
            break;
        if (IsBlank(c)) {
            if (!inBlanks)
                text.push_back(u' ');
            inBlanks = true;
            m_Reader.Advance();
            continue;
        }
        inBlanks = false;
        if (c == '&') {
            ReadReference(text);
            continue;
        }
        AppendCodePoint(text, c);
        m_Reader.Advance();
    }
    for (size_t i = 0; i < m_Plugins.size(); ++i) {
        THtmlParserPlugin* p = m_Plugins[i];
        if (p->Enabled && p->WantsContent(THtmlContentKind::Title))
            p->Content(THtmlContentKind::Title, text);
    }
}

} // namespace tessaly::html
