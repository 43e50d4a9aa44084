#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "broker/Order.h"
#include "broker/TwsEvents.h"
#include "config/ContractDescription.h"
#include "kit/Observable.h"
#include "kit/TwsIndex.h"
#include "platform/Clock.h"
#include "platform/Timers.h"
#include "platform/Transport.h"

namespace kestrun {

// What the broker layer reports about itself at start-up.
struct BrokerApiReport {
  bool available = true;
  // Major and minor version of the API this client speaks; unset when unknown.
  std::optional<int> major;
  std::optional<int> minor;
};
BrokerApiReport ReportBrokerApi();

enum class LinkState { Disconnected, Connecting, Handshaking, Connected };
// "Not connected", "Connecting", "Handshaking", "Connected": for the link panel.
std::string_view LinkStateText(LinkState state);

// One console link: a client of the broker's socket protocol over a Transport.
// Methods, properties and events keep the console control's names; a property
// once set stays set on this link for every later placeOrder or
// requestExecutions. Methods called while not connected send nothing and
// report errorMessage -1, 504 "Not connected" at once, as the broker's own
// client does.
class CTws : public Observable {
 public:
  CTws(TwsIndex index, std::unique_ptr<Transport> transport, Timers& timers, const Clock& clock,
       TwsEvents& events);
  ~CTws();
  CTws(const CTws&) = delete;
  CTws& operator=(const CTws&) = delete;

  TwsIndex index() const { return index_; }

  // Where this link's prices, sizes and depth go: to `events` from now on,
  // or back to the link's TwsEvents with nullptr. The listener must outlive
  // its place here.
  void SetMarketDataEvents(MarketDataEvents* events);

  // Methods.
  void connect(std::string_view host, int port, int client_id);
  void disconnect();
  // The order goes out with this link's order properties as they stand.
  void placeOrder(int order_id, const ContractDescription& contract, const Order& order);
  void cancelOrder(int order_id);
  void requestMarketData(int ticker_id, std::string_view symbol, std::string_view security_type,
                         std::string_view expiry, double strike, std::string_view right,
                         std::string_view multiplier, std::string_view exchange,
                         std::string_view primary_exchange, std::string_view currency);
  void cancelMarketData(int ticker_id);
  void requestContractDetails(std::string_view symbol, std::string_view security_type,
                              std::string_view expiry, double strike, std::string_view right,
                              std::string_view multiplier, std::string_view exchange,
                              std::string_view currency);
  void requestMarketDepth(int ticker_id, std::string_view symbol, std::string_view security_type,
                          std::string_view expiry, double strike, std::string_view right,
                          std::string_view multiplier, std::string_view exchange,
                          std::string_view currency, int rows);
  void cancelMarketDepth(int ticker_id);
  void requestOpenOrders();
  void requestAllOpenOrders();
  void requestExecutions();
  void requestAccountUpdates(bool subscribe, std::string_view account_code);
  void requestManagedAccounts();
  void requestNewsBulletins(bool all_messages);
  void cancelNewsBulletins();
  void setServerLogLevel(int level);
  void requestAdvisorData(int data_type);
  void replaceAdvisorData(int data_type, std::string_view xml);

  // Read-only properties from the handshake.
  int serverVersion() const { return server_version_; }
  const std::string& connectionTime() const { return connection_time_; }

  // Order properties.
  void set_account(std::string_view v) { account_ = v; }
  void set_timeInForce(std::string_view v) { time_in_force_ = v; }
  void set_ocaGroup(std::string_view v) { oca_group_ = v; }
  void set_orderRef(std::string_view v) { order_ref_ = v; }
  void set_openClose(std::string_view v) { open_close_ = v; }
  void set_origin(int v) { origin_ = v; }
  void set_parentId(int v) { parent_id_ = v; }
  void set_triggerMethod(int v) { trigger_method_ = v; }
  void set_ocaType(int v) { oca_type_ = v; }
  void set_transmit(bool v) { transmit_ = v; }
  void set_blockOrder(bool v) { block_order_ = v; }
  void set_sweepToFill(bool v) { sweep_to_fill_ = v; }
  void set_ignoreRegularTradingHours(bool v) { ignore_rth_ = v; }
  void set_hidden(bool v) { hidden_ = v; }
  void set_regularTradingHoursOnly(bool v) { rth_only_ = v; }
  // Execution filter.
  void set_executionFilterClientId(int v) { filter_client_id_ = v; }
  void set_executionFilterSymbol(std::string_view v) { filter_symbol_ = v; }

  const std::string& account() const { return account_; }
  const std::string& timeInForce() const { return time_in_force_; }
  const std::string& ocaGroup() const { return oca_group_; }
  const std::string& orderRef() const { return order_ref_; }
  const std::string& openClose() const { return open_close_; }
  int origin() const { return origin_; }
  int parentId() const { return parent_id_; }
  int triggerMethod() const { return trigger_method_; }
  int ocaType() const { return oca_type_; }
  bool transmit() const { return transmit_; }
  bool blockOrder() const { return block_order_; }
  bool sweepToFill() const { return sweep_to_fill_; }
  bool ignoreRegularTradingHours() const { return ignore_rth_; }
  bool hidden() const { return hidden_; }
  bool regularTradingHoursOnly() const { return rth_only_; }
  int executionFilterClientId() const { return filter_client_id_; }
  const std::string& executionFilterSymbol() const { return filter_symbol_; }

  // Link state, for the link panel.
  LinkState state() const { return state_; }
  bool IsConnected() const { return state_ == LinkState::Connected; }
  // False while a connected console has sent nothing for kNotAnswering_ms,
  // not even the answer to the time it was asked while idle.
  bool answering() const { return answering_; }
  const std::string& host() const { return host_; }
  int port() const { return port_; }
  int clientId() const { return client_id_; }

  // Outgoing pacing: at most this many messages a second on one link.
  static constexpr int kMaxMessagesPerSecond = 50;
  // A console that accepts the socket but never finishes the handshake; the
  // same bound again from its version answer to its next valid order id.
  static constexpr int kHandshakeTimeout_ms = 10000;
  // How long a disconnect waits for the requests queued before it to leave;
  // what is left then is reported (504) and dropped.
  static constexpr int kCloseBound_ms = 2000;
  // Link health: a console silent this long is asked its time, and one
  // silent this long is reported as not answering.
  static constexpr int kIdleBeforeHeartbeat_ms = 2000;
  static constexpr int kNotAnswering_ms = 5000;

 private:
  class Impl;
  friend class Impl;

  // True when connected; otherwise reports 504 "Not connected".
  bool CanSend();

  TwsIndex index_;
  std::unique_ptr<Impl> impl_;

  LinkState state_ = LinkState::Disconnected;
  bool answering_ = true;
  std::string host_;
  int port_ = 0;
  int client_id_ = 0;
  int server_version_ = 0;
  std::string connection_time_;

  std::string account_;
  std::string time_in_force_;
  std::string oca_group_;
  std::string order_ref_;
  std::string open_close_;
  int origin_ = 0;
  int parent_id_ = 0;
  int trigger_method_ = 0;
  int oca_type_ = 0;
  bool transmit_ = true;
  bool block_order_ = false;
  bool sweep_to_fill_ = false;
  bool ignore_rth_ = false;
  bool hidden_ = false;
  bool rth_only_ = false;
  int filter_client_id_ = 0;
  std::string filter_symbol_;
};

}  // namespace kestrun
