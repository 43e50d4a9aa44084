#pragma once

#include <array>
#include <functional>
#include <string_view>

#include "trading/TradingContext.h"

namespace kestrun {

// A console reported its next valid order id: the account is connected,
// its ids are seeded, the console is asked for its open orders, and once it
// has listed them the ids stored under "\LastOrders" that it still works
// come back into the account's slot (with their tickets as the console
// holds them), with the trader asked whether to keep them. Stored ids the
// console no longer works are named and cleared. Also the reset of the
// stored ids ("&Clear Order Ids in Registry" and the answer Yes).
class OrderIdRestore {
 public:
  struct Seams {
    // TWS1 only: the ticker starts (when a ticker id is set).
    std::function<void()> ticker_on;
    // Subscribes the account to account updates on its own link.
    std::function<void(TwsIndex)> subscribe_account_updates;
    // The stored values cannot be read: the main window closes, ending the run.
    std::function<void()> close_main_window;
    // The account's entry is gone from the console, or still works with
    // part of it filled, and no exit of it works: it may have filled unseen
    // (the fills are asked for).
    std::function<void(TwsIndex, int entry_id)> entry_filled_unseen;
    // Another of the program's own orders the console works (one kept
    // beside the account's ids); it is not reported as unknown.
    std::function<bool(TwsIndex, int order_id)> own_order;
  };

  OrderIdRestore(TradingContext& context, Seams seams);

  void OnNextValidId(TwsIndex tws, int order_id);
  // The console finished listing its open orders (the account's book is
  // complete): the restore that the next valid id started runs now.
  void OnOpenOrdersListed(TwsIndex tws);
  // True between a next valid id and the console's list of open orders.
  bool RestorePending(TwsIndex tws) const { return pending_[static_cast<std::size_t>(Slot(tws))]; }
  void ResetStoredOrderIds(TwsIndex tws);
  // The menu entry: accounts 1, 2 and 3 in turn.
  void ResetAllStoredOrderIds();

  static constexpr std::string_view kCorrupt =
      "Registry Settings are corrupt.  Program will shut down";
  // Appended to a stored id's line when the console does not work that order.
  static constexpr std::string_view kNotHeldSuffix = " not held by the console: cleared";
  // An entry gone from the console whose exits work (or that it reports
  // filled): "Registry TWS1: BUY order id:57 filled before this run; the
  // position is protected by stop order id:58, limit order id1: 59".
  static constexpr std::string_view kFilledBefore = " filled before this run";
  static constexpr std::string_view kNoStopProtects = "; no working stop protects the position";

 private:
  // An id an entry and its exits can all take, counting up from it.
  static bool UsableNextId(int order_id);
  // One past the largest id stored for the account, or 0 with none.
  int StoredNextId(TwsIndex tws) const;
  // Steps 5 to 7: the stored ids against the console's list, the question.
  void RestoreAndAsk(TwsIndex tws);
  // The stored ids the console works, brought back.
  struct Restored {
    int count = 0;
    bool entry = false;  // the entry's among them
  };
  // False when a stored value is there but cannot be read in its kind.
  bool Restore(TwsIndex tws, Restored& restored);
  // The console's orders of this client that no slot holds.
  void ReportUnknownOrders(TwsIndex tws);

  TradingContext& c_;
  Seams seams_;
  std::array<bool, 3> pending_{};
  // The trader has answered the stored-ids question for the link this run,
  // or it is open now: a reconnect keeps the ids instead of asking again.
  std::array<bool, 3> asked_{};
  // The console's next valid id when the link last came up.
  std::array<int, 3> first_id_of_link_{};
};

}  // namespace kestrun
