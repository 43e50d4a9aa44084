#pragma once

#include <string_view>
#include <vector>

#include "kit/Controls.h"
#include "platform/WindowHost.h"

namespace kestrun {

// A WindowHost in front of the real one that knows which core windows are
// open: the modal ones as a stack, the modeless ones from Create to Destroy.
// The scripted user finds its windows here.
class WindowDirectory final : public WindowHost {
 public:
  explicit WindowDirectory(WindowHost& inner) : inner_(inner) {}

  DialogResult RunModal(Window& window) override;
  DialogResult RunMain(Window& window) override;
  void Create(Window& window) override;
  void Show(Window& window) override { inner_.Show(window); }
  void Hide(Window& window) override { inner_.Hide(window); }
  void Raise(Window& window) override { inner_.Raise(window); }
  void Move(Window& window, int left, int top) override { inner_.Move(window, left, top); }
  void Destroy(Window& window) override;
  bool IsVisible(const Window& window) const override { return inner_.IsVisible(window); }
  Rect Geometry(const Window& window) const override { return inner_.Geometry(window); }

  // Innermost modal window first, then the modeless ones, newest first.
  std::vector<Window*> OpenWindows() const;
  // By caption, then by kind; "main" names the main window (CKestrunDlg).
  Window* Find(std::string_view name) const;
  // The window's caption when it is made of controls, else its kind.
  static std::string_view Caption(const Window& window);

 private:
  WindowHost& inner_;
  std::vector<Window*> modal_;
  std::vector<Window*> modeless_;
};

}  // namespace kestrun
