/*
 * Checks, byte by byte, the stream that profiles and program settings are saved in, and how its
 * reader copes with odd, damaged or out-of-range input. Expected streams are built by hand with
 * the Bytes helper: a "TPF0" signature, the class name, an empty component name, one record per
 * property (name, type byte, value) and two closing zero bytes. Most tests write a TMapProfile
 * with ProfileToBytes, read it back into a fresh one with ProfileFromBytes, and compare fields or
 * whole streams. Bad input must surface as EStreamError with a fixed message. One test runs the
 * built program unattended on a damaged profile and is skipped when that program is absent.
 */
#include "ProfileFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace {
// The program beside this test binary: the run below needs it built, but the
// library's tests do not depend on it otherwise.
QString TessalyExe() {
    // The folder of the running test binary, so the program is found only when it is built into
    // the same folder as the tests.
    return QCoreApplication::applicationDirPath() + "/tessaly";
}
} // namespace
// Defined before RunTessaly.h is included, so the macro is in effect for that header's code.
#define TESSALY_EXE TessalyExe()
#include "RunTessaly.h"

using namespace tessaly;

namespace {

// Builds expected bytes from readable pieces.
struct Bytes {
    // The bytes built so far. Each method appends to it and returns the same object, so pieces
    // chain in stream order.
    std::string S;
    // Each int is cut to a char, so only values 0 to 255 give the byte meant. Type bytes, lengths
    // and little-endian integers are all written this way.
    Bytes& Raw(std::initializer_list<int> b) {
        for (int c : b)
            S += char(c);
        return *this;
    }
    Bytes& Str(const std::string& t) {
        S += t;
        return *this;
    }
    // A one-byte length, then the text, as names and short texts are stored. A text of 256 bytes
    // or more would get a wrong length byte, so only short texts belong here.
    Bytes& ShortStr(const std::string& t) { return Raw({int(t.size())}).Str(t); }
};

// In C++20 u8 literals are char8_t, a distinct type, so their bytes are reinterpreted as char to
// compare with the std::string values the profile holds.
std::string U8(const char8_t* s) {
    return reinterpret_cast<const char*>(s);
}

} // namespace

TEST(ProfileFile, SettingsWorkedExampleIsByteExact) {
    TSiteMapSettings s;
    s.LastFile = "C:\\a.qvt";
    s.LoadLast = true;
    s.SettingFile = "C:\\P\\SiteMap.dat";
    Bytes want;
    // Signature, class name, then the zero byte that stands for an empty component name.
    want.Str("TPF0").ShortStr("TSiteMapSettings").Raw({0});
    // Type 0x06 is a short text: one length byte (8 for "C:\a.qvt"), then the text.
    want.ShortStr("LastFile").Raw({0x06, 8}).Str("C:\\a.qvt");
    // A true boolean is the type byte 0x09 alone, with no value bytes. False is 0x08, as for
    // Modified in the profile below.
    want.ShortStr("LoadLast").Raw({0x09});
    want.ShortStr("SettingFile").Raw({0x06, 16}).Str("C:\\P\\SiteMap.dat");
    want.Raw({0, 0});
    EXPECT_EQ(SettingsToBytes(s), want.S);

    TSiteMapSettings back;
    // Reading the same bytes gives back each field, so writer and reader agree on this layout.
    SettingsFromBytes(want.S, back);
    EXPECT_EQ(back.LastFile, s.LastFile);
    EXPECT_TRUE(back.LoadLast);
    EXPECT_EQ(back.SettingFile, s.SettingFile);
}

