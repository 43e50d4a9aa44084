#pragma once

// Ids follow the console: an order it reports cancelled, or filled with
// nothing remaining, is no longer one a restart could find working, so its
// id slot and its stored value go back to 0. Runs after order status
// handling, which has had its look at the report.

#include "broker/TwsEvents.h"
#include "trading/TradingContext.h"

namespace kestrun {

class OrderIdFollow {
 public:
  explicit OrderIdFollow(TradingContext& context) : c_(context) {}

  void OnOrderStatus(TwsIndex tws, const OrderStatusEvent& event);

 private:
  TradingContext& c_;
};

}  // namespace kestrun
