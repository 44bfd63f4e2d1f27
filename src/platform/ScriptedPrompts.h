#pragma once
// A prompt service for tests: answers from a script given in advance and
// records everything that was shown.
#include "Prompts.h"

#include <deque>
#include <functional>
#include <vector>

namespace tessaly {

class ScriptedPrompts : public PromptService {
  public:
    ScriptedPrompts() { SetPrompts(this); }
    ~ScriptedPrompts() override { SetPrompts(nullptr); }
    ScriptedPrompts(const ScriptedPrompts&) = delete;
    ScriptedPrompts& operator=(const ScriptedPrompts&) = delete;

    // Answers for the next messages, in order; with none left a message takes
    // its default answer.
    void Answer(PromptButton b) { m_Answers.push_back(b); }
    // The next file chooser returns this path (nothing = the user cancels).
    void ChooseFileNext(std::optional<std::string> path) { m_Files.push_back(std::move(path)); }
    void InputNext(std::optional<std::string> text) { m_Inputs.push_back(std::move(text)); }
    // The next multiple-file chooser returns these paths (empty = cancelled).
    void ChooseFilesNext(std::vector<std::string> paths) { m_FileSets.push_back(std::move(paths)); }
    // The next colour chooser returns this colour (nothing = cancelled).
    void ChooseColorNext(std::optional<std::int32_t> color) { m_Colors.push_back(color); }
    // Called when a message is shown, before it is answered.
    std::function<void(const PromptMessage&)> OnMessage;

    PromptButton Message(const PromptMessage& msg) override;
    std::optional<std::string> ChooseFile(const FileRequest& req) override;
    std::optional<std::string> InputText(const InputRequest& req) override;
    std::vector<std::string> ChooseFiles(const FileRequest& req) override;
    std::optional<std::int32_t> ChooseColor(const ColorRequest& req) override;

    std::vector<PromptMessage> Messages;
    std::vector<FileRequest> FileRequests;
    std::vector<InputRequest> InputRequests;
    std::vector<ColorRequest> ColorRequests;

    // Texts of the recorded messages, for compact assertions.
    std::vector<std::string> Texts() const;

  private:
    std::deque<PromptButton> m_Answers;
    std::deque<std::optional<std::string>> m_Files;
    std::deque<std::optional<std::string>> m_Inputs;
    std::deque<std::vector<std::string>> m_FileSets;
    std::deque<std::optional<std::int32_t>> m_Colors;
};

} // namespace tessaly
