#pragma once

#include <array>
#include <string>
#include <string_view>

#include "config/Catalogue.h"
#include "kit/MainWindowIds.h"

namespace kestrun {

class CRegistry;

// Keyboard shortcuts of the main window's order buttons, Cancel and
// Refresh, and of its menu's "Flatten all" (the id of a binding is a
// button's or, for that one, the menu entry's). Each is a setting of the session ("KeyLongEntry" =
// "F2"); a key is written as the shell names it ("F2", "Ctrl+L"), an empty value turns the shortcut
// off.
struct HotkeyBinding {
  int button_id;
  const catalogue::TextSpec* setting;
};

inline constexpr std::array<HotkeyBinding, 9> kHotkeyBindings{{
    {main_window::kLongEntry, &catalogue::kKeyLongEntry},
    {main_window::kShortEntry, &catalogue::kKeyShortEntry},
    {main_window::kLongExit, &catalogue::kKeyLongExit},
    {main_window::kShortExit, &catalogue::kKeyShortExit},
    {main_window::kReverseLong, &catalogue::kKeyReverseLong},
    {main_window::kReverseShort, &catalogue::kKeyReverseShort},
    {main_window::kCancel, &catalogue::kKeyCancel},
    {main_window::kRefresh, &catalogue::kKeyRefresh},
    {main_window::menu::kFlattenAll, &catalogue::kKeyFlattenAll},
}};

// Where the keyboard focus is when a key comes, as the shell sees it.
enum class HotkeyFocus { Elsewhere, TypingInEdit };

class Hotkeys {
 public:
  // Reads the keys from the session's settings key (already open on `reg`).
  void Load(const CRegistry& reg);
  // The button a key stands for, or 0.
  int ButtonFor(std::string_view key) const;
  // The key of a button, or "" when it has none.
  std::string_view KeyOf(int button_id) const;
  const std::array<std::string, kHotkeyBindings.size()>& keys() const { return keys_; }

 private:
  std::array<std::string, kHotkeyBindings.size()> keys_{};
};

}  // namespace kestrun
