#pragma once

#include <functional>
#include <string_view>

#include "marketdata/LadderTrading.h"

namespace kestrun {

class CKestrunDlg;

// The price ladder's trading, over the main window's order entry, exits and
// price windows: the ladder's orders take the buttons' paths.
class LadderTradingGlue final : public LadderTrading {
 public:
  explicit LadderTradingGlue(CKestrunDlg& main) : main_(main) {}

  LadderOrderState OrderState() const override;
  void ApplyOrderType() override;
  void ApplyLimitOrderType() override;
  void SetEntryPriceTexts(std::string_view limit, std::string_view stop) override;
  void SetMainPrices(double limit_price) override;
  void PressButton(LadderButton button) override;
  void ApplyEntryPrices() override;
  void OpenExitPriceWindow() override;
  void RepriceStops(double price) override;
  void RepriceLimit(int pair, double price) override;
  void FocusMainWindow() override;

  std::function<void()> focus_main_window;

 private:
  CKestrunDlg& main_;
};

}  // namespace kestrun
