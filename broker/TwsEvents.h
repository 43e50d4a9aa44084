#pragma once

#include <string>
#include <string_view>

#include "kit/TwsIndex.h"

namespace kestrun {

// The arguments of the larger console events, with the fields the program uses.
struct OpenOrderEvent {
  int order_id = 0;
  std::string symbol;
  std::string security_type;
  std::string expiry;
  std::string exchange;
  std::string action;  // "BUY" / "SELL"
  int quantity = 0;
  std::string order_type;  // "MKT", "LMT", "STP", "TRAIL", "LIT", "MIT"
  double limit_price = 0.0;
  double aux_price = 0.0;         // stop price, trailing amount for "TRAIL"
  double trail_stop_price = 0.0;  // the current stop of a "TRAIL" order, 0 when unknown
  std::string time_in_force;
  std::string oca_group;
  std::string account;
  std::string status;  // "Submitted", "PreSubmitted", ...
  int client_id = 0;
  int perm_id = 0;
  int parent_id = 0;  // an attached order's parent (0: none)
};

struct ExecutionEvent {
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

// What one execution cost, as the console reports it after the execution.
struct CommissionEvent {
  std::string execution_id;
  double commission = 0.0;
  std::string currency;
};

struct PortfolioEvent {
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
  // False when the console sent a size no quantity holds: `position` is
  // then 0 and means nothing.
  bool position_readable = true;
  double market_price = 0.0;
  double market_value = 0.0;
  double average_cost = 0.0;
  double unrealized_pnl = 0.0;
  double realized_pnl = 0.0;
  std::string account_name;
};

struct ContractDetailsEvent {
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

struct OrderStatusEvent {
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

// What one console link reports, each with the link it came from. The main
// window's event map implements this. Calls arrive on the UI thread, one at
// a time; a handler may call methods of any link.
class TwsEvents {
 public:
  virtual ~TwsEvents() = default;
  // Prices, sizes and depth; a link with a MarketDataEvents listener
  // (CTws::SetMarketDataEvents) sends them there instead.
  virtual void tickPrice(TwsIndex /*tws*/, int /*ticker_id*/, int /*tick_type*/, double /*price*/,
                         int /*can_auto_execute*/) {}
  virtual void tickSize(TwsIndex /*tws*/, int /*ticker_id*/, int /*tick_type*/, int /*size*/) {}
  virtual void marketDepth(TwsIndex /*tws*/, int /*ticker_id*/, int /*position*/, int /*operation*/,
                           int /*side*/, double /*price*/, int /*size*/) {}
  virtual void connectionClosed(TwsIndex tws) = 0;
  virtual void nextValidId(TwsIndex tws, int order_id) = 0;
  virtual void errorMessage(TwsIndex tws, int id, int code, std::string_view text) = 0;
  virtual void portfolioUpdate(TwsIndex tws, const PortfolioEvent& event) = 0;
  virtual void orderStatus(TwsIndex tws, const OrderStatusEvent& event) = 0;
  virtual void contractDetails(TwsIndex tws, const ContractDetailsEvent& event) = 0;
  virtual void executionDetails(TwsIndex tws, const ExecutionEvent& event) = 0;
  virtual void newsBulletin(TwsIndex tws, int id, int type, std::string_view message,
                            std::string_view origin) = 0;
  virtual void managedAccounts(TwsIndex tws, std::string_view accounts) = 0;
  virtual void openOrder(TwsIndex tws, const OpenOrderEvent& event) = 0;
  virtual void advisorData(TwsIndex tws, int data_type, std::string_view xml) = 0;
  // The commission of an execution, reported after it.
  virtual void commissionReport(TwsIndex, const CommissionEvent& /*event*/) {}
  // End markers and account values; most handlers ignore them.
  virtual void openOrderEnd(TwsIndex) {}
  // The console has sent every holding of the account it was asked about.
  virtual void accountDownloadEnd(TwsIndex, std::string_view /*account*/) {}
  virtual void executionDetailsEnd(TwsIndex, int /*request_id*/) {}
  virtual void accountValue(TwsIndex, std::string_view /*key*/, std::string_view /*value*/,
                            std::string_view /*currency*/, std::string_view /*account*/) {}
  virtual void position(TwsIndex, std::string_view /*account*/, std::string_view /*symbol*/,
                        int /*position*/, double /*average_cost*/) {}
  // The console took a replaced advisor document; `text` says which.
  virtual void replaceAdvisorDataEnd(TwsIndex, int /*request_id*/, std::string_view /*text*/) {}
  // A connected console stopped answering (false) or spoke again (true).
  virtual void linkAnswering(TwsIndex, bool /*answering*/) {}
  // Any batch of events read from the socket has been delivered: a good
  // moment to let the windows draw once.
  virtual void eventsFlushed(TwsIndex) {}
};

// One link's prices, sizes and depth, taken straight from the link by the
// market data that shows them. Calls arrive as TwsEvents' do.
class MarketDataEvents {
 public:
  virtual ~MarketDataEvents() = default;
  virtual void tickPrice(int ticker_id, int tick_type, double price, int can_auto_execute) = 0;
  virtual void tickSize(int ticker_id, int tick_type, int size) = 0;
  virtual void marketDepth(int ticker_id, int position, int operation, int side, double price,
                           int size) = 0;
};

}  // namespace kestrun
