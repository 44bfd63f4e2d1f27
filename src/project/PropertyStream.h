#pragma once
// The property-stream format of profile and settings files: "TPF0", the class
// and component names, then named, typed property records.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessaly {

// A malformed stream or a value the object cannot take. what() is the text
// shown to the user.
class EStreamError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class ValueType : std::uint8_t {
    Null = 0x00,
    List = 0x01,
    Int8 = 0x02,
    Int16 = 0x03,
    Int32 = 0x04,
    Extended = 0x05,
    String = 0x06,
    Ident = 0x07,
    False = 0x08,
    True = 0x09,
    LString = 0x0C,
    WString = 0x12,
    Utf8String = 0x14,
};

// One value as read, already decoded: integers widened, texts as UTF-8.
struct StreamValue {
    enum class TKind { Integer, Real, Text, Identifier, Boolean, List };
    TKind Kind = TKind::Integer;
    std::int64_t Integer = 0;
    double Real = 0;
    bool Boolean = false;
    std::string Text; // Text and Identifier
    std::vector<StreamValue> Items;
};

class TPropertyWriter {
  public:
    TPropertyWriter(const std::string& className, const std::string& componentName);
    void WriteBoolean(const std::string& name, bool value);
    void WriteIdent(const std::string& name, const std::string& ident);
    // The smallest of the three integer sizes that holds the value.
    void WriteInteger(const std::string& name, std::int32_t value);
    void WriteExtended(const std::string& name, double value);
    // A UTF-8 text in the smallest form that keeps it: short, long, UTF-8 or
    // (when allowed and mostly non-Latin) wide.
    void WriteText(const std::string& name, const std::string& utf8, bool allowWide = true);
    void WriteTextList(const std::string& name, const std::vector<std::string>& items);
    // Ends the property list and the (empty) child list; returns the bytes.
    std::string Finish();

  private:
    void ShortString(const std::string& s);
    void TextValue(const std::string& utf8, bool allowWide);
    void IntegerValue(std::int32_t v);
    std::string m_Out;
};

class TPropertyReader {
  public:
    // Checks the signature and reads the class and component names.
    explicit TPropertyReader(std::string bytes);
    const std::string& ClassName() const { return m_ClassName; }
    const std::string& ComponentName() const { return m_ComponentName; }
    // Reads the next record; false at the end of the property list.
    bool Next(std::string& name, StreamValue& value);

  private:
    std::uint8_t Byte();
    const char* Take(std::size_t n);
    std::uint32_t U32();
    std::string ShortString();
    StreamValue Value(int depth);
    std::string m_Bytes;
    std::size_t m_Pos = 0;
    std::string m_ClassName;
    std::string m_ComponentName;
};

// 80-bit extended real, little-endian, as 10 bytes.
void EncodeExtended(double v, unsigned char out[10]);
// The value of 10 extended bytes; false when it is not a finite number.
bool DecodeExtended(const unsigned char in[10], double& out);
// Windows-1252 bytes to UTF-8; text that is valid UTF-8 is kept as it is.
std::string TextFromStreamBytes(const std::string& bytes);

} // namespace tessaly
