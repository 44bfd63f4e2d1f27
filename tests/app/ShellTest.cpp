/*
 * Checks the shell helpers with the desktop launcher replaced by a lambda that records each target
 * and returns a chosen code, and with messages captured. The tests cover the error text for each
 * failure code, that OpenDocument launches its path and reports a failure, and that an over-long
 * path is refused before any launch. TearDown clears the launcher with an empty function, and the
 * last test uses that cleared launcher on a file that does not exist.
 */
#include "Shell.h"
#include "ScriptedPrompts.h"

#include <gtest/gtest.h>

using namespace tessaly;

class Shell : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each launch records its target and returns m_Result, which is 42 unless a test changes
        // it; 42 is above every code that has an error text.
        SetShellLauncher([this](const std::string& t) {
            m_Launched.push_back(t);
            return m_Result;
        });
    }
    void TearDown() override { SetShellLauncher({}); }
    ScriptedPrompts m_Prompts;
    std::vector<std::string> m_Launched;
    int m_Result = 42;
};

TEST_F(Shell, FailureCodesShowTheirText) {
    struct Case {
        int Code;
        const char* Text;
    };
    // Codes 0, 2, 31 and 32 each have their own text, 7 falls back to the unknown-error text, and
    // 33 below shows no message at all.
    const Case cases[] = {
        {0, "The operating system is out of memory or resources."},
        {2, "The specified file was not found."},
        {31, "There is no application associated with the given filename extension."},
        {32, "The specified dynamic-link library was not found."},
        {7, "An unknown error occurred when trying to load file in associated application."},
    };
    for (const auto& c : cases) {
        m_Prompts.Messages.clear();
        ShowShellError(c.Code);
        ASSERT_EQ(m_Prompts.Messages.size(), 1u) << c.Code;
        EXPECT_EQ(m_Prompts.Messages[0].Text, std::string("Unable to execute file:\n\n") + c.Text);
        EXPECT_EQ(m_Prompts.Messages[0].Caption, "Error");
        EXPECT_EQ(m_Prompts.Messages[0].Icon, PromptIcon::Warning);
    }
    m_Prompts.Messages.clear();
    ShowShellError(33);
    EXPECT_TRUE(m_Prompts.Messages.empty());
}

TEST_F(Shell, OpenDocumentReportsWhatTheDesktopCouldNotOpen) {
    m_Result = 31;
    OpenDocument("/tmp/report.xyz");
    EXPECT_EQ(m_Launched, std::vector<std::string>{"/tmp/report.xyz"});
    ASSERT_EQ(m_Prompts.Messages.size(), 1u);
    EXPECT_EQ(m_Prompts.Messages[0].Text,
              "Unable to execute file:\n\nThere is no application associated with the given "
              "filename extension.");
}

TEST_F(Shell, TooLongPathIsRefusedAsAMissingFile) {
    // With the leading slash the path is 256 characters, so it is refused with code 2 and a
    // message and the launcher is never called; without the slash the 255 characters reach the
    // launcher, which returns 42.
    std::string longPath = "/" + std::string(255, 'a');
    EXPECT_EQ(ShellOpen(longPath), 2);
    EXPECT_TRUE(m_Launched.empty());
    ASSERT_EQ(m_Prompts.Messages.size(), 1u);
    EXPECT_EQ(m_Prompts.Messages[0].Text,
              "The path to the file is too long, please ensure the path "
              "is less than 255 characters.");
    EXPECT_EQ(ShellOpen(longPath.substr(1)), 42);
}

TEST(ShellDesktop, MissingLocalFileGivesCode2) {
    // With the launcher cleared, a path to a file that does not exist gives code 2.
    SetShellLauncher({});
    EXPECT_EQ(ShellOpen("/no/such/file.html"), 2);
}
