/*
 * Routes every prompt through one process-wide service: the one SetPrompts installed, or else a
 * console service that prints to standard error and answers with defaults. ShowMessage and
 * MessageDlg build a PromptMessage and pick its default button. DefaultAnswer decides what a
 * message returns when nobody answers it.
 */
#include "Prompts.h"

#include <cstdio>

namespace tessaly {

namespace {
ConsolePrompts consolePrompts;
PromptService* current = nullptr;
} // namespace

PromptService& Prompts() {
    return current ? *current : consolePrompts;
}

void SetPrompts(PromptService* service) {
    current = service;
}

void ShowMessage(const std::string& text) {
    Prompts().Message({kAppTitle, text, PromptIcon::None, Ok, Ok});
}

PromptButton MessageDlg(const std::string& text, const std::string& caption, PromptIcon icon,
                        int buttons) {
    // Buttons Yes|No give Yes, and Cancel alone gives NoButton.
    PromptButton def = (buttons & Ok) ? Ok : (buttons & Yes) ? Yes : NoButton;
    return Prompts().Message({caption, text, icon, buttons, def});
}

PromptButton DefaultAnswer(const PromptMessage& msg) {
    // A default that is not among the buttons is ignored: Yes|No|Cancel with default Ok falls
    // through to Cancel.
    if (msg.DefaultButton != NoButton && (msg.Buttons & msg.DefaultButton))
        return msg.DefaultButton;
    if (msg.Buttons == Ok)
        return Ok;
    if (msg.Buttons & Cancel)
        return Cancel;
    if (msg.Buttons & No)
        return No;
    // Reached by Yes alone, for which no answer is chosen.
    return NoButton;
}

PromptButton ConsolePrompts::Message(const PromptMessage& msg) {
    std::fprintf(stderr, "%s: %s\n", msg.Caption.c_str(), msg.Text.c_str());
    return DefaultAnswer(msg);
}

std::optional<std::string> ConsolePrompts::ChooseFile(const FileRequest& req) {
    std::fprintf(stderr, "%s: no one to choose a file; cancelled\n",
                 req.Caption.empty() ? kAppTitle : req.Caption.c_str());
    return std::nullopt;
}

std::optional<std::string> ConsolePrompts::InputText(const InputRequest& req) {
    std::fprintf(stderr, "%s: no one to answer \"%s\"; cancelled\n", req.Caption.c_str(),
                 req.Label.c_str());
    return std::nullopt;
}

std::vector<std::string> ConsolePrompts::ChooseFiles(const FileRequest& req) {
    // Reuses ChooseFile only for its cancel line on standard error.
    ChooseFile(req);
    return {};
}

std::optional<std::int32_t> ConsolePrompts::ChooseColor(const ColorRequest& req) {
    std::fprintf(stderr, "%s: no one to choose a colour; cancelled\n",
                 req.Caption.empty() ? kAppTitle : req.Caption.c_str());
    return std::nullopt;
}

} // namespace tessaly
