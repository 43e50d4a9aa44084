#pragma once

#include <string>
#include <string_view>

namespace kestrun {

enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class PromptIcon { None, Information, Warning, Error, Question };
enum class PromptAnswer { Ok, Cancel, Yes, No, Retry };

// Message boxes. Ask blocks until the trader answers, as a modal box does.
class Prompter {
 public:
  virtual ~Prompter() = default;
  virtual PromptAnswer Ask(std::string_view text, std::string_view caption, PromptButtons buttons,
                           PromptIcon icon) = 0;

  // The plain "OK" box with the program's caption.
  void Tell(std::string_view text, PromptIcon icon = PromptIcon::None) {
    Ask(text, kProgramCaption, PromptButtons::Ok, icon);
  }

  static constexpr std::string_view kProgramCaption = "Kestrun";
};

}  // namespace kestrun
