#include "ui/WindowDirectory.h"

#include <algorithm>

namespace kestrun {

DialogResult WindowDirectory::RunModal(Window& window) {
  modal_.push_back(&window);
  const DialogResult result = inner_.RunModal(window);
  std::erase(modal_, &window);
  return result;
}

// The main window counts as the outermost modal one: the scripted user's
// presses go to it when no dialog is up.
DialogResult WindowDirectory::RunMain(Window& window) {
  modal_.push_back(&window);
  const DialogResult result = inner_.RunMain(window);
  std::erase(modal_, &window);
  return result;
}

void WindowDirectory::Create(Window& window) {
  if (std::find(modeless_.begin(), modeless_.end(), &window) == modeless_.end())
    modeless_.push_back(&window);
  inner_.Create(window);
}

void WindowDirectory::Destroy(Window& window) {
  std::erase(modeless_, &window);
  inner_.Destroy(window);
}

std::vector<Window*> WindowDirectory::OpenWindows() const {
  std::vector<Window*> out(modal_.rbegin(), modal_.rend());
  out.insert(out.end(), modeless_.rbegin(), modeless_.rend());
  return out;
}

std::string_view WindowDirectory::Caption(const Window& window) {
  if (const auto* dialog = dynamic_cast<const DialogModel*>(&window)) return dialog->caption();
  return window.Kind();
}

Window* WindowDirectory::Find(std::string_view name) const {
  const std::vector<Window*> open = OpenWindows();
  for (Window* w : open) {
    if (Caption(*w) == name) return w;
  }
  for (Window* w : open) {
    if (w->Kind() == name) return w;
  }
  if (name == "main") {
    for (Window* w : open) {
      if (w->Kind() == "CKestrunDlg") return w;
    }
  }
  return nullptr;
}

}  // namespace kestrun
