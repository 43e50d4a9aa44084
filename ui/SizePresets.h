#pragma once

// Up to three preset order sizes as buttons beside Order Size. A click puts
// its size in the box as typing it would (and is refused in a position as a
// typed size is); a right click keeps the size typed now as that preset. A
// preset of 0 hides its button. The presets are settings of the session.

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "config/Catalogue.h"
#include "kit/Controls.h"
#include "kit/MainWindowIds.h"

namespace kestrun {

class StatusReporter;

class SizePresets {
 public:
  struct Seams {
    // Whether any account holds a position (sizes are not changed then).
    std::function<bool()> in_position;
    // The Order Size box: what it holds, and a size put in as if typed.
    std::function<std::string()> typed_size;
    std::function<void(int size)> type_size;
    // Stores preset `index` (0..2); false when the store failed.
    std::function<bool(int index, int size)> store;
  };

  SizePresets(ControlSet& controls, StatusReporter& status, Seams seams);

  // The stored presets (a negative one reads as none), shown on the buttons.
  void Load(const std::array<int, 3>& sizes);
  // A click or right click on a preset button; false for other controls.
  bool OnControlEvent(const ControlEvent& event);
  int size(int index) const { return sizes_[static_cast<std::size_t>(index)]; }

  static constexpr std::array<int, 3> kButtonIds{
      main_window::kSizePreset1, main_window::kSizePreset2, main_window::kSizePreset3};
  static constexpr std::array<const catalogue::IntSpec*, 3> kSettings{
      &catalogue::kSizePreset1, &catalogue::kSizePreset2, &catalogue::kSizePreset3};
  static constexpr std::string_view kNoSizeTyped =
      "Type a size in Order Size first, then right-click a preset to keep it";
  static constexpr std::string_view kStoreFailed = "Windows registry error";
  // "Order size preset 2 is now 3".
  static std::string KeptText(int index, int size);
  // The tooltip of a preset button.
  static std::string Tooltip(int size);

 private:
  void Show(int index);

  ControlSet& controls_;
  StatusReporter& status_;
  Seams seams_;
  std::array<int, 3> sizes_{};
};

}  // namespace kestrun
