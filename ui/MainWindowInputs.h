#pragma once

// The trade loop's inputs over the main window's controls: the Order Size
// and Order Type boxes, the action buttons and the orders list's check
// boxes. The trading tests build the same over their own controls.

#include "kit/Controls.h"
#include "kit/ReportList.h"
#include "trading/TradingInputs.h"

namespace kestrun {

class MainWindowInputs final : public TradingInputs {
 public:
  MainWindowInputs(ControlSet& controls, const ReportList& orders_list)
      : controls_(controls), orders_list_(orders_list) {}

  std::string OrderSizeText() const override;
  void ShowOrderSize(std::string_view text) override;
  int OrderTypeRow() const override;
  void SelectOrderTypeRow(int row) override;
  bool AccountTicked(TwsIndex tws) const override;
  void SetActionButtons(const std::array<bool, 6>& enabled) override;

 private:
  ControlSet& controls_;
  const ReportList& orders_list_;
};

}  // namespace kestrun
