#include "ui/Hotkeys.h"

#include <cctype>

#include "config/CRegistry.h"

namespace kestrun {

namespace {

// Key names compare without regard to case or spaces: "ctrl + l" is "Ctrl+L".
std::string Normal(std::string_view key) {
  std::string out;
  for (char c : key) {
    if (c == ' ') continue;
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

}  // namespace

void Hotkeys::Load(const CRegistry& reg) {
  for (std::size_t i = 0; i < kHotkeyBindings.size(); ++i) {
    keys_[i] = catalogue::ReadSetting(reg, *kHotkeyBindings[i].setting);
    // One key, one button: a key given twice belongs to the first.
    for (std::size_t j = 0; j < i; ++j) {
      if (!keys_[i].empty() && Normal(keys_[j]) == Normal(keys_[i])) keys_[i].clear();
    }
  }
}

int Hotkeys::ButtonFor(std::string_view key) const {
  const std::string wanted = Normal(key);
  if (wanted.empty()) return 0;
  for (std::size_t i = 0; i < kHotkeyBindings.size(); ++i) {
    if (Normal(keys_[i]) == wanted) return kHotkeyBindings[i].button_id;
  }
  return 0;
}

std::string_view Hotkeys::KeyOf(int button_id) const {
  for (std::size_t i = 0; i < kHotkeyBindings.size(); ++i) {
    if (kHotkeyBindings[i].button_id == button_id) return keys_[i];
  }
  return {};
}

}  // namespace kestrun
