#pragma once

// Ids follow the console: an order it reports cancelled, or filled with
// nothing remaining, is no longer one a restart could find working, so its
// id slot and its stored value go back to 0. Runs after order status
// handling, which has had its look at the report. An order the console
// refused before it ever reported it goes the same way.

#include "broker/TwsEvents.h"
#include "trading/TradingContext.h"

namespace kestrun {

class OrderIdFollow {
 public:
  explicit OrderIdFollow(TradingContext& context) : c_(context) {}

  void OnOrderStatus(TwsIndex tws, const OrderStatusEvent& event);
  // Before order status handling: an exit filled whole takes its pair's
  // partner with it. The pair's group ends a partner the console holds; one
  // the console has not reported yet (the market went through the stop as
  // it arrived) joins a group whose fill is over, and nothing at the
  // console would end it: it is cancelled here.
  void CancelUnreportedPartner(TwsIndex tws, const OrderStatusEvent& event);
  // The console answered an id with an error. One it never reported is an
  // order it refused: it works nowhere, so its slot and its stored value
  // are freed (the next order takes a new id, as the console expects) and
  // the trader is told. One it reported ends by its status, as ever.
  void OnOrderError(TwsIndex tws, int order_id, int code);

 private:
  TradingContext& c_;
};

}  // namespace kestrun
