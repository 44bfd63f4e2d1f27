/*
 * These tests check how prompts are answered when nobody answers them. DefaultAnswer picks a reply
 * from the offered buttons and the stated default. MessageDlg goes through a ScriptedPrompts
 * service, which records each message and returns queued answers. ConsolePrompts writes messages
 * to standard error.
 */
#include "ScriptedPrompts.h"

#include <gtest/gtest.h>

using namespace tessaly;

TEST(Prompts, UnansweredMessagesTakeTheirDefault) {
    struct Case {
        int Buttons;
        PromptButton Def;
        PromptButton Answer;
    };
    // A stated default is returned as it is, as Cancel is for Ok|Cancel. With NoButton as the
    // default, Yes|No|Cancel gives Cancel, Yes|No gives No and Ok alone gives Ok.
    const Case cases[] = {
        {Ok, NoButton, Ok},
        {Yes | No, Yes, Yes},
        {Yes | No | Cancel, NoButton, Cancel},
        {Yes | No, NoButton, No},
        {Ok | Cancel, Cancel, Cancel},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DefaultAnswer({"c", "t", PromptIcon::None, c.Buttons, c.Def}), c.Answer);
}

TEST(Prompts, QuestionsDefaultToYesAsDesktopDialogsDo) {
    ScriptedPrompts prompts;
    // No default is passed here; the recorded message shows that a Yes|No question gets Yes as its
    // default, and that is the answer while none is queued.
    EXPECT_EQ(MessageDlg("Sure?", "Confirm", PromptIcon::Question, Yes | No), Yes);
    EXPECT_EQ(prompts.Messages[0].DefaultButton, Yes);
    // Queues No as the answer to the next message.
    prompts.Answer(No);
    EXPECT_EQ(MessageDlg("Sure?", "Confirm", PromptIcon::Question, Yes | No), No);
}

TEST(Prompts, ConsoleServiceWritesToStandardErrorAndCancelsChoosers) {
    ConsolePrompts console;
    // Capture starts before both calls, so their output can be checked after them.
    testing::internal::CaptureStderr();
    EXPECT_EQ(console.Message({"Save Profile", "Save?", PromptIcon::Question,
                               Yes | No | PromptButton::Cancel, NoButton}),
              PromptButton::Cancel);
    // A console cannot choose a file, so the chooser comes back empty.
    EXPECT_FALSE(console.ChooseFile({}).has_value());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Save Profile: Save?"), std::string::npos) << err;
}
