#include "ui/SystemMenu.h"

#include "kit/Controls.h"

namespace kestrun {

void SystemMenu::Append(int id, std::string text) {
  MenuEntry e;
  e.id = id;
  e.text = std::move(text);
  entries_.push_back(std::move(e));
  NotifyChanged();
}

void SystemMenu::AppendSeparator() {
  MenuEntry e;
  e.separator = true;
  entries_.push_back(std::move(e));
  NotifyChanged();
}

void SystemMenu::SetChecked(int id, bool checked) {
  for (auto& e : entries_) {
    if (!e.separator && e.id == id && e.checked != checked) {
      e.checked = checked;
      NotifyChanged();
    }
  }
}

bool SystemMenu::Checked(int id) const {
  const MenuEntry* e = Find(id);
  return e != nullptr && e->checked;
}

const MenuEntry* SystemMenu::Find(int id) const {
  for (const auto& e : entries_) {
    if (!e.separator && e.id == id) return &e;
  }
  return nullptr;
}

const MenuEntry* SystemMenu::FindByText(std::string_view text) const {
  const std::string wanted = WithoutAccelerators(text);
  for (const auto& e : entries_) {
    if (!e.separator && WithoutAccelerators(e.text) == wanted) return &e;
  }
  return nullptr;
}

bool SystemMenu::Invoke(int id) {
  const MenuEntry* e = Find(id);
  if (e == nullptr || !e->enabled) return false;
  if (on_command) on_command(id);
  return true;
}

std::string SystemMenu::Dump() const {
  std::string out;
  for (const auto& e : entries_) {
    if (e.separator) {
      out += "---\n";
      continue;
    }
    out += std::to_string(e.id) + " \"" + e.text + "\"" + (e.checked ? " [x]" : "") +
           (e.enabled ? "" : " (disabled)") + "\n";
  }
  return out;
}

}  // namespace kestrun
