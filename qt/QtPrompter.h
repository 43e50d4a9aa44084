#pragma once

#include <functional>

#include "platform/Prompter.h"

class QWidget;

namespace kestrun::qt {

// Message boxes as QMessageBox. A question's default button is No: every
// Yes the program asks for gives something up, and Enter alone must never
// answer it.
class QtPrompter final : public Prompter {
 public:
  PromptAnswer Ask(std::string_view text, std::string_view caption, PromptButtons buttons,
                   PromptIcon icon) override;

  // The window a box is modal to (the main window or a dialog over it); when
  // it gives none, the box goes over the active window and blocks them all.
  std::function<QWidget*()> owner;
};

}  // namespace kestrun::qt
