#include "ui/ScriptedAnswers.h"

namespace kestrun {

ScriptedAnswers::ScriptedAnswers(Prompter& inner, std::ostream* echo, Unanswered unanswered)
    : inner_(inner), echo_(echo), unanswered_(unanswered) {}

PromptAnswer ScriptedAnswers::DefaultAnswer(PromptButtons buttons) {
  switch (buttons) {
    // Every question the program asks ("Clear all order ids stored in
    // Registry?", "... Continue?") keeps things as they are on No, so an
    // unattended run never clears, disconnects or quits on a guess.
    case PromptButtons::YesNo:
    case PromptButtons::YesNoCancel:
      return PromptAnswer::No;
    case PromptButtons::RetryCancel:
      return PromptAnswer::Retry;
    default:
      return PromptAnswer::Ok;
  }
}

std::string_view ScriptedAnswers::AnswerName(PromptAnswer answer) {
  switch (answer) {
    case PromptAnswer::Ok:
      return "OK";
    case PromptAnswer::Cancel:
      return "Cancel";
    case PromptAnswer::Yes:
      return "Yes";
    case PromptAnswer::No:
      return "No";
    case PromptAnswer::Retry:
      return "Retry";
  }
  return "OK";
}

PromptAnswer ScriptedAnswers::Ask(std::string_view text, std::string_view caption,
                                  PromptButtons buttons, PromptIcon icon) {
  PromptAnswer answer = PromptAnswer::Ok;
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  } else if (unanswered_ == Unanswered::DefaultButton) {
    answer = DefaultAnswer(buttons);
  } else {
    answer = inner_.Ask(text, caption, buttons, icon);
  }
  if (echo_ != nullptr) {
    *echo_ << "[Message] " << text << " -> " << AnswerName(answer) << '\n';
    echo_->flush();
  }
  return answer;
}

}  // namespace kestrun
