/*
 * Encodes and decodes the binary property stream: a signature, the class and component names as
 * short strings, name/value records, then two zero bytes. TPropertyWriter appends each record to
 * m_Out, and Finish hands the finished bytes out. TPropertyReader keeps the whole input and a
 * position, m_Pos. Every read goes through Take, which checks bounds, and Next returns records
 * until the end marker. Texts pass through Qt so they are UTF-8 in memory whatever form they take
 * in the stream, and every failure is an EStreamError.
 */
#include "PropertyStream.h"

#include <QString>
#include <cmath>
#include <cstring>
#include <limits>

namespace tessaly {

namespace {

// The four bytes every stream starts with. The writer emits them and the reader compares them.
constexpr char kSignature[] = "TPF0";
// Nested lists never appear in the files this program writes; the bound keeps
// a hostile file from exhausting the stack.
constexpr int kMaxListDepth = 16;

// Three error texts: ReadError for data that ends too soon, InvalidValue for a value that cannot
// be used, and InvalidFormat for a damaged header or record name.
[[noreturn]] void ReadError() {
    throw EStreamError("Stream read error");
}
[[noreturn]] void InvalidValue() {
    throw EStreamError("Invalid property value");
}
[[noreturn]] void InvalidFormat() {
    throw EStreamError("Invalid stream format");
}

// Names and texts end up as file names, addresses and C strings: a NUL would
// silently cut them short (an index page of "/\0..." becomes "/"), so a stream
// holding one is damaged.
std::string WithoutNul(std::string s, void (*fail)()) {
    // The failure function is a parameter, so a NUL in the header or in a name reports a format
    // error, while a NUL in a value reports an invalid value.
    if (s.find('\0') != std::string::npos)
        fail();
    return s;
}

// Strict UTF-8 check that rejects truncated sequences, overlong forms, surrogates and code points
// above 0x10FFFF.
bool IsValidUtf8(const std::string& s) {
    std::size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t len;
        std::uint32_t cp;
        // An ASCII byte is a whole character by itself.
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A lead byte whose continuation bytes run past the end makes the text invalid.
        if (i + len > n)
            return false;
        for (std::size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // kMin is indexed by sequence length. For example, C0 80 decodes to 0, which is below
        // kMin[2] = 0x80, so this overlong NUL is rejected.
        static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

// Code points of Windows-1252 bytes 0x80..0x9F; the five unassigned bytes keep
// their C1 control code points, as the system's converter maps them.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

// Bytes that are valid UTF-8 are returned unchanged. Any other text is taken as Windows-1252, one
// character per byte.
std::string TextFromStreamBytes(const std::string& bytes) {
    if (IsValidUtf8(bytes))
        return bytes;
    QString s;
    s.reserve(qsizetype(bytes.size()));
    for (char ch : bytes) {
        unsigned char c = static_cast<unsigned char>(ch);
        // Bytes below 0x80 and from 0xA0 keep their own value as the code point; only 0x80..0x9F
        // use the table. For example, a lone 0xE9, which is not valid UTF-8, becomes U+00E9, two
        // bytes in UTF-8.
        s.append(QChar(c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : char16_t(c)));
    }
    return s.toUtf8().toStdString();
}

// Writes a double as a 10-byte extended value: a 64-bit mantissa low byte first, then 15 bits of
// exponent and the sign bit. For example, 1.0 has frac 0.5 and exp 1, so the mantissa is 2^63 and
// the biased exponent is 16383 (0x3FFF).
void EncodeExtended(double v, unsigned char out[10]) {
    std::memset(out, 0, 10);
    // Zero, and any value that is not finite, is written as all zero bytes, with only the sign bit
    // kept.
    if (v == 0 || !std::isfinite(v)) {
        if (std::signbit(v))
            out[9] = 0x80;
        return;
    }
    bool negative = v < 0;
    int exp = 0;
    double frac = std::frexp(std::fabs(v), &exp); // v = frac * 2^exp, frac in [0.5, 1)
    // The mantissa carries an explicit integer bit: frac * 2^64.
    auto mantissa = static_cast<std::uint64_t>(std::ldexp(frac, 64));
    // The exponent is lowered by one because frac lies in [0.5, 1) while the extended mantissa
    // lies in [1, 2). It is then biased by 16383.
    int biased = exp - 1 + 16383;
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<unsigned char>(mantissa >> (8 * i));
    out[8] = static_cast<unsigned char>(biased & 0xFF);
    out[9] = static_cast<unsigned char>(((biased >> 8) & 0x7F) | (negative ? 0x80 : 0));
}

// Reverses EncodeExtended. It returns false for values a double cannot hold, leaving out
// untouched.
bool DecodeExtended(const unsigned char in[10], double& out) {
    std::uint64_t mantissa = 0;
    for (int i = 7; i >= 0; --i)
        mantissa = (mantissa << 8) | in[i];
    int biased = ((in[9] & 0x7F) << 8) | in[8];
    bool negative = in[9] & 0x80;
    if (biased == 0x7FFF)
        return false; // infinity or NaN
    // The mantissa's integer bit is bit 63, so value = mantissa * 2^(biased - 16383 - 63). For the
    // encoding of 1.0 this gives 2^63 * 2^-63 = 1.
    double v = mantissa == 0 ? 0.0 : std::ldexp(static_cast<double>(mantissa), biased - 16383 - 63);
    // An exponent beyond double's range becomes infinity here and is rejected. A tiny one becomes
    // a subnormal or 0 and is kept.
    if (!std::isfinite(v))
        return false;
    out = negative ? -v : v;
    return true;
}

// ---- writer ----

TPropertyWriter::TPropertyWriter(const std::string& className, const std::string& componentName) {
    // The header goes first, so the records can follow straight after it.
    m_Out = kSignature;
    ShortString(className);
    ShortString(componentName);
}

void TPropertyWriter::ShortString(const std::string& s) {
    // A short string carries a one-byte length, so anything longer is cut to its first 255 bytes.
    std::size_t n = s.size() > 255 ? 255 : s.size();
    m_Out += static_cast<char>(n);
    m_Out.append(s, 0, n);
}

void TPropertyWriter::IntegerValue(std::int32_t v) {
    auto put = [this](ValueType t, std::uint32_t bits, int bytes) {
        m_Out += static_cast<char>(t);
        for (int i = 0; i < bytes; ++i)
            m_Out += static_cast<char>((bits >> (8 * i)) & 0xFF);
    };
    // Each integer takes the smallest of three widths, little-endian after its type byte. For
    // example, 200 is Int16 C8 00 and -129 is Int16 7F FF.
    if (v >= -128 && v <= 127)
        put(ValueType::Int8, static_cast<std::uint32_t>(v), 1);
    else if (v >= -32768 && v <= 32767)
        put(ValueType::Int16, static_cast<std::uint32_t>(v), 2);
    else
        put(ValueType::Int32, static_cast<std::uint32_t>(v), 4);
}

// Each text takes one of four forms. Wide UTF-16 is used when allowed and no larger than UTF-8,
// UTF-8 when any byte is beyond ASCII, and otherwise a short string or a long string with a 32-bit
// length.
void TPropertyWriter::TextValue(const std::string& utf8, bool allowWide) {
    QString wide = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    QByteArray normal = wide.toUtf8();
    auto putLength = [this](std::uint32_t n) {
        for (int i = 0; i < 4; ++i)
            m_Out += static_cast<char>((n >> (8 * i)) & 0xFF);
    };
    bool beyondAscii = false;
    for (char c : utf8)
        beyondAscii |= static_cast<unsigned char>(c) >= 0x80;
    // Wide takes 2 bytes per UTF-16 unit. For example, "é" needs 2 UTF-8 bytes against 2 wide
    // bytes, so it is written wide, while "ab" needs 2 against 4 and is not.
    if (allowWide && normal.size() >= 2 * wide.size()) {
        m_Out += static_cast<char>(ValueType::WString);
        putLength(static_cast<std::uint32_t>(wide.size()));
        for (QChar ch : wide) {
            m_Out += static_cast<char>(ch.unicode() & 0xFF);
            m_Out += static_cast<char>(ch.unicode() >> 8);
        }
    } else if (beyondAscii) {
        m_Out += static_cast<char>(ValueType::Utf8String);
        putLength(static_cast<std::uint32_t>(normal.size()));
        m_Out.append(normal.constData(), std::size_t(normal.size()));
    } else if (utf8.size() <= 255) {
        m_Out += static_cast<char>(ValueType::String);
        m_Out += static_cast<char>(utf8.size());
        m_Out += utf8;
    } else {
        m_Out += static_cast<char>(ValueType::LString);
        putLength(static_cast<std::uint32_t>(utf8.size()));
        m_Out += utf8;
    }
}

void TPropertyWriter::WriteBoolean(const std::string& name, bool value) {
    ShortString(name);
    m_Out += static_cast<char>(value ? ValueType::True : ValueType::False);
}

void TPropertyWriter::WriteIdent(const std::string& name, const std::string& ident) {
    ShortString(name);
    m_Out += static_cast<char>(ValueType::Ident);
    ShortString(ident);
}

void TPropertyWriter::WriteInteger(const std::string& name, std::int32_t value) {
    ShortString(name);
    IntegerValue(value);
}

void TPropertyWriter::WriteExtended(const std::string& name, double value) {
    ShortString(name);
    m_Out += static_cast<char>(ValueType::Extended);
    unsigned char b[10];
    EncodeExtended(value, b);
    m_Out.append(reinterpret_cast<const char*>(b), 10);
}

void TPropertyWriter::WriteText(const std::string& name, const std::string& utf8, bool allowWide) {
    ShortString(name);
    TextValue(utf8, allowWide);
}

void TPropertyWriter::WriteTextList(const std::string& name,
                                    const std::vector<std::string>& items) {
    ShortString(name);
    // List items are never written wide. A Null closes the list, and an empty vector gives just
    // List followed by Null.
    m_Out += static_cast<char>(ValueType::List);
    for (const auto& item : items)
        TextValue(item, false);
    m_Out += static_cast<char>(ValueType::Null);
}

// The first zero ends the properties and the second ends an empty child list. m_Out is moved out,
// so Finish is the writer's last call.
std::string TPropertyWriter::Finish() {
    m_Out += '\0'; // end of properties
    m_Out += '\0'; // end of child components
    return std::move(m_Out);
}

// ---- reader ----

TPropertyReader::TPropertyReader(std::string bytes) : m_Bytes(std::move(bytes)) {
    // A stream too short for the signature, or with a different one, fails before anything else is
    // read.
    if (m_Bytes.size() < 4 || m_Bytes.compare(0, 4, kSignature) != 0)
        throw EStreamError("Invalid stream format");
    m_Pos = 4;
    m_ClassName = WithoutNul(ShortString(), InvalidFormat);
    m_ComponentName = WithoutNul(ShortString(), InvalidFormat);
}

std::uint8_t TPropertyReader::Byte() {
    return static_cast<std::uint8_t>(*Take(1));
}

const char* TPropertyReader::Take(std::size_t n) {
    // Written as a subtraction so that a huge n cannot overflow; m_Pos never passes the size, so
    // the subtraction does not wrap.
    if (n > m_Bytes.size() - m_Pos)
        ReadError();
    const char* p = m_Bytes.data() + m_Pos;
    m_Pos += n;
    return p;
}

// Reads four bytes as a little-endian value, the order the writer uses.
std::uint32_t TPropertyReader::U32() {
    const auto* p = reinterpret_cast<const unsigned char*>(Take(4));
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// Reads a one-byte length, then that many bytes.
std::string TPropertyReader::ShortString() {
    std::size_t n = Byte();
    return std::string(Take(n), n);
}

// depth counts how deep this value sits inside lists and is checked against kMaxListDepth.
StreamValue TPropertyReader::Value(int depth) {
    StreamValue v;
    auto type = static_cast<ValueType>(Byte());
    // The bytes are read little-endian and then sign-extended. For example, Int8 FF shifts up to
    // 0xFF000000, and the arithmetic shift back gives -1, while Int16 00 80 gives -32768.
    auto signedInt = [this](int bytes) {
        const auto* p = reinterpret_cast<const unsigned char*>(Take(std::size_t(bytes)));
        std::uint32_t bits = 0;
        for (int i = bytes - 1; i >= 0; --i)
            bits = (bits << 8) | p[i];
        int shift = 32 - 8 * bytes; // sign-extend
        return std::int64_t(std::int32_t(bits << shift) >> shift);
    };
    switch (type) {
    case ValueType::List:
        if (depth >= kMaxListDepth)
            InvalidValue();
        v.Kind = StreamValue::TKind::List;
        // Items are read until a Null type byte. If the data ends first, the Byte call below
        // raises a read error.
        while (m_Pos < m_Bytes.size() && static_cast<ValueType>(m_Bytes[m_Pos]) != ValueType::Null)
            v.Items.push_back(Value(depth + 1));
        Byte(); // the end-of-list marker
        break;
    case ValueType::Int8:
        v.Integer = signedInt(1);
        break;
    case ValueType::Int16:
        v.Integer = signedInt(2);
        break;
    case ValueType::Int32:
        v.Integer = signedInt(4);
        break;
    case ValueType::Extended:
        v.Kind = StreamValue::TKind::Real;
        if (!DecodeExtended(reinterpret_cast<const unsigned char*>(Take(10)), v.Real))
            InvalidValue();
        break;
    case ValueType::String:
        v.Kind = StreamValue::TKind::Text;
        // Short and long strings may be legacy 8-bit text, so both go through TextFromStreamBytes.
        // A Utf8String is decoded by Qt, which replaces invalid sequences.
        v.Text = TextFromStreamBytes(ShortString());
        break;
    case ValueType::LString: {
        v.Kind = StreamValue::TKind::Text;
        std::uint32_t n = U32();
        v.Text = TextFromStreamBytes(std::string(Take(n), n));
        break;
    }
    case ValueType::Utf8String: {
        v.Kind = StreamValue::TKind::Text;
        std::uint32_t n = U32();
        const char* p = Take(n);
        v.Text = QString::fromUtf8(p, qsizetype(n)).toUtf8().toStdString();
        break;
    }
    case ValueType::WString: {
        v.Kind = StreamValue::TKind::Text;
        std::uint32_t n = U32();
        // The count is checked against the bytes left before it is doubled, so the size can
        // neither overflow nor reach past the end.
        if (n > (m_Bytes.size() - m_Pos) / 2)
            ReadError();
        const char* p = Take(std::size_t(n) * 2);
        QString s(qsizetype(n), Qt::Uninitialized);
        for (std::uint32_t i = 0; i < n; ++i)
            s[qsizetype(i)] = QChar(char16_t(static_cast<unsigned char>(p[2 * i]) |
                                             static_cast<unsigned char>(p[2 * i + 1]) << 8));
        v.Text = s.toUtf8().toStdString();
        break;
    }
    case ValueType::Ident:
        v.Kind = StreamValue::TKind::Identifier;
        // An identifier keeps its raw bytes and is not converted to UTF-8.
        v.Text = ShortString();
        break;
    case ValueType::False:
    case ValueType::True:
        v.Kind = StreamValue::TKind::Boolean;
        v.Boolean = type == ValueType::True;
        break;
    default:
        // Any other type byte is refused, including a Null outside a list.
        InvalidValue();
    }
    // Checked after decoding, so that every text kind (and a wide NUL) is caught.
    if (v.Kind == StreamValue::TKind::Text || v.Kind == StreamValue::TKind::Identifier)
        WithoutNul(v.Text, InvalidValue);
    return v;
}

// A zero byte at the start of a record ends the properties, so a record name can never be empty.
bool TPropertyReader::Next(std::string& name, StreamValue& v) {
    if (Byte() == 0) {
        // The end of the property list; a child list must follow and be empty.
        if (Byte() != 0)
            throw EStreamError("Invalid stream format");
        return false;
    }
    // The byte just read was the name's length, so the position steps back and ShortString reads
    // it again.
    --m_Pos;
    name = WithoutNul(ShortString(), InvalidFormat);
    v = Value(0);
    return true;
}

} // namespace tessaly
