#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/WindowHost.h"
#include "qt/WindowPlacement.h"

namespace kestrun::qt {

class ModelDialog;

// Puts a widget over each core window. Widgets come from a factory chosen by
// the window's Kind(); a window without one gets the generic dialog widget
// when it is a DialogModel, else a plain box with its name. The main window
// is an ordinary top-level window whose run is an event loop ended by its
// EndDialog; windows beside it (status, price windows) keep their input.
// Modal runs are QDialog::exec, modal to the innermost running window (the
// main window, or a dialog over it), so they never block those neighbours.
class QtWindowHost final : public WindowHost {
 public:
  using Factory = std::function<QWidget*(Window& window)>;

  QtWindowHost();
  ~QtWindowHost() override;
  QtWindowHost(const QtWindowHost&) = delete;
  QtWindowHost& operator=(const QtWindowHost&) = delete;

  void Register(std::string kind, Factory factory);

  DialogResult RunModal(Window& window) override;
  DialogResult RunMain(Window& window) override;
  void Create(Window& window) override;
  void Show(Window& window) override;
  void Hide(Window& window) override;
  void Raise(Window& window) override;
  void Move(Window& window, int left, int top) override;
  void Destroy(Window& window) override;
  bool IsVisible(const Window& window) const override;
  Rect Geometry(const Window& window) const override;

  // The widget over a window, or null.
  QWidget* WidgetOf(const Window& window) const;
  // Every live window, oldest first (the scripted user finds them by kind).
  std::vector<Window*> Windows() const;
  // What a new modal box goes over: the innermost running window that is
  // visible, or null before the main window runs.
  QWidget* ModalOwner() const;
  // Whether a window's run (main or modal) is under way.
  bool InRun(const Window& window) const;
  // Draws every pending change of every window now.
  void FlushAll();

  // Told after each widget is made (the app sets icons, tests look).
  std::function<void(Window&, QWidget&)> on_created;

 private:
  struct Entry {
    Window* window = nullptr;
    QPointer<QWidget> widget;
    int order = 0;
    bool positioned = false;  // moved by the core, or shown before
  };
  QWidget* Make(Window& window);
  Entry* Find(const Window& window);
  const Entry* Find(const Window& window) const;
  void Forget(const Window& window);
  void FinishRun(Window& window, QPointer<QWidget> widget, bool made_here);
  // Before a window appears: one without a place of its own goes beside the
  // main window; any window goes wholly onto the screens there are today.
  void Place(Entry& entry);
  // The main window's screen, the main window and the other windows shown,
  // as a window placed beside them sees them.
  PlacementScene SceneFor(const Entry& entry) const;

  std::map<std::string, Factory> factories_;
  std::map<const Window*, Entry> entries_;
  // Where a window goes that is moved before its widget exists.
  std::map<const Window*, std::pair<int, int>> pending_moves_;
  int next_order_ = 0;
  // Running windows, outermost (the main window) first.
  struct Run {
    const Window* window = nullptr;
    QPointer<QWidget> widget;
  };
  std::vector<Run> runs_;
  QPointer<QWidget> main_;
};

}  // namespace kestrun::qt
