#pragma once

// Client -> server messages as plain values. The client encodes them
// (ClientEncode.h); the simulated console decodes them (ServerDecode.h).
// Optional numbers hold kUnsetInt / kUnsetDouble when not set, which is
// what the server decoders produce for empty fields and for the broker's
// own unset markers alike.

#include <string>

#include "broker/wire/Fields.h"

namespace kestrun::wire {

// The contract description every request carries.
struct Contract {
  int con_id = 0;
  std::string symbol;
  std::string security_type;  // "FUT", "STK", ...
  std::string expiry;         // lastTradeDateOrContractMonth: yyyymm or yyyymmdd
  double strike = 0.0;
  std::string right;
  std::string multiplier;
  std::string exchange;
  std::string primary_exchange;
  std::string currency;
  std::string local_symbol;
  std::string trading_class;

  bool operator==(const Contract&) const = default;
};

struct StartApiRequest {
  int client_id = 0;
  std::string optional_capabilities;
  bool operator==(const StartApiRequest&) const = default;
};

// placeOrder: the order types MKT, LMT, STP, TRAIL, LIT, MIT and the
// attributes the program sets. Prices not used by the order type stay unset:
// LMT uses limit_price; STP, MIT use aux_price; LIT both; TRAIL uses
// aux_price (trailing amount) or trailing_percent, and optionally
// trail_stop_price.
struct PlaceOrderRequest {
  int order_id = 0;
  Contract contract;
  std::string action;  // "BUY" / "SELL"
  double total_quantity = 0.0;
  std::string order_type;
  double limit_price = kUnsetDouble;
  double aux_price = kUnsetDouble;
  std::string time_in_force;  // empty: the console's default
  std::string oca_group;
  std::string account;
  std::string open_close;
  int origin = 0;  // 0 customer, 1 firm
  std::string order_ref;
  bool transmit = true;
  int parent_id = 0;
  bool block_order = false;
  bool sweep_to_fill = false;
  int display_size = 0;
  int trigger_method = 0;
  bool outside_rth = false;
  bool hidden = false;
  int oca_type = 0;  // 1..3 with an OCA group
  double trail_stop_price = kUnsetDouble;
  double trailing_percent = kUnsetDouble;

  bool operator==(const PlaceOrderRequest&) const = default;
};

struct CancelOrderRequest {
  int order_id = 0;
  std::string manual_order_cancel_time;
  bool operator==(const CancelOrderRequest&) const = default;
};

struct MarketDataRequest {
  int ticker_id = 0;
  Contract contract;
  std::string generic_tick_list;  // e.g. "233,236"
  bool snapshot = false;
  bool regulatory_snapshot = false;
  bool operator==(const MarketDataRequest&) const = default;
};

struct CancelMarketDataRequest {
  int ticker_id = 0;
  bool operator==(const CancelMarketDataRequest&) const = default;
};

struct ContractDetailsRequest {
  int request_id = 0;
  Contract contract;  // primary_exchange is sent; local_symbol, trading_class too
  bool include_expired = false;
  std::string sec_id_type;
  std::string sec_id;
  std::string issuer_id;
  bool operator==(const ContractDetailsRequest&) const = default;
};

struct MarketDepthRequest {
  int ticker_id = 0;
  Contract contract;
  int rows = 10;
  bool smart_depth = false;
  bool operator==(const MarketDepthRequest&) const = default;
};

struct CancelMarketDepthRequest {
  int ticker_id = 0;
  bool smart_depth = false;  // as in the request
  bool operator==(const CancelMarketDepthRequest&) const = default;
};

struct OpenOrdersRequest {
  bool operator==(const OpenOrdersRequest&) const = default;
};
struct AllOpenOrdersRequest {
  bool operator==(const AllOpenOrdersRequest&) const = default;
};
struct ManagedAccountsRequest {
  bool operator==(const ManagedAccountsRequest&) const = default;
};
struct CancelNewsBulletinsRequest {
  bool operator==(const CancelNewsBulletinsRequest&) const = default;
};
struct CurrentTimeRequest {
  bool operator==(const CurrentTimeRequest&) const = default;
};
struct PositionsRequest {
  bool operator==(const PositionsRequest&) const = default;
};
struct CancelPositionsRequest {
  bool operator==(const CancelPositionsRequest&) const = default;
};

// Empty texts and client id 0 mean "no filter".
struct ExecutionFilter {
  int client_id = 0;
  std::string account;
  std::string time;  // "yyyymmdd hh:mm:ss <zone>" or "yyyymmdd-hh:mm:ss" (UTC)
  std::string symbol;
  std::string security_type;
  std::string exchange;
  std::string side;  // "BUY" / "SELL"
  bool operator==(const ExecutionFilter&) const = default;
};

struct ExecutionsRequest {
  int request_id = 0;
  ExecutionFilter filter;
  bool operator==(const ExecutionsRequest&) const = default;
};

struct AccountUpdatesRequest {
  bool subscribe = true;
  std::string account;  // empty: the only or first account
  bool operator==(const AccountUpdatesRequest&) const = default;
};

struct NewsBulletinsRequest {
  bool all_messages = false;
  bool operator==(const NewsBulletinsRequest&) const = default;
};

struct ServerLogLevelRequest {
  int level = 2;  // 1 system .. 5 detail
  bool operator==(const ServerLogLevelRequest&) const = default;
};

// requestFA: 1 groups, 2 profiles, 3 account aliases.
struct AdvisorDataRequest {
  int data_type = 1;
  bool operator==(const AdvisorDataRequest&) const = default;
};

// replaceFA, answered by replaceFAEnd with the same request id.
struct ReplaceAdvisorDataRequest {
  int data_type = 1;
  std::string xml;
  int request_id = 0;
  bool operator==(const ReplaceAdvisorDataRequest&) const = default;
};

struct IdsRequest {
  int count = 1;  // ignored by consoles
  bool operator==(const IdsRequest&) const = default;
};

}  // namespace kestrun::wire
