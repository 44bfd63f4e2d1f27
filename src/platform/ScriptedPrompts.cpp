/*
 * Each request is appended to its public record vector before it is answered. The answer is then
 * taken from the front of the queue the test filled. An empty queue gives the default answer for
 * messages and a cancel for every other request.
 */
#include "ScriptedPrompts.h"

namespace tessaly {

PromptButton ScriptedPrompts::Message(const PromptMessage& msg) {
    Messages.push_back(msg);
    // Runs after the message is recorded and before the queue is read, so an answer queued here
    // answers this very message.
    if (OnMessage)
        OnMessage(msg);
    if (m_Answers.empty())
        return DefaultAnswer(msg);
    PromptButton b = m_Answers.front();
    m_Answers.pop_front();
    return b;
}

std::optional<std::string> ScriptedPrompts::ChooseFile(const FileRequest& req) {
    FileRequests.push_back(req);
    if (m_Files.empty())
        return std::nullopt;
    auto f = m_Files.front();
    m_Files.pop_front();
    return f;
}

std::optional<std::string> ScriptedPrompts::InputText(const InputRequest& req) {
    InputRequests.push_back(req);
    if (m_Inputs.empty())
        return std::nullopt;
    auto t = m_Inputs.front();
    m_Inputs.pop_front();
    return t;
}

std::vector<std::string> ScriptedPrompts::ChooseFiles(const FileRequest& req) {
    FileRequests.push_back(req);
    if (m_FileSets.empty())
        return {};
    // Moved out, since the front entry is dropped next.
    auto f = std::move(m_FileSets.front());
    m_FileSets.pop_front();
    return f;
}

std::optional<std::int32_t> ScriptedPrompts::ChooseColor(const ColorRequest& req) {
    ColorRequests.push_back(req);
    if (m_Colors.empty())
        return std::nullopt;
    auto c = m_Colors.front();
    m_Colors.pop_front();
    return c;
}

std::vector<std::string> ScriptedPrompts::Texts() const {
    std::vector<std::string> out;
    for (const auto& m : Messages)
        out.push_back(m.Text);
    return out;
}

} // namespace tessaly
