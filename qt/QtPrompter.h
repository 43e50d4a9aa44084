#pragma once

#include "platform/Prompter.h"

class QWidget;

namespace kestrun::qt {

// Message boxes as QMessageBox, modal over the active window.
class QtPrompter final : public Prompter {
 public:
  PromptAnswer Ask(std::string_view text, std::string_view caption, PromptButtons buttons,
                   PromptIcon icon) override;
};

}  // namespace kestrun::qt
