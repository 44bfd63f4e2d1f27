#pragma once
#include "Prompts.h"

namespace tessaly {

// The prompt service with real message boxes, file choosers and input boxes.
class DialogPrompts : public PromptService {
  public:
    PromptButton Message(const PromptMessage& msg) override;
    std::optional<std::string> ChooseFile(const FileRequest& req) override;
    std::optional<std::string> InputText(const InputRequest& req) override;
    std::vector<std::string> ChooseFiles(const FileRequest& req) override;
    std::optional<std::int32_t> ChooseColor(const ColorRequest& req) override;
};

} // namespace tessaly
