#include "platform/testing/Scripted.h"

namespace kestrun::testing {

PromptAnswer ScriptedPrompter::Ask(std::string_view text, std::string_view caption,
                                   PromptButtons buttons, PromptIcon icon) {
  shown_.push_back(Shown{std::string(text), std::string(caption), buttons, icon});
  if (!answers_.empty()) {
    const PromptAnswer a = answers_.front();
    answers_.pop_front();
    return a;
  }
  switch (buttons) {
    case PromptButtons::YesNo:
    case PromptButtons::YesNoCancel:
      return PromptAnswer::Yes;
    case PromptButtons::RetryCancel:
      return PromptAnswer::Retry;
    default:
      return PromptAnswer::Ok;
  }
}

std::vector<std::string> ScriptedPrompter::Texts() const {
  std::vector<std::string> out;
  out.reserve(shown_.size());
  for (const auto& s : shown_) out.push_back(s.text);
  return out;
}

DialogResult ScriptedWindowHost::RunModal(Window& window) {
  modal_runs_.emplace_back(window.Kind());
  window.BeginModal(nullptr);
  auto it = scripts_.find(std::string(window.Kind()));
  if (it != scripts_.end() && !it->second.empty()) {
    ModalScript script = std::move(it->second.front());
    it->second.pop_front();
    script(window);
  }
  window.FinishModal();
  return window.HasEnded() ? window.Result() : DialogResult::Cancel;
}

void ScriptedWindowHost::Create(Window& window) { windows_[&window]; }
void ScriptedWindowHost::Show(Window& window) { windows_[&window].visible = true; }
void ScriptedWindowHost::Hide(Window& window) { windows_[&window].visible = false; }
void ScriptedWindowHost::Raise(Window& window) { windows_[&window]; }
void ScriptedWindowHost::Move(Window& window, int left, int top) {
  auto& g = windows_[&window].geometry;
  g.left = left;
  g.top = top;
}
void ScriptedWindowHost::Destroy(Window& window) { windows_.erase(&window); }
bool ScriptedWindowHost::IsVisible(const Window& window) const {
  auto it = windows_.find(&window);
  return it != windows_.end() && it->second.visible;
}
Rect ScriptedWindowHost::Geometry(const Window& window) const {
  auto it = windows_.find(&window);
  return it == windows_.end() ? Rect{} : it->second.geometry;
}

}  // namespace kestrun::testing