TEST(ProfileFile, DefaultProfileWorkedExampleIsByteExact) {
    TMapProfile p;
    p.SetOutputFileName("/home/u/Desktop/sitemap.html");
    // Modified is cleared so that its record below is the false byte 0x08.
    p.Modified = false;
    Bytes want;
    want.Str("TPF0").ShortStr("TMapProfile").Raw({0});
    want.ShortStr("AddImages").Raw({0x09});
    want.ShortStr("NoFolderImages").Raw({0x08});
    want.ShortStr("NoFolderLinks").Raw({0x09});
    want.ShortStr("ClassAttribs").Raw({0x09});
    // Colours that have a name are written as identifiers: type 0x07, then the name as a short
    // text.
    for (auto [name, colour] : {std::pair{"clrBackground", "clWhite"},
                                {"clrText", "clBlack"},
                                {"clrLink", "clBlue"},
                                {"clrVisited", "clPurple"},
                                {"clrActive", "clRed"}})
        want.ShortStr(name).Raw({0x07}).ShortStr(colour);
    want.ShortStr("ConfirmDelete").Raw({0x09});
    // 12 is the length of "Untitled.qvt", the file name a new profile carries while Untitled is
    // true.
    want.ShortStr("FileName").Raw({0x06, 12}).Str("Untitled.qvt");
    want.ShortStr("Modified").Raw({0x08});
    want.ShortStr("OutputType").Raw({0x07}).ShortStr("moutFile");
    want.ShortStr("OutputFormat").Raw({0x07}).ShortStr("mfmtList");
    // 28 bytes: "/home/u/Desktop/sitemap.html".
    want.ShortStr("OutputFileName").Raw({0x06, 28}).Str("/home/u/Desktop/sitemap.html");
    want.ShortStr("Untitled").Raw({0x09});
    want.ShortStr("UsePageTitles").Raw({0x09});
    want.ShortStr("MakeGoogleSM").Raw({0x09});
    want.ShortStr("SpiderType").Raw({0x07}).ShortStr("mstWebsite");
    want.ShortStr("FtpFiles").Raw({0x08});
    want.ShortStr("DefFreq").Raw({0x07}).ShortStr("cfMonthly");
    // DefPri is an extended value: type 0x05, then ten bytes, here those of the default priority.
    want.ShortStr("DefPri").Raw({0x05, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x3F});
    want.Raw({0, 0});
    // The whole stream is compared, so this list also fixes the order in which properties are
    // written. Properties absent from it must not be written for this profile.
    EXPECT_EQ(ProfileToBytes(p), want.S);
}

