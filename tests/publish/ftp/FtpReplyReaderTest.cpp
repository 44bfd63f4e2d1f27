/*
 * Tests the FTP reply reader and the helpers beside it. TFtpReplyReader takes raw bytes through
 * Append and hands out whole lines through NextLine, keeping an unfinished tail (Held) for the
 * next call, within a 4095-byte buffer and a cap on the size of one reply. ParseReplyCode and
 * IsFinalReply read a line's numeric code and whether it ends a multi-line reply.
 * ExtractDirResult, ParsePasvPort, FormatTransferStatistics and EscapeServerText turn reply text
 * into a folder, a port, a summary line and printable text. Table rows run through gtest
 * parameterised suites, so each row passes or fails on its own.
 */
#include "FtpReplyReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds the whole input to a fresh reader in one Append, drains every complete line NextLine
// yields, and, when asked, reports how many bytes stayed unconsumed. One Append is enough because
// every table input is far below the 4095-byte buffer.
std::vector<std::string> Lines(const std::string& input, bool acceptLF, int* held = nullptr) {
    TFtpReplyReader reader;
    reader.Append(input.data(), int(input.size()));
    std::vector<std::string> lines;
    std::string line;
    while (reader.NextLine(acceptLF, line))
        lines.push_back(line);
    if (held)
        *held = reader.Held();
    return lines;
}

// One row of the split table: the raw bytes, whether a bare LF ends a line, the lines expected and
// the count of bytes expected to stay held.
struct SplitCase {
    std::string Input;
    bool AcceptLf;
    std::vector<std::string> Lines;
    int Held;
};

class ReplyReaderSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ReplyReaderSplit, CutsLinesAndKeepsTheRest) {
    const SplitCase& c = GetParam();
    // Starts at -1 so that a Held count never written shows up as a mismatch instead of passing as
    // zero.
    int held = -1;
    EXPECT_EQ(Lines(c.Input, c.AcceptLf, &held), c.Lines);
    EXPECT_EQ(held, c.Held);
}

// Traced: "220-one\r\n220-two\r\n220 three\r\n331 pa" yields three lines and holds "331 pa", 6
// bytes. "220 ready\n" without acceptLF yields nothing and holds all 10 bytes. "\r\n\n" yields two
// empty lines.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyReaderSplit,
    ::testing::Values(SplitCase{"220 ready\r\n", true, {"220 ready"}, 0},
                      SplitCase{"220 ready\n", true, {"220 ready"}, 0},
                      // Without ftpAcceptLF a bare line feed does not end the line.
                      SplitCase{"220 a\nb\r\n", false, {"220 a\nb"}, 0},
                      SplitCase{"220 ready\n", false, {}, 10},
                      SplitCase{"220-one\r\n220-two\r\n220 three\r\n331 pa",
                                true,
                                {"220-one", "220-two", "220 three"},
                                6},
                      // Every trailing CR and LF goes, nothing in the middle.
                      SplitCase{"250 x\r\r\n", true, {"250 x"}, 0},
                      SplitCase{"\r\n\n", true, {"", ""}, 0}, SplitCase{"", true, {}, 0}));

// Of 5000 bytes offered only 4095 are taken, and Append returns that count, so a caller must offer
// the rest later. With the buffer full and no line end in it, NextLine gives nothing; that is the
// state Full reports.
TEST(ReplyReader, TakesAtMost4095BytesAndReportsAFullBuffer) {
    TFtpReplyReader reader;
    const std::string big(5000, 'x');
    EXPECT_EQ(reader.Append(big.data(), int(big.size())), 4095);
    EXPECT_EQ(reader.Space(), 0);
    EXPECT_TRUE(reader.Full());
    std::string line;
    EXPECT_FALSE(reader.NextLine(true, line));
}

