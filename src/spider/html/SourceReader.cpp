/*
 * Implements the slow paths of TSourceReader. Bytes that the header cannot map through a byte
 * table or as plain ASCII go to the decoder's DecodeOne with the iconv handle. The result is
 * cached by byte position, so a Peek followed by Advance decodes only once. SetSource and
 * SetDecoder drop that cache, since the same position then names a different character.
 */
#include "SourceReader.h"

#include "UnicodeText.h"

#include <cstring>

namespace tessaly::html {
namespace {
// iconv_open reports failure as (iconv_t)-1, so that value also marks that no handle is open.
const iconv_t kNoHandle = reinterpret_cast<iconv_t>(-1);
}

TSourceReader::TSourceReader() : m_Handle(kNoHandle) {
    SetDecoder(nullptr);
}

TSourceReader::~TSourceReader() {
    CloseHandle();
}

void TSourceReader::CloseHandle() {
    if (m_Handle != kNoHandle)
        iconv_close(m_Handle);
    m_Handle = kNoHandle;
}

void TSourceReader::SetSource(std::string_view bytes) {
    m_Data = reinterpret_cast<const unsigned char*>(bytes.data());
    m_Size = bytes.size();
    m_Pos = 0;
    m_CachePos = static_cast<size_t>(-1);
}

void TSourceReader::SetDecoder(TReadCharFunc decoder) {
    if (decoder == nullptr)
        decoder = Latin1Decoder();
    // Setting the same decoder again keeps the handle and the cache.
    if (decoder == m_Decoder)
        return;
    CloseHandle();
    m_Decoder = decoder;
    m_CachePos = static_cast<size_t>(-1);
    m_Table = decoder->ByteTable();
    m_AsciiDirect = decoder->AsciiDirect();
    m_Transparent = decoder->AsciiTransparent();
    if (!m_Table)
        m_Handle = decoder->OpenHandle();
}

char32_t TSourceReader::PeekSlow() {
    unsigned char b = m_Data[m_Pos];
    if (m_AsciiDirect && b < 0x80)
        return b;
    if (m_CachePos != m_Pos) {
        m_CacheChar = m_Decoder->DecodeOne(m_Handle, m_Data + m_Pos, m_Size - m_Pos, m_CacheLen);
        m_CachePos = m_Pos;
    }
    return m_CacheChar;
}

void TSourceReader::AdvanceSlow() {
    if (m_AsciiDirect && m_Data[m_Pos] < 0x80) {
        ++m_Pos;
        return;
    }
    PeekSlow();
    m_Pos += m_CacheLen;
    // Clamped in case the reported length runs past the bytes left.
    if (m_Pos > m_Size)
        m_Pos = m_Size;
}

bool TSourceReader::SkipTo(char c) {
    if (m_Pos >= m_Size)
        return false;
    if (m_Transparent) {
        // With m_Transparent set, the bytes are searched directly with memchr, without decoding;
        // Steps grows by the number of bytes passed over.
        const void* hit = std::memchr(m_Data + m_Pos, c, m_Size - m_Pos);
        size_t to =
            hit ? static_cast<size_t>(static_cast<const unsigned char*>(hit) - m_Data) : m_Size;
        m_Steps += to - m_Pos;
        m_Pos = to;
        return hit != nullptr;
    }
    for (char32_t ch = Peek(); ch != kEnd; ch = Peek()) {
        if (ch == static_cast<unsigned char>(c))
            return true;
        Advance();
    }
    return false;
}

// Each compared character is consumed; a mismatch or the end rewinds to the start.
bool TSourceReader::Match(std::string_view text, bool ignoreCase) {
    size_t start = m_Pos;
    for (char t : text) {
        char32_t c = Next();
        char32_t want = static_cast<unsigned char>(t);
        if (ignoreCase ? AsciiUpper(c) != AsciiUpper(want) : c != want) {
            m_Pos = start;
            return false;
        }
    }
    return true;
}

} // namespace tessaly::html
