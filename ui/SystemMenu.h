#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/Observable.h"

namespace kestrun {

struct MenuEntry {
  int id = 0;  // 0 for a separator
  std::string text;
  bool separator = false;
  bool checked = false;
  bool enabled = true;
};

// A window's system menu as data: the entries in order, their texts,
// separators and check marks. The shell draws it (a menu button or bar); the
// trader's choice comes back through Invoke.
class SystemMenu : public Observable {
 public:
  void Append(int id, std::string text);
  void AppendSeparator();
  void SetChecked(int id, bool checked);
  bool Checked(int id) const;
  const MenuEntry* Find(int id) const;
  // By text, "&" accelerator marks ignored.
  const MenuEntry* FindByText(std::string_view text) const;
  const std::vector<MenuEntry>& entries() const { return entries_; }

  // The trader picks an entry; false when there is no such enabled entry.
  bool Invoke(int id);
  std::function<void(int id)> on_command;

  // One line per entry ("---" for a separator, "[x]" for a check mark).
  std::string Dump() const;

 private:
  std::vector<MenuEntry> entries_;
};

// A window that has a system menu of its own commands.
class HasSystemMenu {
 public:
  virtual ~HasSystemMenu() = default;
  virtual SystemMenu& system_menu() = 0;
};

}  // namespace kestrun
