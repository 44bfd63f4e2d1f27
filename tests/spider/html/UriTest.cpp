#include "Uri.h"
#include "UnicodeText.h"

#include <gtest/gtest.h>

#include <ostream>

namespace tessaly::html {
namespace {

std::string U8(const std::u16string& s) {
    return Utf16ToUtf8(s);
}

// A component written as text, or "-" when absent.
std::string Show(const TUriComponent& c) {
    return c.Present ? U8(c.Value) : "-";
}

struct TParseCase {
    const char* Text;
    // scheme|user|password|host|port|path|query|fragment
    const char* Components;
};

std::ostream& operator<<(std::ostream& os, const TParseCase& c) {
    return os << c.Text;
}

class UriParse : public ::testing::TestWithParam<TParseCase> {};

TEST_P(UriParse, SplitsAndComposesBack) {
    TUri uri;
    std::u16string text = Utf8ToUtf16(GetParam().Text);
    ASSERT_TRUE(uri.Parse(text));
    std::string parts = Show(uri.Scheme) + "|" + Show(uri.User) + "|" + Show(uri.Password) + "|" +
                        Show(uri.Host) + "|" + Show(uri.Port) + "|" + U8(uri.Path) + "|" +
                        Show(uri.Query) + "|" + Show(uri.Fragment);
    EXPECT_EQ(parts, GetParam().Components);
    EXPECT_EQ(U8(uri.Compose()), GetParam().Text);
}

const TParseCase kParseCases[] = {
    {"http://www.example.com/a/b.html?x=1&y=2#top",
     "http|-|-|www.example.com|-|/a/b.html|x=1&y=2|top"},
    {"ftp://user:p%41ss@host.net:21/dir/", "ftp|user|p%41ss|host.net|21|/dir/|-|-"},
    {"https://user@h:/", "https|user|-|h||/|-|-"},
    {"HTTP://H", "HTTP|-|-|H|-||-|-"},
    {"mailto:someone@example.com", "mailto|-|-|-|-|someone@example.com|-|-"},
    {"page.html", "-|-|-|-|-|page.html|-|-"},
    {"../up/x.html", "-|-|-|-|-|../up/x.html|-|-"},
    {"//other.host/p", "-|-|-|other.host|-|/p|-|-"},
    {"?", "-|-|-|-|-|||-"},
    {"#", "-|-|-|-|-||-|"},
    {"", "-|-|-|-|-||-|-"},
    {"//", "-|-|-|-|-|//|-|-"},
    {"///x", "-|-|-||-|/x|-|-"},
    {"a?b#c?d#e", "-|-|-|-|-|a|b|c?d#e"},
    {"1http:x", "-|-|-|-|-|1http:x|-|-"},
    {"c:\\dir\\file", "c|-|-|-|-|\\dir\\file|-|-"},
    {"http://h?q", "http|-|-|h|-||q|-"},
    // IPv6 hosts keep their brackets; the port's colon follows the "]"
    {"http://[::1]:8080/", "http|-|-|[::1]|8080|/|-|-"},
    {"http://[::1]", "http|-|-|[::1]|-||-|-"},
    {"https://u:p@[2001:DB8::a:1]:443/x?q#f", "https|u|p|[2001:DB8::a:1]|443|/x|q|f"},
    {"http://[1:2:3:4:5:6:7:8]/", "http|-|-|[1:2:3:4:5:6:7:8]|-|/|-|-"},
    {"http://[::ffff:192.0.2.1]:80/", "http|-|-|[::ffff:192.0.2.1]|80|/|-|-"},
    {"http://[fe80::]/", "http|-|-|[fe80::]|-|/|-|-"},
    {"http://[::]/", "http|-|-|[::]|-|/|-|-"},
    {"http://[v7.a:b]/", "http|-|-|[v7.a:b]|-|/|-|-"},
};
INSTANTIATE_TEST_SUITE_P(Cases, UriParse, ::testing::ValuesIn(kParseCases));

TEST(UriParse, InvalidComponentClearsAll) {
    for (const char* text :
         {"http://host_name/x", "http://h:8o/", "http://us er@h/", "http://a@b@c/",
          "http://u%4G@h/", "http://u%4@h/", "http://h\xC3\xA9/",
          // IPv6 hosts that are not well formed
          "http://[::1/", "http://::1/", "http://[::1]x/", "http://[::1]:8o/", "http://[]/",
          "http://[:1]/", "http://[1:]/", "http://[1::2::3]/", "http://[1:2:3:4:5:6:7:8:9]/",
          "http://[1::2:3:4:5:6:7:8]/", "http://[12345::]/", "http://[::1.2.3.256]/",
          "http://[::1.2.3]/", "http://[::01.2.3.4]/", "http://[g::1]/", "http://[fe80::1%25en0]/",
          "http://[v.x]/", "http://[v7.]/", "http://[::1]]/"}) {
        TUri uri;
        uri.Path = u"stale";
        EXPECT_FALSE(uri.Parse(Utf8ToUtf16(text))) << text;
        EXPECT_EQ(U8(uri.Compose()), "") << text;
    }
}

TEST(Uri, ClearQueryAndFragmentGiveBareAddress) {
    TUri uri;
    ASSERT_TRUE(uri.Parse(u"http://h/list.php?page=2#x"));
    uri.ClearQuery();
    uri.ClearFragment();
    EXPECT_EQ(uri.Compose(), u"http://h/list.php");
}

TEST(Uri, ComposeAddsSlashBetweenHostAndRelativePath) {
    TUri uri;
    uri.Host.Set(u"h");
    uri.Path = u"x";
    EXPECT_EQ(uri.Compose(), u"//h/x");
}

struct TResolveCase {
    const char* Base;
    const char* Link;
    const char* Expected; // nullptr: does not resolve
};

std::ostream& operator<<(std::ostream& os, const TResolveCase& c) {
    return os << c.Base << " + " << c.Link;
}

class UriResolve : public ::testing::TestWithParam<TResolveCase> {};

TEST_P(UriResolve, GivesExpectedAddress) {
    std::u16string result = u"stale";
    bool ok = ResolveURI(Utf8ToUtf16(GetParam().Base), Utf8ToUtf16(GetParam().Link), result);
    if (GetParam().Expected) {
        EXPECT_TRUE(ok);
        EXPECT_EQ(U8(result), GetParam().Expected);
    } else {
        EXPECT_FALSE(ok);
        EXPECT_EQ(result, u"");
    }
}

constexpr const char* kPage = "http://h/a/b/page.html";

const TResolveCase kResolveCases[] = {
    {kPage, "../x.html", "http://h/a/x.html"},
    {kPage, "./x.html", "http://h/a/b/x.html"},
    {kPage, "x.html", "http://h/a/b/x.html"},
    {kPage, "/x.html", "http://h/x.html"},
    {kPage, "//other/p/../q", "http://other/p/../q"},
    {"https://h/a/", "//other", "https://other"},
    {kPage, "?q=1", "http://h/a/b/?q=1"},
    {kPage, "#part", "http://h/a/b/page.html#part"},
    {"http://h/a/b/page.html#old", "", "http://h/a/b/page.html"},
    {"http://h/a/b/page.html?q#old", "#", "http://h/a/b/page.html?q#"},
    {kPage, "mailto:me@h", "mailto:me@h"},
    {kPage, "HTTP://Other/./x/../y", "HTTP://Other/./x/../y"},
    {kPage, "x.html?a=../b#c", "http://h/a/b/x.html?a=../b#c"},
    {kPage, ".", "http://h/a/b/"},
    {kPage, "..", "http://h/a/"},
    {kPage, "g/..", "http://h/a/b/"},
    {kPage, "../../../x", "http://h/../x"},
    {"http://u:p@h:8080/a/page", "x", "http://u:p@h:8080/a/x"},
    {"http://h", "x.html", "http://h/x.html"},
    {"http://h/a/b/", "http://host_name/x", nullptr},
    {"http://host_name/a/", "x.html", nullptr},
    // against an IPv6 host
    {"http://[::1]:8080/a/page.html", "../x.html", "http://[::1]:8080/x.html"},
    {"http://[::1]:8080/a/page.html", "?q", "http://[::1]:8080/a/?q"},
    {"http://[::1]:8080/a/page.html", "//[2001:db8::2]/y", "http://[2001:db8::2]/y"},
    {"http://[::1]/", "http://[::1]:81/z", "http://[::1]:81/z"},
    {"http://[::1]:8080/a/", "//[::1/y", nullptr},
};
INSTANTIATE_TEST_SUITE_P(Cases, UriResolve, ::testing::ValuesIn(kResolveCases));

struct TDotCase {
    const char* Path;
    const char* Expected;
};

std::ostream& operator<<(std::ostream& os, const TDotCase& c) {
    return os << c.Path;
}

class UriDotSegments : public ::testing::TestWithParam<TDotCase> {};

TEST_P(UriDotSegments, RemovedInListedOrder) {
    EXPECT_EQ(U8(RemoveDotSegments(Utf8ToUtf16(GetParam().Path))), GetParam().Expected);
}

const TDotCase kDotCases[] = {
    // 1. "./" at the start or after "/"
    {"./a", "/a"},
    {"././a/./b/", "/a/b/"},
    {"a./b/.../c", "/a./b/.../c"},
    // 2. a final "."
    {".", ""},
    {"/a/.", "/a/"},
    {"/a.", "/a."},
    // 3. "/../" with the segment before it, but not at the very start or after ".."
    {"/a/b/../c", "/a/c"},
    {"a/../c", "/c"},
    {"/a/b/../../c", "/c"},
    {"/a/../../c", "/../c"},
    {"/../a", "/../a"},
    {"../../a", "/../../a"},
    {"a/../../b", "/../b"},
    {"a//../b", "/a/b"},
    // 4. a final "/.."
    {"/a/b/..", "/a/"},
    {"/a/..", "/"},
    {"a/..", "/a/.."},
    {"/..", "/.."},
    {"/../..", "/"},
    // 5. a leading "/"
    {"", ""},
    {"a", "/a"},
};
INSTANTIATE_TEST_SUITE_P(Cases, UriDotSegments, ::testing::ValuesIn(kDotCases));

} // namespace
} // namespace tessaly::html
