// The address sent for a request: the shortcut taken for plain addresses
// must give exactly what the library's own parse gives, and everything else
// (credentials, fragments, dot segments, odd characters) still goes through
// the library.

#include "HttpHeaderBlock.h"
#include "LibraryUrl.h"

#include <gtest/gtest.h>

namespace {

TEST(RequestUrl, AgreesWithTheLibrary) {
    const char* const cases[] = {
        "http://127.0.0.1:8080/",
        "http://example.com/a/b.html",
        "https://example.com/a/b.html?x=1&y=%20z",
        "http://example.com:80/",
        "https://example.com:443/a",
        "http://example.com:0080/",
        "http://example.com:99999/",
        "http://example.com/?",
        "http://example.com/a?",
        "http://example.com/%2f%7E",
        "http://example.com/%zz",
        "http://example.com/a%",
        "http://example.com/.htaccess",
        "http://example.com/a/./b",
        "http://example.com/a/../b",
        "http://example.com/a/..",
        "http://example.com/a/.",
        "http://example.com/a/.?q",
        "http://example.com/a?b/../c",
        "http://example.com/a#frag",
        "http://user:pw@example.com/",
        "http://Example.COM/",
        "HTTP://example.com/",
        "http://example.com",
        "http://example.com?q",
        "http://example.com./",
        "http://.example.com/",
        "http://example.com/a b",
        "http://example.com/a\\b",
        "http://example.com/a|b{c}",
        "http://example.com/\xc3\xa9",
        "http://[::1]:8080/",
        "http://exa_mple.com/",
        "https://2//::::/",
        "http://127.1/",
        "http://0x7f.0.0.1/",
        "http://010.0.0.1/",
        "http://1.2.3.4.5/",
        "http://256.1.1.1/",
        "http://2a.example/",
        "http://example.0x1/",
        "http://a..b/",
        "http://example.com/a;b=c/d,e*f+g$h!i'j(k)l@m:n",
    };
    for (const std::string url : cases) {
        SCOPED_TRACE(url);
        std::string request, scheme, user, password;
        const bool ok = CrackRequestURL(url, request, scheme, user, password);
        const std::optional<std::string> expected = LibraryRequestURL(url);
        ASSERT_EQ(ok, expected.has_value());
        if (ok) {
            EXPECT_EQ(request, *expected);
            EXPECT_EQ(scheme, url.substr(0, url.find(':')) == "https" ? "https" : "http");
        }
    }
}

TEST(RequestUrl, CredentialsAreTakenOutOfTheAddress) {
    std::string request, scheme, user, password;
    ASSERT_TRUE(
        CrackRequestURL("http://me:s%40cret@example.com/a", request, scheme, user, password));
    EXPECT_EQ(request, "http://example.com/a");
    EXPECT_EQ(user, "me");
    EXPECT_EQ(password, "s@cret");
}

} // namespace
