#pragma once

#include <functional>
#include <map>

#include "platform/WindowHost.h"

namespace kestrun {

// A WindowHost without widgets, for running the program headless (tests,
// the scripted user without a display). A modal run gives `modal_turn` turn
// after turn until the dialog ends; a turn that returns false means nothing
// more will come, and the dialog is cancelled.
class HeadlessHost final : public WindowHost {
 public:
  DialogResult RunModal(Window& window) override;
  void Create(Window& window) override;
  void Show(Window& window) override;
  void Hide(Window& window) override;
  void Raise(Window& window) override;
  void Move(Window& window, int left, int top) override;
  void Destroy(Window& window) override;
  bool IsVisible(const Window& window) const override;
  Rect Geometry(const Window& window) const override;

  // A window's outer rectangle as if the trader had moved or resized it.
  void SetGeometry(const Window& window, const Rect& geometry);

  std::function<bool()> modal_turn;
  // Size given to a window when it is first seen.
  Rect default_geometry{0, 0, 400, 300};

 private:
  struct State {
    bool visible = false;
    Rect geometry;
  };
  State& StateOf(const Window& window);
  std::map<const Window*, State> windows_;
};

}  // namespace kestrun
