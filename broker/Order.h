#pragma once

// An order as the link sends it: which side, how many, what type, at what
// prices. The contract travels beside it as a ContractDescription.

#include "kit/OrderType.h"

namespace kestrun {

struct Order {
  OrderSide side = OrderSide::Buy;
  int quantity = 0;
  OrderType type = OrderType::Market;
  double limitPrice = 0.0;
  // The stop or touch price; a trailing stop's trailing amount.
  double auxPrice = 0.0;
  // A trailing stop's initial stop price (0 = the console starts it from the market).
  double trailStopPrice = 0.0;
};

}  // namespace kestrun
