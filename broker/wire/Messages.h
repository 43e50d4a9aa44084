#pragma once

// Server -> client messages as plain values. The simulated console encodes
// them (ServerEncode.h); the client decodes them (ClientDecode.h).
//
// The codec knows nothing of the program above it: the console link maps
// these to its own events. Sizes and quantities travel as decimal text; where
// a message below holds one as an int, it is rounded to the nearest whole
// unit (QuantityToInt).
//
// std::string_view members point into the frame body they were decoded
// from: valid only during the visitor call. When encoding, they point to
// whatever the caller owns.

#include <string>
#include <string_view>

#include "broker/wire/Fields.h"
#include "broker/wire/Requests.h"

namespace kestrun::wire {

// The server's first frame, answering the version text.
struct ServerHelloMessage {
  int server_version = 0;
  std::string_view connection_time;  // opaque display text
};

struct TickPriceMessage {
  int ticker_id = 0;
  int tick_type = 0;
  double price = 0.0;
  double size = 0.0;  // kUnsetDouble when the console sent none
  int attr_mask = 0;  // bit 0 canAutoExecute, bit 1 pastLimit, bit 2 preOpen
};

struct TickSizeMessage {
  int ticker_id = 0;
  int tick_type = 0;
  double size = 0.0;  // kUnsetDouble when the console sent none
};

struct TickStringMessage {
  int ticker_id = 0;
  int tick_type = 0;
  std::string_view value;
};

struct TickGenericMessage {
  int ticker_id = 0;
  int tick_type = 0;
  double value = 0.0;
};

struct TickReqParamsMessage {
  int ticker_id = 0;
  double min_tick = 0.0;
  std::string_view bbo_exchange;
  int snapshot_permissions = 0;
};

struct MarketDataTypeMessage {
  int request_id = 0;
  int market_data_type = 1;  // 1 live, 2 frozen, 3 delayed, 4 delayed frozen
};

struct TickSnapshotEndMessage {
  int request_id = 0;
};

// orderStatus.
struct OrderStatusMessage {
  int order_id = 0;
  std::string status;
  int filled = 0;
  int remaining = 0;
  double average_fill_price = 0.0;
  int perm_id = 0;
  int parent_id = 0;
  double last_fill_price = 0.0;
  int client_id = 0;
};

// errMsg. The decoder unescapes \uXXXX in both texts into UTF-8; the
// encoder escapes every non-ASCII character that way, as a console does.
struct ErrorMessage {
  int id = -1;  // order id, ticker/request id, or -1 for the connection
  int code = 0;
  std::string text;
  std::string advanced_order_reject_json;
  bool operator==(const ErrorMessage&) const = default;
};

// openOrder: the order as the client placed it plus the console's state.
// The decoder fills the fields openOrder carries (it has no transmit flag:
// a decoded order reads transmit = true; primary_exchange is not carried).
struct OpenOrderMessage {
  PlaceOrderRequest order;
  std::string status;  // "Submitted", "PreSubmitted", ... (the order state)
  int client_id = 0;
  int perm_id = 0;
  bool operator==(const OpenOrderMessage&) const = default;
};

struct OpenOrderEndMessage {};

struct NextValidIdMessage {
  int order_id = 0;
};

struct ManagedAccountsMessage {
  std::string_view accounts;  // comma-separated codes
};

// updateAccountValue.
struct AccountValueMessage {
  std::string_view key;
  std::string_view value;
  std::string_view currency;
  std::string_view account;
};

// updateAccountTime.
struct AccountTimeMessage {
  std::string_view time;  // "hh:mm"
};

struct AccountDownloadEndMessage {
  std::string_view account;
};

// updatePortfolio. The portfolio contract has no exchange: `exchange`
// carries its primary exchange.
struct PortfolioMessage {
  int con_id = 0;
  std::string symbol;
  std::string security_type;
  std::string expiry;
  double strike = 0.0;
  std::string right;
  std::string multiplier;
  std::string exchange;
  std::string currency;
  std::string local_symbol;
  std::string trading_class;
  int position = 0;
  // False when the console sent a size no quantity holds (beyond an int,
  // or the unset marker): `position` is then 0 and means nothing.
  bool position_readable = true;
  double market_price = 0.0;
  double market_value = 0.0;
  double average_cost = 0.0;
  double unrealized_pnl = 0.0;
  double realized_pnl = 0.0;
  std::string account_name;
};

// contractData. The expiry is the date part of lastTradeDateOrContractMonth
// (a last trade time after it is dropped).
struct ContractDetailsMessage {
  int request_id = 0;
  std::string symbol;
  std::string security_type;
  std::string expiry;
  double strike = 0.0;
  std::string right;
  std::string exchange;
  std::string currency;
  std::string local_symbol;
  std::string market_name;
  std::string trading_class;
  int contract_id = 0;
  double min_tick = 0.0;
  int price_magnifier = 1;
  std::string multiplier;
  std::string order_types;
  std::string valid_exchanges;
};

struct ContractDetailsEndMessage {
  int request_id = 0;
};

// execDetails (request_id -1 for a live fill); `exchange` is the exchange
// of the execution.
struct ExecutionMessage {
  int order_id = 0;
  int request_id = 0;
  std::string symbol;
  std::string security_type;
  std::string expiry;
  std::string exchange;
  std::string execution_id;
  std::string time;  // "yyyymmdd  hh:mm:ss" as the console sends it
  std::string account;
  std::string side;  // "BOT" / "SLD"
  int shares = 0;
  double price = 0.0;
  int perm_id = 0;
  int client_id = 0;
  int cumulative_quantity = 0;
  double average_price = 0.0;
};

struct ExecutionsEndMessage {
  int request_id = 0;
};

struct CommissionReportMessage {
  std::string_view execution_id;
  double commission = 0.0;
  std::string_view currency;
  double realized_pnl = kUnsetDouble;
  double yield = kUnsetDouble;
  int yield_redemption_date = 0;
};

// updateMktDepth (level2 = false) and updateMktDepthL2 (level2 = true).
struct MarketDepthMessage {
  int ticker_id = 0;
  int position = 0;               // row, 0 = best
  std::string_view market_maker;  // L2 only
  int operation = 0;              // 0 insert, 1 update, 2 delete
  int side = 0;                   // 0 ask, 1 bid
  double price = 0.0;
  double size = 0.0;
  bool smart_depth = false;  // L2 only
  bool level2 = false;
};

// updateNewsBulletin.
struct NewsBulletinMessage {
  int id = 0;
  int type = 1;  // 1 regular, 2 exchange unavailable, 3 exchange available again
  std::string_view message;
  std::string_view origin_exchange;
};

// receiveFA.
struct AdvisorDataMessage {
  int data_type = 1;
  std::string_view xml;
};

// replaceFAEnd.
struct ReplaceAdvisorDataEndMessage {
  int request_id = 0;
  std::string_view text;
};

// position (answer to reqPositions).
struct PositionMessage {
  std::string_view account;
  int con_id = 0;
  std::string_view symbol;
  std::string_view security_type;
  std::string_view expiry;
  double strike = 0.0;
  std::string_view right;
  std::string_view multiplier;
  std::string_view exchange;
  std::string_view currency;
  std::string_view local_symbol;
  std::string_view trading_class;
  double position = 0.0;
  double average_cost = 0.0;
};

struct PositionEndMessage {};

struct CurrentTimeMessage {
  long long time_s = 0;  // epoch seconds
};

// A decimal size or quantity as the program's whole units: rounded to the
// nearest, unset as 0, clamped to the int range.
int QuantityToInt(double quantity);

}  // namespace kestrun::wire
