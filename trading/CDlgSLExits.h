#pragma once

#include <array>
#include <functional>
#include <string_view>

#include "kit/Controls.h"
#include "kit/PriceField.h"
#include "platform/Speaker.h"

namespace kestrun {

// The exit price window: four rows (the stop and limit targets 1..3), each
// a check box, a price field and an apply button, the limit rows also a
// cancel button. Its buttons ask the owner to move or cancel; Enter and Esc
// only hide it, and the fields keep their values until it is destroyed.
class CDlgSLExits final : public DialogModel {
 public:
  // Row 0 is the stop, rows 1..3 the limit targets.
  static constexpr int kRows = 4;
  static constexpr std::array<int, kRows> kCheck{1091, 1092, 1093, 1094};
  static constexpr std::array<int, kRows> kEdit{1010, 1018, 1019, 1020};
  static constexpr std::array<int, kRows> kTrackbar{1097, 1098, 1099, 1100};
  static constexpr std::array<int, kRows> kApply{1107, 1108, 1109, 1110};
  static constexpr std::array<int, kRows> kCancel{0, 1007, 1008, 1014};  // none for the stop
  static constexpr int kApplyAllAndClose = 1106;
  static constexpr int kClose = 1105;

  static constexpr std::string_view kTitle = "Stop Limit Exits";
  static constexpr int kDecimals = 3;

  struct Start {
    double reference = 0.0;
    double tick = 0.0;
    double span = 0.0;
    int direction = 0;  // +1 long, -1 short, 0 flat
    // Stop, limit 1, 2, 3: distances from the reference price.
    std::array<double, kRows> distance{};
  };

  CDlgSLExits(Speaker& speaker, Start start);

  std::string_view Kind() const override { return "CDlgSLExits"; }

  // Ranges, start prices, check boxes and the rows they show.
  void OnInitDialog();
  // The reference price of the next opening (the fields keep their values).
  void SetReference(double price) { start_.reference = price; }

  // Clears the check box of limit target `pair` and applies the change, as
  // when a target has filled.
  void UncheckLimit(int pair);

  PriceField& field(int row) { return fields_[static_cast<std::size_t>(row)]; }
  const Start& start() const { return start_; }
  // The prices last applied: stop, limit 1, 2, 3.
  double applied(int row) const { return applied_[static_cast<std::size_t>(row)]; }

  // Set by the owner.
  std::function<void(double price)> on_apply_stop;
  std::function<void(int pair, double price)> on_apply_limit;
  std::function<void(int pair)> on_cancel_limit;
  std::function<void()> on_hide;
  std::function<void()> on_close;

 private:
  void OnControlEvent(const ControlEvent& event);
  // Shows or hides a row's field (and cancel button) by its check box.
  void ApplyCheck(int row);
  void ApplyRow(int row);
  // Whether every shown price field holds a price it takes (each refused
  // one beeps; the first takes the focus).
  bool TakesShownPrices();

  Start start_;
  std::array<PriceField, kRows> fields_;
  std::array<double, kRows> applied_{};
};

}  // namespace kestrun
