#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "kit/Controls.h"
#include "kit/PriceField.h"
#include "platform/Speaker.h"

namespace kestrun {

// The entry price window: the limit price and the stop (trigger) price of
// the entry, each a price field around the reference price. Its buttons ask
// the owner to apply the two texts, to cancel the working entries, or to
// close; the owner does the work and the closing.
class CDlgSLEntry final : public DialogModel {
 public:
  static constexpr int kLimitEdit = 1074;
  static constexpr int kLimitTrackbar = 1099;
  static constexpr int kStopEdit = 1076;
  static constexpr int kStopTrackbar = 1100;
  static constexpr int kAdjust = 1011;
  static constexpr int kAdjustAndClose = 1;  // the default button: Enter
  static constexpr int kCancelOrder = 2;     // the cancel command: Esc
  static constexpr int kJustClose = 3;

  static constexpr std::string_view kTitle =
      "Only applicable to STP, LMT, MIT, LIT, or STPLMT orders";
  static constexpr int kDecimals = 2;

  struct Start {
    double reference = 0.0;  // the last price when the window is made
    double tick = 0.0;
    double span = 0.0;   // the adjustment span
    double limit = 0.0;  // TWS1's Main limit price when above 0, else the reference
  };

  CDlgSLEntry(Speaker& speaker, Start start);

  std::string_view Kind() const override { return "CDlgSLEntry"; }

  // Ranges and start values of both fields.
  void OnInitDialog();

  PriceField& limit_field() { return limit_; }
  PriceField& stop_field() { return stop_; }
  const Start& start() const { return start_; }

  // Set by the owner.
  std::function<void(std::string_view limit_text, std::string_view stop_text)> on_apply;
  std::function<void()> on_cancel_orders;
  std::function<void()> on_close;

 private:
  void OnControlEvent(const ControlEvent& event);
  // False when a price was refused (nothing applied).
  bool Apply();
  void Close();

  Start start_;
  PriceField limit_;
  PriceField stop_;
};

}  // namespace kestrun
