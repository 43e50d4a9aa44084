#pragma once

// The trade loop's inputs over a test's own main-window controls and orders
// list, laid out as the main window lays out its own.

#include <string>

#include "kit/Controls.h"
#include "kit/MainWindowIds.h"
#include "kit/ReportList.h"
#include "trading/TradingInputs.h"

namespace kestrun::testing {

class ControlsInputs final : public TradingInputs {
 public:
  ControlsInputs(ControlSet& controls, const ReportList& orders_list)
      : controls_(controls), orders_list_(orders_list) {}

  std::string OrderSizeText() const override {
    return std::string(controls_.Text(main_window::kOrderSize));
  }
  void ShowOrderSize(std::string_view text) override {
    controls_.SetText(main_window::kOrderSize, text);
  }
  int OrderTypeRow() const override { return controls_.Selected(main_window::kOrderType); }
  void SelectOrderTypeRow(int row) override { controls_.Select(main_window::kOrderType, row); }
  bool AccountTicked(TwsIndex tws) const override {
    return orders_list_.Checked(Slot(tws), main_window::orders::kColTws);
  }
  void SetActionButtons(const std::array<bool, 6>& enabled) override {
    for (int i = 0; i < 6; ++i)
      controls_.SetEnabled(main_window::kLongEntry + i, enabled[static_cast<std::size_t>(i)]);
  }

 private:
  ControlSet& controls_;
  const ReportList& orders_list_;
};

}  // namespace kestrun::testing
