#pragma once

#include <string_view>

#include "kit/Controls.h"

namespace kestrun {

// "TWS Server Log Config": the console's log level. One instance lives for
// the whole run and remembers the last level chosen.
class CDlgLogConfig final : public DialogModel {
 public:
  static constexpr int kOkId = 1;
  static constexpr int kCancelId = 2;
  static constexpr int kGroupId = 1110;
  static constexpr int kLevelId = 1109;
  static constexpr std::string_view kCaption = "TWS Server Log Config";
  static constexpr int kInitialLevel = 2;  // "Error"

  CDlgLogConfig();
  std::string_view Kind() const override { return "CDlgLogConfig"; }

  // Before every modal run: proposes the remembered level.
  void OnInitDialog();
  int remembered_level() const { return level_; }

 private:
  void OnControlEvent(const ControlEvent& event);
  int level_ = kInitialLevel;
};

}  // namespace kestrun
