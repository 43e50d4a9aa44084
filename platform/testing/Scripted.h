#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/Browser.h"
#include "platform/Prompter.h"
#include "platform/Speaker.h"
#include "platform/WindowHost.h"

namespace kestrun::testing {

// Answers message boxes from a queue and records every box shown. With the
// queue empty it answers the box's first button (OK or Yes).
class ScriptedPrompter final : public Prompter {
 public:
  struct Shown {
    std::string text;
    std::string caption;
    PromptButtons buttons = PromptButtons::Ok;
    PromptIcon icon = PromptIcon::None;
  };
  PromptAnswer Ask(std::string_view text, std::string_view caption, PromptButtons buttons,
                   PromptIcon icon) override;

  void Answer(PromptAnswer a) { answers_.push_back(a); }
  const std::vector<Shown>& shown() const { return shown_; }
  std::vector<std::string> Texts() const;
  void Clear() { shown_.clear(); }

 private:
  std::deque<PromptAnswer> answers_;
  std::vector<Shown> shown_;
};

class RecordingSpeaker final : public Speaker {
 public:
  void Beep(int frequency_hz, int duration_ms) override {
    beeps.emplace_back(frequency_hz, duration_ms);
  }
  std::vector<std::pair<int, int>> beeps;
};

class RecordingBrowser final : public Browser {
 public:
  bool Open(std::string_view url) override {
    opened.emplace_back(url);
    return opens;
  }
  std::vector<std::string> opened;
  bool opens = true;  // false: no viewer is set up on this desktop
};

// Stands in for the widgets. A modal run calls the script registered for the
// dialog's kind (which plays the trader's part: sets fields, presses buttons);
// without a script the dialog is cancelled. Modeless windows are tracked.
class ScriptedWindowHost final : public WindowHost {
 public:
  using ModalScript = std::function<void(Window&)>;

  DialogResult RunModal(Window& window) override;
  void Create(Window& window) override;
  void Show(Window& window) override;
  void Hide(Window& window) override;
  void Raise(Window& window) override;
  void Move(Window& window, int left, int top) override;
  void Destroy(Window& window) override;
  bool IsVisible(const Window& window) const override;
  Rect Geometry(const Window& window) const override;

  // Scripts run once each, in the order given, for their kind.
  void OnModal(std::string kind, ModalScript script) {
    scripts_[std::move(kind)].push_back(std::move(script));
  }
  bool Exists(const Window& window) const { return windows_.count(&window) != 0; }
  const std::vector<std::string>& modal_runs() const { return modal_runs_; }

 private:
  struct State {
    bool visible = false;
    Rect geometry{0, 0, 400, 300};
  };
  std::map<std::string, std::deque<ModalScript>> scripts_;
  std::map<const Window*, State> windows_;
  std::vector<std::string> modal_runs_;
};

}  // namespace kestrun::testing
