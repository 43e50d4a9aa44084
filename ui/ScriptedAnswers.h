#pragma once

#include <cstddef>
#include <deque>
#include <ostream>

#include "platform/Prompter.h"

namespace kestrun {

// The scripted user's hand on message boxes: a Prompter put in front of the
// real one. A queued answer answers the next box without showing it; every
// box is echoed ("[Message] text -> Yes").
class ScriptedAnswers final : public Prompter {
 public:
  // What happens to a box that no answer was queued for.
  enum class Unanswered {
    AskInner,       // the real box is shown
    DefaultButton,  // answered unseen: OK, Retry, and No to a question
  };

  ScriptedAnswers(Prompter& inner, std::ostream* echo, Unanswered unanswered);

  PromptAnswer Ask(std::string_view text, std::string_view caption, PromptButtons buttons,
                   PromptIcon icon) override;

  void Queue(PromptAnswer answer) { answers_.push_back(answer); }
  std::size_t pending() const { return answers_.size(); }

  static PromptAnswer DefaultAnswer(PromptButtons buttons);
  static std::string_view AnswerName(PromptAnswer answer);

 private:
  Prompter& inner_;
  std::ostream* echo_;
  Unanswered unanswered_;
  std::deque<PromptAnswer> answers_;
};

}  // namespace kestrun
