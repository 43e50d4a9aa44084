#pragma once

#include <optional>
#include <string>

#include "config/ExtendedAttributes.h"
#include "kit/OrderType.h"

namespace kestrun {

// The parameters of the most recent order of one kind for one account.
struct OrderTicket {
  std::optional<OrderSide> action;  // none until an order of the kind is prepared
  int quantity = 0;
  OrderType orderType = OrderType::Market;
  double limitPrice = 0.0;
  double auxPrice = 0.0;
  std::string timeInForce = "DAY";
  std::string ocaGroup;
  ExtendedAttributes extended;
  // "TRAIL" only. The broker reads a trailing stop's aux price as the
  // trailing amount, so auxPrice keeps the stop price the texts and logs show
  // while these two go on the wire: placeOrder sends trailingAmount as the
  // aux price and trailStopPrice as the initial stop (used when
  // trailingAmount > 0; otherwise auxPrice is sent as it stands).
  double trailingAmount = 0.0;
  double trailStopPrice = 0.0;
  // An exit attached to an entry: the entry's id (0: an order of its own).
  // It goes out, and every re-send of it, naming that parent.
  int parentId = 0;
};

}  // namespace kestrun
