#pragma once

#include "kit/TwsIndex.h"
#include "trading/TradingState.h"

namespace kestrun {

// What order entry offers to the exit, order-status and cancellation code:
// the one path by which every order is prepared, recorded and sent, and the
// main window's button and list refreshes that go with it.
class TradeActions {
 public:
  virtual ~TradeActions() = default;
  virtual void PlaceOrder(TwsIndex tws, OrderKind kind, bool opening) = 0;
  virtual void SetActionButtons(int n) = 0;  // outside 1..6: EnableActionButtons
  // The buttons that fit what the accounts hold (every one while that is
  // not known).
  virtual void EnableActionButtons() = 0;
  virtual void RefreshOpenOrders() = 0;
  virtual void ApplyOrderType() = 0;
  // Puts the Order Type box on row `index` (an OrderTypeRow)
  // and applies it.
  virtual void SelectOrderType(int index) = 0;
};

// What the exit and order-status code offers back to order entry and the
// main window.
class ExitActions {
 public:
  virtual ~ExitActions() = default;
  virtual void RepriceStops() = 0;
  virtual void RepriceLimit(int pair) = 0;
  virtual void CancelAccountExits(TwsIndex tws) = 0;
};

}  // namespace kestrun
