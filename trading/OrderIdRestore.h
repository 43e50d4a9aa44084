#pragma once

#include <functional>
#include <string_view>

#include "trading/TradingContext.h"

namespace kestrun {

// A console reported its next valid order id: the account is connected,
// its ids are seeded and the ids stored under "\LastOrders" come back into
// its slot, with the trader asked whether to keep them. Also the reset of
// the stored ids ("&Clear Order Ids in Registry" and the answer Yes).
class OrderIdRestore {
 public:
  struct Seams {
    // TWS1 only: the ticker starts (when a ticker id is set).
    std::function<void()> ticker_on;
    // Subscribes the account to account updates on its own link.
    std::function<void(TwsIndex)> subscribe_account_updates;
    // The stored values cannot be read: the main window closes, ending the run.
    std::function<void()> close_main_window;
  };

  OrderIdRestore(TradingContext& context, Seams seams);

  void OnNextValidId(TwsIndex tws, int order_id);
  void ResetStoredOrderIds(TwsIndex tws);
  // The menu entry: accounts 1, 2 and 3 in turn.
  void ResetAllStoredOrderIds();

  static constexpr std::string_view kCorrupt = "Registry Settings are corrupt.  Program will shut down";

 private:
  // False when a stored value is there but cannot be read in its kind.
  bool Restore(TwsIndex tws);

  TradingContext& c_;
  Seams seams_;
};

}  // namespace kestrun