// "220 " plus 4090 x's plus "\n" is 4095 bytes, exactly the buffer. The line comes out as 4094
// bytes without its LF, and Space returns to 4095, so the consumed bytes are freed.
TEST(ReplyReader, ALineOf4094BytesStillFits) {
    TFtpReplyReader reader;
    const std::string input = "220 " + std::string(4090, 'x') + "\n";
    EXPECT_EQ(reader.Append(input.data(), int(input.size())), int(input.size()));
    std::string line;
    ASSERT_TRUE(reader.NextLine(true, line));
    EXPECT_EQ(line.size(), 4094u);
    EXPECT_EQ(reader.Space(), 4095);
}

// One row: the line, the code ParseReplyCode should return, and whether IsFinalReply should treat
// the line as the last one of a reply.
struct CodeCase {
    std::string Line;
    int Code;
    bool Final;
};

class ReplyCode : public ::testing::TestWithParam<CodeCase> {};

TEST_P(ReplyCode, ReadsCodeAndFinality) {
    EXPECT_EQ(ParseReplyCode(GetParam().Line), GetParam().Code) << GetParam().Line;
    EXPECT_EQ(IsFinalReply(GetParam().Line), GetParam().Final) << GetParam().Line;
}

// Per these rows, the code is still read after leading blanks, CR, LF or a plus sign, but such a
// line is not final. A minus is kept as a sign, a line with no digits gives 0, and an over-long
// number stops at 999999999. A bare "226" counts as final.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyCode,
    ::testing::Values(CodeCase{"220 ready", 220, true}, CodeCase{"220-welcome", 220, false},
                      CodeCase{"226", 226, true}, CodeCase{" 230 indented", 230, false},
                      CodeCase{"\t\r\n+331 sign", 331, false}, CodeCase{"-5 x", -5, false},
                      CodeCase{"text without code", 0, false}, CodeCase{"", 0, false},
                      CodeCase{"99999999999999999999 x", 999999999, true}));

struct DirCase {
    std::string Line;
    std::string Dir;
};

class DirResult : public ::testing::TestWithParam<DirCase> {};

// The rows expect the text inside the first pair of quotes, with a doubled quote standing for one
// quote. An unclosed quote runs to the end of the line, and a line without quotes gives an empty
// string.
TEST_P(DirResult, TakesTheQuotedFolder) {
    EXPECT_EQ(ExtractDirResult(GetParam().Line), GetParam().Dir) << GetParam().Line;
}

INSTANTIATE_TEST_SUITE_P(Cases, DirResult,
                         ::testing::Values(DirCase{"257 \"/pub/site\" is current directory.",
                                                   "/pub/site"},
                                           DirCase{"257 \"/a \"\"q\"\" b\" created", "/a \"q\" b"},
                                           DirCase{"250 \"/x\"\"\"", "/x\""},
                                           DirCase{"250 \"/open ended", "/open ended"},
                                           DirCase{"250 CWD command successful.", ""},
                                           DirCase{"257 MKD \"dir\" ok", "dir"}));

// Ok says whether ParsePasvPort should succeed; Port is checked only in that case.
struct PasvCase {
    std::string Reply;
    bool Ok;
    int Port;
};

class PasvPort : public ::testing::TestWithParam<PasvCase> {};

TEST_P(PasvPort, ReadsThePortFields) {
    int port = -1;
    EXPECT_EQ(ParsePasvPort(GetParam().Reply, port), GetParam().Ok) << GetParam().Reply;
    if (GetParam().Ok) {
        EXPECT_EQ(port, GetParam().Port) << GetParam().Reply;
    }
}

// The port is the fifth field times 256 plus the sixth: 195*256+80 = 50000 and 4*256+1 = 1025.
// Parentheses are optional, and five fields or none fail. For 256 in the fifth field, 256*256+1 =
// 65537, which wraps to 1 in 16 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasvPort,
    ::testing::Values(PasvCase{"227 Entering Passive Mode (127,0,0,1,195,80).", true, 50000},
                      PasvCase{"227 Entering Passive Mode (10,9,8,7,0,21)", true, 21},
                      PasvCase{"227 Entering Passive Mode 127,0,0,1,4,1", true, 1025},
                      // The port wraps around as the byte arithmetic does.
                      PasvCase{"227 (1,2,3,4,256,1)", true, 1},
                      PasvCase{"227 (1,2,3,4,5)", false, 0}, PasvCase{"227 ok", false, 0}));