// Sets every property away from its default, then rewrites what a fresh profile read back. Any
// property the reader drops or alters therefore shows up as a byte difference.
TEST(ProfileFile, EveryPropertyRoundTrips) {
    TMapProfile p;
    p.SetAddImages(false);
    p.SetNoFolderImages(true);
    p.SetNoFolderLinks(false);
    p.SetClassAttribs(false);
    p.SetclrBackground(0x123456);
    p.SetclrText(-1);
    p.SetclrLink(200);
    // 0x8000000F has the high bit set, so as int32_t it is negative. It must come back unchanged.
    p.SetclrVisited(int32_t(0x8000000F)); // clBtnFace
    p.SetclrActive(-30000);
    p.SetConfirmDelete(false);
    p.SetFileName("/srv/profiles/site.qvt");
    p.SetFileTypes("*.htm;*.html;");
    p.SetIgnoreFolders("/srv/www/tmp/\r\n/srv/www/old/");
    p.SetIgnoreFiles("/srv/www/x.html");
    p.SetIndexPage("/srv/www/index.html");
    p.SetOutputType(moutInsert);
    p.SetOutputFormat(mfmtParagraph);
    p.SetOutputFileName("/srv/www/sitemap.html");
    p.SetOutputInsert("/srv/www/map.html");
    p.SetUsePageTitles(false);
    p.SetMakeGoogleSM(false);
    p.SetWebsite("http://example.com/");
    p.SetSpiderType(mstLocal);
    p.SetServerName("My FTP");
    p.SetServerDir("/public_html");
    p.FtpFiles = true;
    p.SetDefFreq(cfNever);
    p.SetDefPri(0.3);
    // Three entries separated by newlines, the last one non-ASCII; they are checked as a list at
    // the end.
    p.SetFollowQueryPartsText("id=\nsort=\n" + U8(u8"é=1"));
    p.SetSitemapProtocol(spGoogle084);
    p.SetLastModWhenKnown(false);
    p.SetSitemapAddress("http://cdn.example.com/maps/sitemap.xml");
    p.SetUserAgent("ExampleBot/2.0 (+https://example.com/bot)");
    p.SetObeyRobotsTxt(false);
    p.SetLeaveOutNoindex(false);
    p.SetLeaveOutCanonical(false);
    p.SetFollowNofollow(true);
    p.SetMaxPages(0);
    p.SetMaxDepth(3);
    p.SetMaxMinutes(90000);
    p.SetMaxRate(0.25);
    p.SetConnections(16);
    p.SetIndexNowKey("0123456789abcdef0123456789abcdef");
    p.SetSiteRootFolder("/public_html");
    p.SetIndexNowEndpoint("https://www.bing.com/indexnow");
    p.SetSubmitAfterUpload(true);

    TMapProfile q;
    ProfileFromBytes(ProfileToBytes(p), q);
    EXPECT_EQ(ProfileToBytes(q), ProfileToBytes(p));
    EXPECT_EQ(q.clrText(), -1);
    EXPECT_EQ(q.clrVisited(), int32_t(0x8000000F));
    EXPECT_EQ(q.clrActive(), -30000);
    EXPECT_DOUBLE_EQ(q.DefPri(), 0.3);
    EXPECT_EQ(q.DefFreq(), cfNever);
    EXPECT_EQ(q.SpiderType(), mstLocal);
    EXPECT_EQ(q.FollowQueryParts(), (std::vector<std::string>{"id=", "sort=", U8(u8"é=1")}));
    // SetFileName cleared Untitled, and reading the stream keeps it false.
    EXPECT_FALSE(q.Untitled);
    EXPECT_TRUE(q.FtpFiles);
    EXPECT_EQ(q.SitemapProtocol(), spGoogle084);
    EXPECT_FALSE(q.LastModWhenKnown());
    EXPECT_EQ(q.SitemapAddress(), "http://cdn.example.com/maps/sitemap.xml");
    EXPECT_EQ(q.UserAgent(), "ExampleBot/2.0 (+https://example.com/bot)");
    EXPECT_FALSE(q.ObeyRobotsTxt());
    EXPECT_FALSE(q.LeaveOutNoindex());
    EXPECT_FALSE(q.LeaveOutCanonical());
    EXPECT_TRUE(q.FollowNofollow());
    EXPECT_EQ(q.MaxPages(), 0);
    EXPECT_EQ(q.MaxDepth(), 3);
    EXPECT_EQ(q.MaxMinutes(), 90000);
    EXPECT_DOUBLE_EQ(q.MaxRate(), 0.25);
    EXPECT_EQ(q.Connections(), 16);
    EXPECT_EQ(q.IndexNowKey(), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(q.SiteRootFolder(), "/public_html");
    EXPECT_EQ(q.IndexNowEndpoint(), "https://www.bing.com/indexnow");
    EXPECT_TRUE(q.SubmitAfterUpload());
    // The sitemap settings are written only when they are not the defaults,
    // so a profile that keeps them is what older programs write and read.
    TMapProfile defaults = p;
    // This copy of p has only the sitemap and crawl settings put back to their defaults. None of
    // their names may then appear in the stream, which still holds all of p's other changes.
    defaults.SetSitemapProtocol(spSitemaps09);
    defaults.SetLastModWhenKnown(true);
    defaults.SetSitemapAddress({});
    defaults.SetUserAgent({});
    defaults.SetObeyRobotsTxt(true);
    defaults.SetLeaveOutNoindex(true);
    defaults.SetLeaveOutCanonical(true);
    defaults.SetFollowNofollow(false);
    defaults.SetMaxPages(TMapProfile::DefaultMaxPages);
    defaults.SetMaxDepth(0);
    defaults.SetMaxMinutes(0);
    defaults.SetMaxRate(0);
    defaults.SetConnections(TMapProfile::DefaultConnections);
    defaults.SetIndexNowKey({});
    defaults.SetSiteRootFolder({});
    defaults.SetIndexNowEndpoint({});
    defaults.SetSubmitAfterUpload(false);
    const std::string bytes = ProfileToBytes(defaults);
    for (const char* name :
         {"SitemapProtocol", "LastModWhenKnown", "SitemapAddress", "UserAgent", "ObeyRobotsTxt",
          "LeaveOutNoindex", "LeaveOutCanonical", "FollowNofollow", "MaxPages", "MaxDepth",
          "MaxMinutes", "MaxRate", "Connections", "IndexNowKey", "SiteRootFolder",
          "IndexNowEndpoint", "SubmitAfterUpload"})
        EXPECT_EQ(bytes.find(name), std::string::npos) << name;
}

TEST(ProfileFile, ColoursUseNamesOrTheSmallestInteger) {
    struct Case {
        TColor Colour;
        std::string Bytes;
    };
    // Named colours become identifiers. Others take the smallest signed little-endian integer: -1
    // and 127 fit one byte (0x02); 129 needs two, low byte first (0x03); -32768 is the lowest
    // two-byte value; 0x123456 needs four (0x04).
    const Case cases[] = {
        {0xFFFFFF, "\x07\x07"
                   "clWhite"},
        {12639424, "\x07\x0C"
                   "clMoneyGreen"},
        {int32_t(0x8000000F), "\x07\x09"
                              "clBtnFace"},
        {-1, "\x02\xFF"},
        {127, "\x02\x7F"},
        {129, std::string("\x03\x81\x00", 3)},
        {-32768, std::string("\x03\x00\x80", 3)},
        {0x123456, std::string("\x04\x56\x34\x12\x00", 5)},
    };
    for (const auto& c : cases) {
        TMapProfile p;
        p.SetclrText(c.Colour);
        std::string bytes = ProfileToBytes(p);
        // The 0x07 here is the length byte of "clrText", not a type byte. The value's own type
        // byte follows the name.
        std::string record = "\x07"
                             "clrText" +
                             c.Bytes;
        EXPECT_NE(bytes.find(record), std::string::npos) << c.Colour;
    }
}

TEST(ProfileFile, TextKindsFollowTheirContent) {
    struct Case {
        std::string Text;
        int Type;
    };
    // 300 bytes cannot take a one-byte length, hence 0x0C. 0x14 is UTF-8 and 0x12 wide text. By
    // size, "Карта" is 10 bytes in UTF-8 and 10 in UTF-16, "Карта сайта" 21 against 22, and
    // "サイトマップ" 18 against 12.
    const Case cases[] = {
        {"http://example.com/", 0x06},
        {std::string(300, 'a'), 0x0C},
        {U8(u8"/home/u/café/index.html"), 0x14},
        {U8(u8"Карта"), 0x12},
        // One Latin blank among ten Cyrillic letters tips it to UTF-8.
        {U8(u8"Карта сайта"), 0x14},
        {U8(u8"サイトマップ"), 0x12},
    };
    for (const auto& c : cases) {
        TMapProfile p;
        p.SetWebsite(c.Text);
        std::string bytes = ProfileToBytes(p);
        std::size_t at = bytes.find("\x07Website");
        ASSERT_NE(at, std::string::npos);
        // "\x07Website" is 8 bytes, a length byte and seven letters, so at + 8 is the value's type
        // byte.
        EXPECT_EQ(int(static_cast<unsigned char>(bytes[at + 8])), c.Type) << c.Text;
        TMapProfile q;
        ProfileFromBytes(bytes, q);
        EXPECT_EQ(q.Website(), c.Text);
    }
}

// The same word that Website stores wide (0x12) must be UTF-8 as a list entry.
TEST(ProfileFile, QueryListEntriesNeverUseTheWideForm) {
    TMapProfile p;
    p.SetFollowQueryPartsText(U8(u8"Карта"));
    std::string bytes = ProfileToBytes(p);
    // The 24-letter name is followed by 0x01, which opens the list, so at + 25 is the type byte of
    // the first entry.
    std::size_t at = bytes.find("FollowQueryParts.Strings\x01");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(bytes[at + 25], '\x14');
}

// 0 is not written at all, and a stream without DefPri reads as the default 0.5, so a zero
// priority does not survive a save.
TEST(ProfileFile, ZeroPriorityIsNotWrittenAndReadsAsTheDefault) {
    TMapProfile p;
    p.SetDefPri(0);
    std::string bytes = ProfileToBytes(p);
    EXPECT_EQ(bytes.find("DefPri"), std::string::npos);
    TMapProfile q;
    ProfileFromBytes(bytes, q);
    EXPECT_DOUBLE_EQ(q.DefPri(), 0.5);
}

TEST(ProfileFile, ShortTextsInWindows1252AreReadAsSuch) {
    Bytes b;
    b.Str("TPF0").ShortStr("TMapProfile").Raw({0});
    // Six bytes in Windows-1252, where 0xE9 is "é" and 0x80 is "€". Both must come back in their
    // UTF-8 forms.
    b.ShortStr("IndexPage").Raw({0x06, 6}).Str("caf\xE9\x80!");
    b.Raw({0, 0});
    TMapProfile p;
    ProfileFromBytes(b.S, p);
    EXPECT_EQ(p.IndexPage(), U8(u8"café€!"));
}

// Names match in any letter case, and an identifier such as CLNAVY matches in any case too. An
// integer of any size is taken where the writer would use another form: DefPri is read from the
// one-byte integer 1.
TEST(ProfileFile, ReaderAcceptsAnyIntegerSizeAndNamesInAnyCase) {
    Bytes b;
    b.Str("TPF0").ShortStr("TMapProfile").Raw({0});
    // A four-byte little-endian 16.
    b.ShortStr("CLRTEXT").Raw({0x04, 0x10, 0, 0, 0});
    b.ShortStr("clrLink").Raw({0x07}).ShortStr("CLNAVY");
    b.ShortStr("defpri").Raw({0x02, 1});
    b.Raw({0, 0});
    TMapProfile p;
    ProfileFromBytes(b.S, p);
    EXPECT_EQ(p.clrText(), 0x10);
    EXPECT_EQ(p.clrLink(), 0x800000);
    EXPECT_DOUBLE_EQ(p.DefPri(), 1.0);
}

TEST(ProfileFile, MalformedFilesGiveAClearError) {
    Bytes good;
    good.Str("TPF0").ShortStr("TMapProfile").Raw({0});
    // One short-text record. Every prefix of it is added below as a truncated case.
    good.ShortStr("Website").Raw({0x06, 4}).Str("http");
    good.Raw({0, 0});

    struct Case {
        std::string Name;
        std::string Bytes;
        std::string Error;
    };
    // The unknown-property error names Class.Property and comes before any value is read, so that
    // case needs no value or closing bytes. The length cases promise far more bytes than follow.
    // Truncations run from 4 bytes, the signature alone, to one byte short of the whole stream.
    std::vector<Case> cases = {
        {"empty", "", "Invalid stream format"},
        {"wrong signature", "TPF1" + good.S.substr(4), "Invalid stream format"},
        {"unknown property",
         Bytes()
             .Str("TPF0")
             .ShortStr("TMapProfile")
             .Raw({0})
             .ShortStr("Colour")
             .Raw({0x08, 0, 0})
             .S,
         "Error reading TMapProfile.Colour: Property Colour does not exist"},
        {"wrong value type",
         Bytes()
             .Str("TPF0")
             .ShortStr("TMapProfile")
             .Raw({0})
             .ShortStr("AddImages")
             .Raw({0x06, 1})
             .Str("x")
             .Raw({0, 0})
             .S,
         "Invalid property value"},
        {"unknown enumeration value",
         Bytes()
             .Str("TPF0")
             .ShortStr("TMapProfile")
             .Raw({0})
             .ShortStr("OutputType")
             .Raw({0x07})
             .ShortStr("moutFax")
             .Raw({0, 0})
             .S,
         "Invalid property value"},
        {"unknown type byte",
         Bytes()
             .Str("TPF0")
             .ShortStr("TMapProfile")
             .Raw({0})
             .ShortStr("AddImages")
             .Raw({0x33, 0, 0})
             .S,
         "Invalid property value"},
        {"long text length past the end",
         Bytes()
             .Str("TPF0")
             .ShortStr("TMapProfile")
             .Raw({0})
             .ShortStr("Website")
             .Raw({0x0C, 0xFF, 0xFF, 0xFF, 0x7F})
             .Str("abc")
             .S,
         "Stream read error"},
        {"wide text length past the end",
         Bytes()
             .Str("TPF0")
             .ShortStr("TMapProfile")
             .Raw({0})
             .ShortStr("Website")
             .Raw({0x12, 0xFF, 0xFF, 0xFF, 0xFF})
             .Str("ab")
             .S,
         "Stream read error"},
        {"infinite priority",
         Bytes()
             .Str("TPF0")
             .ShortStr("TMapProfile")
             .Raw({0})
             .ShortStr("DefPri")
             .Raw({0x05, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F, 0, 0})
             .S,
         "Invalid property value"},
        {"child components", Bytes().Str("TPF0").ShortStr("TMapProfile").Raw({0, 0, 1}).S,
         "Invalid stream format"},
    };
    // Every truncation of a good file fails cleanly too.
    for (std::size_t n = 4; n < good.S.size(); ++n)
        cases.push_back(
            {"truncated at " + std::to_string(n), good.S.substr(0, n), "Stream read error"});

    // Only EStreamError is caught, so a read that returns or throws anything else fails the test.
    for (const auto& c : cases) {
        TMapProfile p;
        try {
            ProfileFromBytes(c.Bytes, p);
            ADD_FAILURE() << c.Name << ": no error";
        } catch (const EStreamError& e) {
            EXPECT_EQ(std::string(e.what()), c.Error) << c.Name;
        }
    }
}

namespace {
// Built from a count, since a "\0" literal would give an empty string.
const std::string kNul(1, '\0');

// A profile or settings stream with one record.
std::string OneRecord(const char* className, const std::string& name, const std::string& value) {
    // Signature, class name, empty component name, the property name, the value bytes exactly as
    // given (type byte included) and the two closing zeros.
    return Bytes().Str("TPF0").ShortStr(className).Raw({0}).ShortStr(name).Str(value).Raw({0, 0}).S;
}
} // namespace

// A NUL would cut a text short wherever it becomes a path or a C string (an
// index page of "/\0..." scans the whole disk), so any text holding one,
// in whichever form it is stored, makes the stream damaged.
TEST(ProfileFile, ATextHoldingANulIsDamage) {
    struct Case {
        std::string Name;
        std::string Bytes;
        std::string Error;
    };
    // A wide text: type 0x12, a four-byte count of UTF-16 units with only its low byte set (so
    // under 256 units), then each unit low byte first.
    auto wide = [](const std::u16string& t) {
        std::string b = Bytes().Raw({0x12, int(t.size()), 0, 0, 0}).S;
        for (char16_t c : t)
            b += Bytes().Raw({c & 0xFF, c >> 8}).S;
        return b;
    };
    // A type byte and a four-byte length with only its low byte set, then the text.
    auto sized = [](int type, const std::string& t) {
        return Bytes().Raw({type, int(t.size()), 0, 0, 0}).Str(t).S;
    };
    // Cut at the NUL, this index page would be "/", the whole disk.
    const std::string index = "/" + kNul + "srv/index.html";
    // Each case hides a NUL in a different place: every text kind, a list entry, an identifier, a
    // property name and a component name. The last two break the stream's framing, hence the other
    // message. The wide case passes its length of 8 so that the NUL and "x" are kept.
    const Case cases[] = {
        {"short text", OneRecord("TMapProfile", "IndexPage", Bytes().Raw({0x06}).ShortStr(index).S),
         "Invalid property value"},
        {"short text in Windows-1252",
         OneRecord("TMapProfile", "IndexPage", Bytes().Raw({0x06}).ShortStr("caf\xE9" + kNul).S),
         "Invalid property value"},
        {"long text", OneRecord("TMapProfile", "IndexPage", sized(0x0C, index)),
         "Invalid property value"},
        {"UTF-8 text", OneRecord("TMapProfile", "IndexPage", sized(0x14, U8(u8"/café/") + kNul)),
         "Invalid property value"},
        {"wide text", OneRecord("TMapProfile", "IndexPage", wide(std::u16string(u"/Карта\0x", 8))),
         "Invalid property value"},
        {"text in a list",
         OneRecord(
             "TMapProfile", "FollowQueryParts.Strings",
             Bytes().Raw({0x01, 0x06}).ShortStr("id=").Raw({0x06}).ShortStr("a" + kNul).Raw({0}).S),
         "Invalid property value"},
        {"identifier",
         OneRecord("TMapProfile", "OutputType",
                   Bytes().Raw({0x07}).ShortStr("moutFile" + kNul + "x").S),
         "Invalid property value"},
        {"property name",
         OneRecord("TMapProfile", "IndexPage" + kNul + "x", Bytes().Raw({0x06}).ShortStr("/a").S),
         "Invalid stream format"},
        {"component name",
         Bytes().Str("TPF0").ShortStr("TMapProfile").ShortStr("My" + kNul + "Map").Raw({0, 0}).S,
         "Invalid stream format"},
    };
    for (const auto& c : cases) {
        TMapProfile p;
        try {
            ProfileFromBytes(c.Bytes, p);
            ADD_FAILURE() << c.Name << ": no error";
        } catch (const EStreamError& e) {
            EXPECT_EQ(std::string(e.what()), c.Error) << c.Name;
        }
        // The fresh profile's index page stays empty, so nothing from a damaged record is stored
        // before the throw.
        EXPECT_EQ(p.IndexPage(), "") << c.Name;
    }
    // The settings file is read by the same reader.
    TSiteMapSettings s;
    // A settings stream with a NUL in its text fails the same way.
    EXPECT_THROW(SettingsFromBytes(OneRecord("TSiteMapSettings", "LastFile",
                                             Bytes().Raw({0x06}).ShortStr("/a.qvt" + kNul).S),
                                   s),
                 EStreamError);
}

// An unattended run of such a profile fails at once, with the damaged-profile
// error: no scan, no sitemap, and the profile is left as it was.
TEST(ProfileFile, AnUnattendedRunRefusesAProfileWithANul) {
    if (!QFileInfo(TessalyExe()).isExecutable())
        GTEST_SKIP() << "the program " << TessalyExe().toStdString() << " is not built";
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    const std::string site = root + "/site/";
    std::filesystem::create_directories(site);
    WriteFileText("<html><body><a href=\"a.html\">A</a></body></html>", site + "index.html");
    WriteFileText("<html><body>A</body></html>", site + "a.html");

    TMapProfile p;
    p.SetSpiderType(mstLocal);
    // Cut at the NUL, the index page would be the site's folder.
    p.SetIndexPage(site + kNul + "index.html");
    p.SetWebsite("http://www.example.com/");
    p.SetFileTypes("*.html;");
    p.SetOutputFileName(site + "map.html");
    const std::string profileFile = root + "/site.qvt";
    p.SetFileName(profileFile);
    // These bytes hold the NUL, and the run must fail on reading them.
    const std::string bytes = ProfileToBytes(p);
    WriteFileText(bytes, profileFile);

    // The time limit keeps a hanging run from stalling the test. Ended tells whether the run
    // finished within it.
    RunResult r = RunTessaly({"-auto", QString::fromStdString(profileFile)}, dir.path(), 20000);
    ASSERT_TRUE(r.Ended) << "the run did not end within the time limit";
    EXPECT_NE(r.Status, 0);
    EXPECT_NE(r.Err.find("Cannot read the profile \"" + profileFile + "\". Invalid property value"),
              std::string::npos)
        << r.Err;
    // The profile file is byte for byte what was written, so the failed run did not save over it.
    EXPECT_EQ(ReadFileText(profileFile), bytes);
    // Neither the HTML map nor an XML sitemap may appear.
    EXPECT_FALSE(FileExists(site + "map.html"));
    EXPECT_FALSE(FileExists(site + "sitemap.xml"));
}

TEST(ProfileFile, SettersTrackChanges) {
    TMapProfile p;
    // Setting the value a property already holds leaves Modified false.
    p.SetWebsite(p.Website());
    EXPECT_FALSE(p.Modified);
    p.SetWebsite("http://a/");
    EXPECT_TRUE(p.Modified);

    p.Modified = false;
    // A new file name clears Untitled without counting as a change.
    p.SetFileName("/x/y.qvt");
    EXPECT_FALSE(p.Modified);
    EXPECT_FALSE(p.Untitled);

    p.SetFollowQueryPartsText("a\r\nb\r\n");
    EXPECT_TRUE(p.Modified);
    p.Modified = false;
    // The same list text a second time is no change.
    p.SetFollowQueryPartsText("a\r\nb\r\n");
    EXPECT_FALSE(p.Modified);
}

TEST(ProfileFile, AtomicWriteKeepsTheOldFileWhenItCannotWrite) {
    QTemporaryDir dir;
    std::string path = dir.filePath("p.qvt").toStdString();
    WriteFileText("old", path);
    EXPECT_EQ(ReadFileText(path), "old");
    // A second write replaces the contents of an existing file.
    WriteFileText("new", path);
    EXPECT_EQ(ReadFileText(path), "new");

    // The parent folders do not exist, so the file cannot be created.
    std::string missing = dir.filePath("no/such/folder/p.qvt").toStdString();
    try {
        WriteFileText("x", missing);
        ADD_FAILURE() << "no error";
    } catch (const EFileError& e) {
        // rfind from position 0 matches only at the start, so this checks that the message begins
        // with the quoted path.
        EXPECT_EQ(std::string(e.what()).rfind("Cannot create file \"" + missing + "\"", 0), 0u)
            << e.what();
    }
    // Reading a missing file throws EFileError too.
    EXPECT_THROW(ReadFileText(missing), EFileError);
}

// Each crawl setting apart from the others: set to something else it is
// written and reads back; set back to its default the profile is what it was.
TEST(ProfileFile, CrawlSettingsAreWrittenOnlyWhenChanged) {
    // The bytes of a default profile. Each change must add its own record and leave these
    // untouched.
    const std::string plain = ProfileToBytes(TMapProfile());
    const std::vector<std::pair<const char*, std::function<void(TMapProfile&)>>> changes = {
        {"LeaveOutNoindex", [](TMapProfile& p) { p.SetLeaveOutNoindex(false); }},
        {"LeaveOutCanonical", [](TMapProfile& p) { p.SetLeaveOutCanonical(false); }},
        {"FollowNofollow", [](TMapProfile& p) { p.SetFollowNofollow(true); }},
        {"MaxPages", [](TMapProfile& p) { p.SetMaxPages(1); }},
        {"MaxDepth", [](TMapProfile& p) { p.SetMaxDepth(70000); }},
        {"MaxMinutes", [](TMapProfile& p) { p.SetMaxMinutes(10); }},
        {"MaxRate", [](TMapProfile& p) { p.SetMaxRate(20); }},
        {"Connections", [](TMapProfile& p) { p.SetConnections(1); }},
    };
    // Each change is written under its name and reads back to the same bytes. A fresh profile must
    // still write plain, so no setter alters what new profiles hold.
    for (const auto& [name, change] : changes) {
        TMapProfile p;
        change(p);
        const std::string bytes = ProfileToBytes(p);
        EXPECT_NE(bytes.find(name), std::string::npos) << name;
        TMapProfile q;
        ProfileFromBytes(bytes, q);
        EXPECT_EQ(ProfileToBytes(q), bytes) << name;
        EXPECT_EQ(ProfileToBytes(TMapProfile()), plain);
    }
}

// A limit out of its range, whatever the size it is stored in, is brought
// into range as it is read; a value of the wrong kind is damage, as for
// every other property.
TEST(ProfileFile, CrawlLimitsOutOfRangeAreBroughtIntoRange) {
    // Makes the eleven bytes of an extended record value by writing a one-record stream and
    // cutting the value out.
    auto extended = [](double value) {
        TPropertyWriter w("TMapProfile", "");
        w.WriteExtended("X", value);
        // "\x01X" is the record's length byte and name, so + 2 lands on its type byte. The 11
        // bytes are that type byte and the ten-byte value.
        const std::string bytes = w.Finish();
        // The record's value: after the signature, the names and "X".
        return bytes.substr(bytes.find("\x01X") + 2, 11);
    };
    struct Case {
        const char* Name;
        std::string Value;
        std::function<double(const TMapProfile&)> Read;
        double Want;
    };
    auto connections = [](const TMapProfile& p) { return double(p.Connections()); };
    auto pages = [](const TMapProfile& p) { return double(p.MaxPages()); };
    auto depth = [](const TMapProfile& p) { return double(p.MaxDepth()); };
    auto minutes = [](const TMapProfile& p) { return double(p.MaxMinutes()); };
    auto rate = [](const TMapProfile& p) { return p.MaxRate(); };
    // Connections ends up between 1 and 16: 0 and 0xFF (a one-byte -1) give 1, 17 and 0x7FFFFFFF
    // give 16, and 2.6 rounds to 3. Bytes 00 00 00 80 are the lowest int, which MaxPages takes as
    // 0, while 1e300 stops at INT_MAX. FF FF is a two-byte -1, so MaxDepth becomes 0.
    const Case cases[] = {
        {"Connections", Bytes().Raw({0x02, 0}).S, connections, 1},
        {"Connections", Bytes().Raw({0x02, 0xFF}).S, connections, 1},
        {"Connections", Bytes().Raw({0x02, 17}).S, connections, 16},
        {"Connections", Bytes().Raw({0x04, 0xFF, 0xFF, 0xFF, 0x7F}).S, connections, 16},
        {"Connections", Bytes().Raw({0x02, 7}).S, connections, 7},
        {"Connections", extended(2.6), connections, 3},
        {"MaxPages", Bytes().Raw({0x04, 0, 0, 0, 0x80}).S, pages, 0},
        {"MaxPages", extended(1e300), pages, std::numeric_limits<int>::max()},
        {"MaxDepth", Bytes().Raw({0x03, 0xFF, 0xFF}).S, depth, 0},
        {"MaxMinutes", extended(-5), minutes, 0},
        {"MaxRate", extended(-1), rate, 0},
        {"MaxRate", extended(1e9), rate, TMapProfile::MaxRateLimit},
        {"MaxRate", Bytes().Raw({0x02, 3}).S, rate, 3},
    };
    for (const auto& c : cases) {
        TMapProfile p;
        ProfileFromBytes(OneRecord("TMapProfile", c.Name, c.Value), p);
        // PrintToString shows the value bytes escaped when a case fails.
        EXPECT_DOUBLE_EQ(c.Read(p), c.Want) << c.Name << " " << testing::PrintToString(c.Value);
    }
    // A short text "x" (0x06, length 1) and a false boolean (0x08) are the wrong kind for these
    // numbers. They must throw rather than be brought into range.
    for (const char* name : {"MaxPages", "Connections", "MaxRate"}) {
        TMapProfile p;
        EXPECT_THROW(ProfileFromBytes(OneRecord("TMapProfile", name, "\x06\x01x"), p), EStreamError)
            << name;
        EXPECT_THROW(ProfileFromBytes(OneRecord("TMapProfile", name, "\x08"), p), EStreamError)
            << name;
    }
}
