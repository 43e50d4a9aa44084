#pragma once

// What trading asks of the window it trades from, and tells it back: the
// trader's inputs (order size, order type, which accounts take part) and
// the action buttons' state. The main window implements it over its
// controls; the trading tests over their own.

#include <array>
#include <string>
#include <string_view>

#include "kit/TwsIndex.h"

namespace kestrun {

// The rows of the Order Type box, in order.
enum OrderTypeRow : int {
  kTypeRowMarket = 0,        // "MKT"
  kTypeRowBidAskLimit = 1,   // "Bid/Ask LMT"
  kTypeRowOneTickLimit = 2,  // "1 Tick LMT"
  kTypeRowLimit = 3,         // "LMT"
  kTypeRowLit = 4,           // "LIT"
  kTypeRowMit = 5,           // "MIT"
};
inline constexpr int kOrderTypeRows = 6;

class TradingInputs {
 public:
  virtual ~TradingInputs() = default;

  // The Order Size box as the trader typed it, and a size written back.
  virtual std::string OrderSizeText() const = 0;
  virtual void ShowOrderSize(std::string_view text) = 0;
  // The Order Type box's row (an OrderTypeRow; anything else reads as
  // "MKT"), and putting the box on a row.
  virtual int OrderTypeRow() const = 0;
  virtual void SelectOrderTypeRow(int row) = 0;
  // The account's box is ticked in the orders list; false for an account
  // that has no row.
  virtual bool AccountTicked(TwsIndex tws) const = 0;
  // Which of the six action buttons take clicks, in button order (Long
  // Entry, Long Exit, Reverse Short, Short Entry, Short Exit, Reverse Long).
  virtual void SetActionButtons(const std::array<bool, 6>& enabled) = 0;
};

}  // namespace kestrun