// With 0 ms no rate is printed. 1000 bytes in 500 ms gives 2000 per second even though the seconds
// round down to 0. 20000000 bytes in 2500 ms gives 8000000 per second, and 20000000*1000 already
// exceeds 32 bits.
TEST(TransferStatistics, ScalesSmallAndLargeCountsWithoutOverflow) {
    EXPECT_EQ(FormatTransferStatistics(1000, 0), "! 1000 bytes received/sent in 0 seconds");
    EXPECT_EQ(FormatTransferStatistics(1000, 500),
              "! 1000 bytes received/sent in 0 seconds (2000 Bytes/sec)");
    EXPECT_EQ(FormatTransferStatistics(20000000, 2500),
              "! 20000000 bytes received/sent in 2 seconds (8000000 Bytes/sec)");
}

struct EscapeCase {
    std::string In;
    std::string Out;
};

class EscapeText : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeText, ShowsControlsAndBrokenBytesEscaped) {
    EXPECT_EQ(EscapeServerText(GetParam().In), GetParam().Out);
}

// Valid UTF-8 passes through unchanged. C0 controls, DEL, C1 controls (as UTF-8 or as a lone
// byte), cut sequences, over-long forms, surrogates and NUL each become \xNN per byte. A literal
// backslash is doubled, so text that already reads "\x1b" cannot pass for an escape made here.
INSTANTIATE_TEST_SUITE_P(
    Cases, EscapeText,
    ::testing::Values(EscapeCase{"250 plain text", "250 plain text"},
                      EscapeCase{"550 caf\xc3\xa9 \xe2\x82\xac", "550 caf\xc3\xa9 \xe2\x82\xac"},
                      EscapeCase{"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
                      EscapeCase{"a\tb\x7f", "a\\x09b\\x7f"},
                      // C1 controls, as UTF-8 and as a lone byte; a cut sequence
                      EscapeCase{"\xc2\x9b"
                                 "2J \x9b \xe2\x82",
                                 "\\xc2\\x9b2J \\x9b \\xe2\\x82"},
                      // an over-long encoding of "/" and a surrogate
                      EscapeCase{"\xc0\xaf \xed\xa0\x80", "\\xc0\\xaf \\xed\\xa0\\x80"},
                      EscapeCase{"C:\\x1b", "C:\\\\x1b"},
                      EscapeCase{std::string("nul\0!", 5), "nul\\x00!"}));

// Feeds 1006-byte continuation lines one by one until ReplyTooLong turns true. The loop is bounded
// at MaxReplySize plus one line, so a reader that never trips fails instead of looping forever.
// After Clear, 200 replies of 1008 bytes each, every one closed by "211 end", add up to 201600
// bytes but never trip the limit.
TEST(ReplyReader, AReplyPast64KBIsTooLongUntilItsFinalLineResetsTheCount) {
    TFtpReplyReader reader;
    std::string line;
    const std::string continuation = "211-" + std::string(1000, 'f') + "\r\n";
    size_t taken = 0;
    while (!reader.ReplyTooLong()) {
        ASSERT_EQ(reader.Append(continuation.data(), int(continuation.size())),
                  int(continuation.size()));
        ASSERT_TRUE(reader.NextLine(true, line));
        taken += continuation.size();
        ASSERT_LE(taken, TFtpReplyReader::MaxReplySize + continuation.size());
    }
    EXPECT_GT(taken, TFtpReplyReader::MaxReplySize);
    // A reader cleared for a new connection starts counting afresh, and
    // short replies never add up.
    reader.Clear();
    for (int i = 0; i < 200; ++i) {
        const std::string reply = "211-x\r\n" + std::string(990, 'y') + "\r\n211 end\r\n";
        reader.Append(reply.data(), int(reply.size()));
        while (reader.NextLine(true, line))
            EXPECT_FALSE(reader.ReplyTooLong());
    }
}

} // namespace
