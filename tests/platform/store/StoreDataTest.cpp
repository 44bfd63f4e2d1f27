// The store's keys and values in memory and in their text form.
#include "StoreData.h"
#include "StoreText.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

// A deep key path with spaces in its names, shared by two round-trip cases.
const char* const kSite = "Software\\Quorvane Software\\Internet\\Profiles\\My Site";

// Each case stresses the text form. There are quotes, a backslash, CR LF and a tab in a value. A
// key holds brackets and a literal "%41". There are non-ASCII names, bytes that are not valid
// UTF-8, a control character and an embedded NUL. One name and value are empty, and one name
// starts with ';', which the reader otherwise takes as a comment.
TEST(StoreData, TextRoundTripKeepsAwkwardNamesAndValues) {
    struct Case {
        std::string Key, Name, Value;
    } cases[] = {
        {kSite, "HostName", "ftp.example.com"},
        {kSite, "Comment", "say \"hi\"\\back\\slash\r\nnext line\tend"},
        {"Root\\a [b] %41 c", "na\"me", "x"},
        {"Root\\Überseite", "Wert", "grüße ✓"},
        {"Root\\bad utf8 \xff\xfe", "v\x01", std::string("nul\0byte", 8)},
        {"Root\\empty", "", ""},
        {"Root\\semi", ";name", "; not a comment"},
    };
    StoreData data;
    for (const Case& c : cases)
        ASSERT_TRUE(data.SetValue(c.Key, c.Name, c.Value)) << c.Key;
    std::string text = data.ToText();
    StoreData back;
    std::string error;
    ASSERT_TRUE(back.FromText(text, error)) << error << "\n" << text;
    // The whole data must compare equal, and each value must also read back on its own.
    EXPECT_TRUE(back == data);
    for (const Case& c : cases)
        EXPECT_EQ(back.Value(c.Key, c.Name), c.Value) << c.Key;
    // Every line of the file is one key or one value, whatever the values hold.
    EXPECT_NE(text.find("\"Comment\"=\"say \\\"hi\\\"\\\\back\\\\slash\\r\\nnext line\\tend\""),
              std::string::npos);
    // In a key line, '[' and ']' become %5B and %5D, and '%' itself becomes %25. The literal "%41"
    // therefore reads back as those three characters, not as 'A'. The backslash between names is
    // kept as is.
    EXPECT_NE(text.find("[Root\\a %5Bb%5D %2541 c]"), std::string::npos);
}

// The second SetValue differs from the first only in case, so it overwrites "21" with "2121"
// instead of adding a key. Case is also ignored for non-ASCII letters such as Ä and ä.
TEST(StoreData, NamesKeepCaseButLookupsIgnoreIt) {
    StoreData data;
    data.SetValue("Software\\Sites\\My Site", "Port", "21");
    data.SetValue("software\\SITES\\my site", "port", "2121");
    data.SetValue("Software\\Sites\\Ärger", "x", "1");
    EXPECT_EQ(data.Value("SOFTWARE\\sites\\MY SITE", "PORT"), "2121");
    EXPECT_EQ(data.Value("Software\\Sites\\ärger", "X"), "1");
    // Only one "My Site" is listed, and it keeps the spelling from the first SetValue.
    EXPECT_EQ(data.SubKeys("Software\\Sites"), (std::vector<std::string>{"My Site", "Ärger"}));
    // The first spelling of the value name stays.
    EXPECT_EQ(data.Values("Software\\Sites\\My Site").front().first, "Port");
}

// Sorting ignores case, so "Alpha, beta, Delta, gamma" comes out, not the byte order "Alpha,
// Delta, beta, gamma". Only direct children are listed, so beta\child is absent. A missing key
// gives an empty list.
TEST(StoreData, SubKeysAreInCaseBlindAlphabeticalOrder) {
    StoreData data;
    for (const char* name : {"beta", "Alpha", "gamma", "Delta"})
        data.CreateKey(std::string("K\\") + name);
    data.CreateKey("K\\beta\\child");
    EXPECT_EQ(data.SubKeys("K"), (std::vector<std::string>{"Alpha", "beta", "Delta", "gamma"}));
    EXPECT_TRUE(data.SubKeys("Missing").empty());
}

