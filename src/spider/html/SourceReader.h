#pragma once

#include "CharSetTable.h"

#include <iconv.h>

#include <cstddef>
#include <string_view>

namespace tessaly::html {

// Reads the characters of a byte source one by one through a decoder that can
// be replaced at any character boundary. Positions are byte offsets; a
// position obtained from Pos() can be returned to with Seek() as long as the
// decoder has not changed in between.
class TSourceReader {
  public:
    static constexpr char32_t kEnd = 0xFFFFFFFF;

    TSourceReader();
    ~TSourceReader();
    TSourceReader(const TSourceReader&) = delete;
    TSourceReader& operator=(const TSourceReader&) = delete;

    // The bytes are not copied: they must stay alive until Release() or the
    // next SetSource().
    void SetSource(std::string_view bytes);
    void Release() { SetSource({}); }
    std::string_view Source() const { return {reinterpret_cast<const char*>(m_Data), m_Size}; }

    // nullptr selects Latin-1.
    void SetDecoder(TReadCharFunc decoder);
    TReadCharFunc Decoder() const { return m_Decoder; }

    bool AtEnd() const { return m_Pos >= m_Size; }
    size_t Pos() const { return m_Pos; }
    void Seek(size_t pos) { m_Pos = pos < m_Size ? pos : m_Size; }

    // The character at the current position, or kEnd.
    char32_t Peek() {
        ++m_Steps;
        if (m_Pos >= m_Size)
            return kEnd;
        if (m_Table)
            return m_Table[m_Data[m_Pos]];
        if (m_AsciiDirect && m_Data[m_Pos] < 0x80)
            return m_Data[m_Pos];
        return PeekSlow();
    }
    void Advance() {
        if (m_Pos >= m_Size)
            return;
        if (m_Table || (m_AsciiDirect && m_Data[m_Pos] < 0x80))
            ++m_Pos;
        else
            AdvanceSlow();
    }
    char32_t Next() {
        char32_t c = Peek();
        Advance();
        return c;
    }

    // Moves to the next ASCII character c, or to the end when there is none.
    bool SkipTo(char c);
    // Moves past the ASCII text when it follows (without regard to letter
    // case when ignoreCase); otherwise stays and returns false.
    bool Match(std::string_view text, bool ignoreCase = false);

    // The characters looked at since the reader was made, counting each time
    // one is looked at again: the work done, which grows with the length of
    // the source as long as nothing is read over and over.
    size_t Steps() const { return m_Steps; }

  private:
    char32_t PeekSlow();
    void AdvanceSlow();
    void CloseHandle();

    const unsigned char* m_Data = nullptr;
    size_t m_Size = 0;
    size_t m_Pos = 0;
    TReadCharFunc m_Decoder = nullptr;
    const char16_t* m_Table = nullptr;
    bool m_AsciiDirect = false;
    bool m_Transparent = false;
    iconv_t m_Handle;
    // The last character decoded through iconv, which Advance() reuses.
    size_t m_CachePos = static_cast<size_t>(-1);
    char32_t m_CacheChar = 0;
    size_t m_CacheLen = 1;
    size_t m_Steps = 0;
};

} // namespace tessaly::html
