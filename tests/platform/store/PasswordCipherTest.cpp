// The password cipher: round trips, and everything that is not its own
// output under this key reads as no password.
#include "PasswordCipher.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tessaly {
namespace {

class PasswordCipherTest : public ::testing::Test {
  protected:
    QTemporaryDir m_Dir;
    std::string KeyFile() const { return m_Dir.path().toStdString() + "/sub/user-store.key"; }
};

// Five texts: an ordinary one, an empty one, one with a non-ASCII letter, quotes and a newline, a
// long one, and one with an embedded NUL. The three-argument string constructor keeps that NUL,
// which a C string would end at.
TEST_F(PasswordCipherTest, RoundTripsWithAFreshNoncePerCall) {
    TPasswordCipher cipher(KeyFile());
    for (std::string text : {std::string("pw-Secret1"), std::string(""), std::string("ä \"q\"\n"),
                             std::string(1000, 'x'), std::string("a\0b", 3)}) {
        auto a = cipher.EncryptPassword(text);
        auto b = cipher.EncryptPassword(text);
        ASSERT_TRUE(a && b);
        // Two sealings of the same text must differ, so each call has to draw a new nonce; equal
        // output means one nonce was used twice.
        EXPECT_NE(*a, *b) << "same nonce twice";
        EXPECT_FALSE(a->empty()); // even empty text is stored as something
        // Every sealed character must lie in 0x21..0x7e: printable ASCII, with no space and no
        // control byte.
        for (char c : *a)
            EXPECT_TRUE(c >= 0x21 && c < 0x7f) << "not printable: " << int(c);
        EXPECT_EQ(cipher.DecryptPassword(*a), text);
    }
    // The key was made owner-only.
    struct stat st {};
    // Masking with 07777 keeps only the permission and special bits, so the file-type bits of
    // st_mode don't spoil the comparison.
    ASSERT_EQ(::stat(KeyFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// One good sealed text is read back in seven bad ways: under another key, with one character
// changed, cut short, cut to five characters, as plain text, with a prefix but no valid body, and
// empty. Each must decrypt to the empty string.
TEST_F(PasswordCipherTest, ForeignOrDamagedTextReadsAsEmpty) {
    TPasswordCipher cipher(KeyFile());
    std::string sealed = *cipher.EncryptPassword("pw-Secret1");
    QTemporaryDir other;
    TPasswordCipher otherKey(other.path().toStdString() + "/user-store.key");
    ASSERT_TRUE(otherKey.EncryptPassword("x"));
    std::string flipped = sealed;
    // Setting index 10 to 'A', or to 'B' if it already is 'A', always changes that character.
    flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
    for (const std::string& bad :
         {otherKey.DecryptPassword(sealed), cipher.DecryptPassword(flipped),
          cipher.DecryptPassword(sealed.substr(0, sealed.size() - 4)),
          cipher.DecryptPassword(sealed.substr(0, 5)), cipher.DecryptPassword("plain text"),
          cipher.DecryptPassword("g1:!!!!"), cipher.DecryptPassword("")})
        EXPECT_EQ(bad, "");
    // No key file at all.
    QTemporaryDir none;
    // A cipher whose key file does not exist gives the empty string on decrypt.
    EXPECT_EQ(TPasswordCipher(none.path().toStdString() + "/k").DecryptPassword(sealed), "");
    EXPECT_FALSE(QFile::exists(none.path() + "/k")); // reading makes no key
}

// The key is overwritten after it has been used. The cipher must then refuse to encrypt and say
// "damaged", and it can no longer open old sealed text.
TEST_F(PasswordCipherTest, DamagedKeyFileIsReportedNotReplaced) {
    TPasswordCipher cipher(KeyFile());
    std::string sealed = *cipher.EncryptPassword("pw");
    QFile key(QString::fromStdString(KeyFile()));
    ASSERT_TRUE(key.open(QIODevice::WriteOnly));
    key.write("not a key\n");
    key.close();
    std::string why;
    EXPECT_FALSE(cipher.EncryptPassword("pw", &why));
    EXPECT_NE(why.find("damaged"), std::string::npos) << why;
    EXPECT_EQ(cipher.DecryptPassword(sealed), "");
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    // Reading back the exact bytes shows the damaged key was left in place, not replaced by a new
    // one.
    EXPECT_EQ(key.readAll(), "not a key\n");
}

} // namespace
} // namespace tessaly