// Value returns an optional. A stored empty string is present, while a missing name or a missing
// key gives nullopt.
TEST(StoreData, AbsentDiffersFromEmpty) {
    StoreData data;
    data.SetValue("K", "empty", "");
    EXPECT_EQ(data.Value("K", "empty"), "");
    EXPECT_EQ(data.Value("K", "other"), std::nullopt);
    EXPECT_EQ(data.Value("Missing", "empty"), std::nullopt);
}

// DeleteValue ignores case in the name ("V" removes "v") and keeps the key. DeleteTree ignores
// case in the path and removes the key with all its descendants. Paths are matched by whole names,
// so "A\BB" survives deleting "A\B".
TEST(StoreData, DeleteValueAndTree) {
    StoreData data;
    data.SetValue("A\\B", "v", "1");
    data.SetValue("A\\B\\C", "v", "2");
    data.SetValue("A\\BB", "v", "3");
    data.DeleteValue("A\\B", "V");
    EXPECT_EQ(data.Value("A\\B", "v"), std::nullopt);
    EXPECT_TRUE(data.HasKey("A\\B"));
    data.DeleteTree("a\\b");
    EXPECT_FALSE(data.HasKey("A\\B"));
    EXPECT_FALSE(data.HasKey("A\\B\\C"));
    EXPECT_EQ(data.Value("A\\BB", "v"), "3"); // a sibling with the same start stays
}

TEST(StoreData, PathsWithAnEmptyNameAreRefused) {
    StoreData data;
    data.SetValue("A\\B", "v", "1");
    // Each bad path holds an empty name: the empty path, a trailing backslash, a leading backslash
    // or a doubled one.
    for (const char* bad : {"", "A\\", "\\A", "A\\\\B"}) {
        EXPECT_FALSE(data.DeleteTree(bad)) << bad;
        EXPECT_FALSE(data.SetValue(bad, "v", "x")) << bad;
    }
    EXPECT_EQ(data.Value("A\\B", "v"), "1");
}

// Each text fails on a known line, and the error must name that line. A failed FromText must also
// leave the earlier contents untouched.
TEST(StoreData, DamagedTextIsRefusedWithItsLine) {
    struct Case {
        const char* Text;
        const char* Line;
    } cases[] = {
        {"something else\n", "line 1"},
        {"Tessaly user store 1\n\"v\"=\"x\"\n", "line 2"},
        {"Tessaly user store 1\n[A]\n\"v\"=\"unterminated\n", "line 3"},
        {"Tessaly user store 1\n[A]\n\"v\"=\"bad \\q escape\"\n", "line 3"},
        {"Tessaly user store 1\n[A]\n\"v\"=\"x\" trailing\n", "line 3"},
        {"Tessaly user store 1\n[A\\\\B]\n", "line 2"},
        {"Tessaly user store 1\n[A%ZZ]\n", "line 2"},
        {"Tessaly user store 1\n[A%5CB]\n", "line 2"},
        {"Tessaly user store 1\n[A]\n\"v\"=\"\\x4\"\n", "line 3"},
        {"Tessaly user store 1\n[A]\nv=x\n", "line 3"},
    };
    // The cases are: a wrong first line, a value before any key, an unterminated value, an unknown
    // escape \q, and text after the closing quote. Then come an empty name in a key, a bad percent
    // escape, a %5C that would decode to a backslash inside one name, a \x escape followed by a
    // single hex digit, and an unquoted name.
    for (const Case& c : cases) {
        StoreData data;
        data.SetValue("Kept", "v", "1");
        std::string error;
        EXPECT_FALSE(data.FromText(c.Text, error)) << c.Text;
        EXPECT_NE(error.find(c.Line), std::string::npos) << c.Text << " -> " << error;
        EXPECT_EQ(data.Value("Kept", "v"), "1"); // unchanged
    }
}

// CR LF line ends, ';' comment lines and blank lines are accepted. Wholly empty text is also
// accepted, without the first line that other text needs, and it leaves no keys behind.
TEST(StoreData, ReadsCrLfAndCommentsAndAnEmptyFile) {
    StoreData data;
    std::string error;
    ASSERT_TRUE(
        data.FromText("Tessaly user store 1\r\n; note\r\n\r\n[A]\r\n\"v\"=\"1\"\r\n", error))
        << error;
    EXPECT_EQ(data.Value("A", "v"), "1");
    ASSERT_TRUE(data.FromText("", error));
    EXPECT_FALSE(data.HasKey("A"));
}

} // namespace
} // namespace tessaly
