#include "broker/EventsFromWire.h"

#include "broker/wire/Fields.h"

namespace kestrun {
namespace {

double OrZero(double price) { return wire::IsUnset(price) ? 0.0 : price; }

}  // namespace

OpenOrderEvent ToEvent(const wire::OpenOrderMessage& m) {
  const wire::PlaceOrderRequest& o = m.order;
  OpenOrderEvent e;
  e.order_id = o.order_id;
  e.symbol = o.contract.symbol;
  e.security_type = o.contract.security_type;
  e.expiry = o.contract.expiry;
  e.exchange = o.contract.exchange;
  e.action = o.action;
  e.quantity = wire::QuantityToInt(o.total_quantity);
  e.order_type = o.order_type;
  e.limit_price = OrZero(o.limit_price);
  e.aux_price = OrZero(o.aux_price);
  e.trail_stop_price = OrZero(o.trail_stop_price);
  e.time_in_force = o.time_in_force;
  e.oca_group = o.oca_group;
  e.account = o.account;
  e.status = m.status;
  e.client_id = m.client_id;
  e.perm_id = m.perm_id;
  e.parent_id = o.parent_id;
  return e;
}

OrderStatusEvent ToEvent(const wire::OrderStatusMessage& m) {
  OrderStatusEvent e;
  e.order_id = m.order_id;
  e.status = m.status;
  e.filled = m.filled;
  e.remaining = m.remaining;
  e.average_fill_price = m.average_fill_price;
  e.perm_id = m.perm_id;
  e.parent_id = m.parent_id;
  e.last_fill_price = m.last_fill_price;
  e.client_id = m.client_id;
  return e;
}

PortfolioEvent ToEvent(const wire::PortfolioMessage& m) {
  PortfolioEvent e;
  e.con_id = m.con_id;
  e.symbol = m.symbol;
  e.security_type = m.security_type;
  e.expiry = m.expiry;
  e.strike = m.strike;
  e.right = m.right;
  e.multiplier = m.multiplier;
  e.exchange = m.exchange;
  e.currency = m.currency;
  e.local_symbol = m.local_symbol;
  e.trading_class = m.trading_class;
  e.position = m.position;
  e.position_readable = m.position_readable;
  e.market_price = m.market_price;
  e.market_value = m.market_value;
  e.average_cost = m.average_cost;
  e.unrealized_pnl = m.unrealized_pnl;
  e.realized_pnl = m.realized_pnl;
  e.account_name = m.account_name;
  return e;
}

ContractDetailsEvent ToEvent(const wire::ContractDetailsMessage& m) {
  ContractDetailsEvent e;
  e.request_id = m.request_id;
  e.symbol = m.symbol;
  e.security_type = m.security_type;
  e.expiry = m.expiry;
  e.strike = m.strike;
  e.right = m.right;
  e.exchange = m.exchange;
  e.currency = m.currency;
  e.local_symbol = m.local_symbol;
  e.market_name = m.market_name;
  e.trading_class = m.trading_class;
  e.contract_id = m.contract_id;
  e.min_tick = m.min_tick;
  e.price_magnifier = m.price_magnifier;
  e.multiplier = m.multiplier;
  e.order_types = m.order_types;
  e.valid_exchanges = m.valid_exchanges;
  return e;
}

ExecutionEvent ToEvent(const wire::ExecutionMessage& m) {
  ExecutionEvent e;
  e.order_id = m.order_id;
  e.request_id = m.request_id;
  e.symbol = m.symbol;
  e.security_type = m.security_type;
  e.expiry = m.expiry;
  e.exchange = m.exchange;
  e.execution_id = m.execution_id;
  e.time = m.time;
  e.account = m.account;
  e.side = m.side;
  e.shares = m.shares;
  e.price = m.price;
  e.perm_id = m.perm_id;
  e.client_id = m.client_id;
  e.cumulative_quantity = m.cumulative_quantity;
  e.average_price = m.average_price;
  return e;
}

}  // namespace kestrun
