#pragma once

// The trader's cancellations: the main window's "Cancel" button (the
// working entry of every enabled account), the exit price window's
// "Cancel1".."Cancel3" (one limit target on every enabled account) and the
// orders list's right click (the order a row shows).
//
// Construction (the main window, after OrderEntry):
//   CancelOrders cancel_orders(context, order_entry);

#include <string>
#include <string_view>

#include "kit/TwsIndex.h"
#include "trading/TradingContext.h"
#include "trading/TradingState.h"

namespace kestrun {

class OrderEntry;

class CancelOrders {
 public:
  CancelOrders(TradingContext& context, OrderEntry& order_entry);

  // "Cancel": for each account taking part, the enabled one's working entry
  // goes (cancelOrder on its own link, id, Main prices and stored id to 0);
  // the others are told there is nothing to cancel. The buttons come back.
  void CancelEntryOrders();

  // "Cancel1".."Cancel3": limit target `pair` of every enabled account.
  void CancelLimitTarget(int pair);

  // A right click on row `row` of the orders list: when the row is an
  // enabled account's and its Id column holds an order id, asks whether to
  // cancel that order; then the lists are refreshed.
  void OnOrdersListRightClick(int row);

  // The order id an Id cell shows: " Id: 57" (TWS1's open-order form),
  // " 57" or "57"; 0 for " OK", an empty cell or anything else.
  static int OrderIdInCell(std::string_view text);

  static constexpr std::string_view kRegistryError = "Windows registry error";
  static constexpr std::string_view kCancellationCaption = "Cancellation";

 private:
  // Sends the cancellation on the account's own link. False, with nothing
  // cleared, when the link cannot carry it (the link reports why).
  bool SendCancel(TwsIndex tws, int order_id);
  // Sets the stored value of an id slot to 0; a failure is posted.
  void ClearStoredId(TwsIndex tws, OrderKind kind);

  TradingContext& c_;
  OrderEntry& order_entry_;
};

}  // namespace kestrun
