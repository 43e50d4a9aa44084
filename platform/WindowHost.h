#pragma once

#include <functional>
#include <string_view>

namespace kestrun {

enum class DialogResult { Ok, Cancel };

struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The core side of a window or dialog. The core class holds everything the
// trader sees as data and the handlers; a WindowHost puts a real widget over it.
class Window {
 public:
  virtual ~Window() = default;
  // The window's class name ("CDlgSettings"); hosts pick the widget by it.
  virtual std::string_view Kind() const = 0;

  // A modal dialog's handlers end it with OK or Cancel.
  void EndDialog(DialogResult result) {
    ended_ = true;
    result_ = result;
    if (on_end_) on_end_(result);
  }
  bool HasEnded() const { return ended_; }
  DialogResult Result() const { return result_; }
  // Hosts call this before a modal run and hook the end of the dialog.
  void BeginModal(std::function<void(DialogResult)> on_end) {
    ended_ = false;
    result_ = DialogResult::Cancel;
    on_end_ = std::move(on_end);
  }
  void FinishModal() { on_end_ = nullptr; }

 private:
  bool ended_ = false;
  DialogResult result_ = DialogResult::Cancel;
  std::function<void(DialogResult)> on_end_;
};

// Creates, shows and destroys the widgets of core windows. Modal runs block as
// a modal loop does, so handlers read top to bottom.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual DialogResult RunModal(Window& window) = 0;
  // The main window's run, which ends the program: an ordinary top-level
  // window, so every modeless window beside it keeps taking the trader's
  // input; dialogs run meanwhile are modal to it. Blocks like RunModal.
  virtual DialogResult RunMain(Window& window) { return RunModal(window); }
  virtual void Create(Window& window) = 0;  // modeless, not yet visible
  virtual void Show(Window& window) = 0;
  virtual void Hide(Window& window) = 0;
  virtual void Raise(Window& window) = 0;  // bring to the foreground
  virtual void Move(Window& window, int left, int top) = 0;
  virtual void Destroy(Window& window) = 0;
  virtual bool IsVisible(const Window& window) const = 0;
  virtual Rect Geometry(const Window& window) const = 0;
};

}  // namespace kestrun
