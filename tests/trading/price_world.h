#pragma once

// The cancellation and price windows over the exits world: the real order
// entry, exits and order status against the simulated consoles, with the
// windows made through a scripted host.

#include <string>

#include "platform/testing/Scripted.h"
#include "tests/trading/exits_world.h"
#include "trading/CancelOrders.h"
#include "trading/PriceAdjustment.h"

namespace kestrun::testing {

struct PriceWorld : ExitsWorld {
  explicit PriceWorld(int accounts)
      : ExitsWorld(accounts), cancel(loop.cancel_orders()), prices(loop.price_adjustment()) {
    market.tickerActive = true;
    market.adjustmentSpan = 10.0;
    status.Clear();
  }

  // The Order Type box on `type` ("LMT", "LIT", "MIT", ...), as the trader picks it.
  void PickType(const std::string& type) {
    controls.Pick(main_window::kOrderType, type);
    entry.ApplyOrderType();
  }
  // Long Entry (or Short Entry) at the shared texts' prices; returns the
  // entry id of account n after the consoles have answered.
  void Enter(ActionButton button) {
    entry.OnActionButton(button);
    Pump();
  }
  // An LMT Long Entry at `limit`, resting on every account; TWS1's entry id.
  int RestLimitEntry(const std::string& limit) {
    PickType("LMT");
    SetTexts(limit, "0");
    Enter(ActionButton::LongEntry);
    return slot(1).entryOrderId;
  }
  void SetTexts(const std::string& limit, const std::string& stop) {
    shared.entryLimitPriceText = limit;
    shared.entryStopPriceText = stop;
  }

  CancelOrders& cancel;
  PriceAdjustment& prices;
};

}  // namespace kestrun::testing
