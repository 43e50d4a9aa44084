#pragma once

// Order status processing: the handler of every link's orderStatus event.
// It shows the status in the account's row of the status list, logs it, and
// drives the trading state from the fills: a fill of the working entry
// attaches or grows the exits, a fill of an exit ends the trade in memory
// and in the store, and a completed closing order cancels the exits left.
//
// Construction (the main window, after ExitOrders and Cancellation):
//   OrderStatusHandler order_status(context, order_entry, exits, cancellation,
//                                   OrderStatusHandler::Seams{...});
// and in the event map: orderStatus(tws, event) -> order_status.OnOrderStatus(tws, event).
// `context` is the main window's TradingContext (its status_list is the
// status list the rows go to), `order_entry` its TradeActions.

#include <functional>
#include <string>
#include <string_view>

#include "broker/TwsEvents.h"
#include "kit/TwsIndex.h"
#include "trading/Cancellation.h"
#include "trading/ExitOrders.h"
#include "trading/TradeActions.h"
#include "trading/TradingContext.h"

namespace kestrun {

class HeldExits;

// The text composed for one order status event of `tws`, before suffixes.
std::string StatusLine(TwsIndex tws, const OrderStatusEvent& event);

class OrderStatusHandler {
 public:
  // Windows that come later; an empty seam, or a closed window, does nothing.
  struct Seams {
    // Closes the entry price window.
    std::function<void()> close_entry_price_window;
    // Sets the price ladder's four book sizes (bid and ask at entry, bid and
    // ask remaining) to 0.
    std::function<void()> clear_ladder_book_sizes;
    // Clears the exit price window's check box of limit target `pair` and
    // runs the window's handler for that change.
    std::function<void(int pair)> uncheck_exit_limit;
  };

  OrderStatusHandler(TradingContext& context, TradeActions& trade, ExitOrders& exits,
                     Cancellation& cancellation, Seams seams);

  void OnOrderStatus(TwsIndex tws, const OrderStatusEvent& event);
  // Where the console holds an entry's exits, its fills place none.
  void set_held_exits(HeldExits* held) { held_ = held; }

  static constexpr std::string_view kEntrySuffix = " (ENTRY)";
  static constexpr std::string_view kExitSignalSuffix = " (EXIT SIGNAL)";

 private:
  void WriteStatusRow(TwsIndex tws, const OrderStatusEvent& event);
  void OnEntryFill(TwsIndex tws, const OrderStatusEvent& event, std::string& line);
  void OnExitFills(TwsIndex tws, const OrderStatusEvent& event, std::string& line);
  // A part of an exit filled: its partner's ticket follows what remains.
  // False when the event is no exit's partial fill.
  bool ReducePair(TwsIndex tws, const OrderStatusEvent& event);
  // After pair `pair` of the working entry closed `closed` contracts:
  // whether the entry's trade goes on (it still works, or it filled more
  // than the pairs cover); the fills no pair covers get their exits.
  bool EntryGoesOn(TwsIndex tws, int pair, int closed);
  // What the book says order `order_id` of the account has filled (0: none known).
  int FilledOf(TwsIndex tws, int order_id) const;
  void OnAfterClosingOrder(TwsIndex tws, const OrderStatusEvent& event, std::string& line);
  // One of the account's closes has nothing remaining.
  void EndClose(TwsIndex tws, const OrderStatusEvent& event);
  void SetFlatButtons(TwsIndex tws);

  TradingContext& c_;
  TradeActions& trade_;
  ExitOrders& exits_;
  Cancellation& cancellation_;
  Seams seams_;
  HeldExits* held_ = nullptr;
};

}  // namespace kestrun
