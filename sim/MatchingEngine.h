#pragma once

// The matching engine of one simulated account. Orders work against the
// shared market's quote and trades; nothing here crosses with another
// account. Pure logic: outcomes come back through EngineEvents, in the order
// a console reports them.
//
// Fill rules (the tests hold them as tables):
// - MKT fills at once at the ask (buy) or the bid (sell).
// - LMT that is marketable on arrival fills at the ask / bid (price
//   improvement); a resting buy limit fills at its limit once the ask comes
//   down to it or a trade prints below it (sell: mirror image).
// - STP triggers when the reference price (last by default) reaches the stop,
//   then fills as MKT. STP LMT and LIT become a limit order on their trigger.
// - MIT buy triggers when the reference falls to the trigger price (sell:
//   rises to it), then fills as MKT; LIT likewise then works as LMT.
// - TRAIL keeps its stop the trailing amount (auxPrice, or trailingPercent of
//   the reference) behind the best reference seen; it moves only when the
//   reference makes a new high (sell) or low (buy) and never back.
//   trailStopPrice, when given, is the first stop. It triggers like STP.
// - Trigger methods: 0/2 last, 1 double bid/ask, 3 double last, 4 bid/ask,
//   7 last or bid/ask, 8 midpoint; the "double" methods need two consecutive
//   market events beyond the trigger.
// - With partial fills on, one market event fills at most half (rounded up)
//   of what remains; the rest fills on the following events.
// - OCA: type 1 (and 0) cancels the other members on the first fill; types 2
//   and 3 reduce the others by the filled quantity and cancel those that reach
//   zero. The engine fills one order at a time, so type 3 never overfills.
// - transmit off holds the order ("Inactive") until it is re-sent with
//   transmit on. A transmitted order of an attached family (a parent and the
//   children naming it in parentId) transmits the whole family, so the usual
//   bracket (parent and every child but the last with transmit off) goes live
//   at once with its last child.
// - A child waits, held ("PreSubmitted"), until its parent fills and is
//   cancelled with its parent. What a partial parent fill releases is a
//   choice (ChildRelease): by default nothing until the parent has filled
//   completely, and a parent cancelled after a partial fill takes its children
//   with it, so the client must cover a partial fill itself. The other
//   reading sets children working with the parent's fills: the children's
//   groups (each the one cover of its contracts) take what the parent filled
//   in turn, in the order sent, each up to its share, so the live exits never
//   close more than the parent opened.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "sim/MarketModel.h"

namespace kestrun::sim {

inline constexpr double kNoPrice = 1.7976931348623157e308;
constexpr bool HasPrice(double v) { return v < 1e308; }

enum class OrderStatus { PreSubmitted, Submitted, Filled, Cancelled, Inactive };
const char* StatusText(OrderStatus status);

struct OrderKey {
  int client_id = 0;
  int order_id = 0;
  friend auto operator<=>(const OrderKey&, const OrderKey&) = default;
};

// What a placeOrder asks for, with the contract already looked up.
struct OrderRequest {
  int order_id = 0;
  int client_id = 0;
  InstrumentIndex instrument = -1;
  std::string action;  // "BUY", "SELL" or "SSHORT"
  double quantity = 0.0;
  std::string order_type;  // "MKT", "LMT", "STP", "STP LMT", "TRAIL", "LIT", "MIT"
  double limit_price = kNoPrice;
  double aux_price = kNoPrice;
  double trail_stop_price = kNoPrice;
  double trailing_percent = kNoPrice;
  std::string tif;
  std::string oca_group;
  int oca_type = 0;
  std::string account;
  std::string order_ref;
  bool transmit = true;
  int parent_id = 0;
  int trigger_method = 0;
  bool outside_rth = false;
};

struct SimOrder {
  OrderRequest request;
  int perm_id = 0;
  OrderStatus status = OrderStatus::Submitted;
  double filled = 0.0;
  double avg_fill_price = 0.0;
  double last_fill_price = 0.0;
  bool triggered = false;  // a stop-type order whose trigger fired
  bool resting = false;    // was looked at once without filling
  std::int64_t trail_stop_ticks = 0;
  std::int64_t trail_extreme_ticks = 0;  // best reference seen since the trail started
  bool has_trail_stop = false;
  bool cancel_asked = false;  // its client asked the console to cancel it
  int trigger_hits = 0;
  // The quantity as the client sent it; a child released part by part
  // works for less until its parent has filled.
  double sent_quantity = 0.0;
  // The quantity of the client's last placeOrder, which no group reduces:
  // a child's share of its parent.
  double client_quantity = 0.0;
  bool released = false;  // a child its parent's fill has set working

  double Remaining() const { return request.quantity - filled; }
  bool IsWorking() const {
    return status == OrderStatus::PreSubmitted || status == OrderStatus::Submitted ||
           status == OrderStatus::Inactive;
  }
  bool IsBuy() const { return request.action == "BUY"; }
  // The current stop of a TRAIL order; kNoPrice when none.
  double TrailStopPrice(const Instrument& in) const {
    return has_trail_stop ? in.PriceOf(trail_stop_ticks) : kNoPrice;
  }
};

struct Execution {
  std::string exec_id;
  int order_id = 0;
  int client_id = 0;
  int perm_id = 0;
  InstrumentIndex instrument = 0;
  std::string side;  // "BOT" or "SLD"
  double shares = 0.0;
  double price = 0.0;
  double cum_qty = 0.0;
  double avg_price = 0.0;
  std::string time;  // "yyyymmdd  hh:mm:ss"
  std::int64_t local_ms = 0;
  std::string account;
  std::string order_ref;
  std::string exchange;
  double commission = 0.0;
  double realized_pnl = kNoPrice;  // unset for an opening fill
};

struct Position {
  double quantity = 0.0;       // signed: long > 0
  double average_price = 0.0;  // per unit, in price terms
  double realized_pnl = 0.0;
};

// reqExecutions's filter; empty strings and client id 0 match everything.
struct ExecutionFilter {
  int client_id = 0;
  std::string account;
  std::string time;  // "yyyymmdd hh:mm:ss[ zone]" or "yyyymmdd-hh:mm:ss": at or after
  std::string symbol;
  std::string sec_type;
  std::string exchange;
  std::string side;  // "BUY" or "SELL"
};

// Which request a one-shot refusal (RefuseNext) hits.
enum class RefusedRequest { NewOrder, Modify, Cancel };

// A request the engine refused, as it answered it; the latest few are kept.
struct Refusal {
  OrderKey key;
  int code = 0;
  RefusedRequest request = RefusedRequest::NewOrder;  // Modify: the id was known
  bool injected = false;                              // by RefuseNext or RejectNextOrder
  bool after_cancel_asked = false;  // sent again after its client had asked to cancel it
  double quantity = 0.0;            // what the refused order or modification asked for
  std::string order_type;           // and of what type
  double limit_price = 0.0;         // and at what prices (kNoPrice: none)
  double aux_price = 0.0;
  double trail_stop_price = kNoPrice;
};

class EngineEvents {
 public:
  virtual ~EngineEvents() = default;
  // The order's state changed; with_open_order when its terms or working
  // state changed too (openOrder then orderStatus), else orderStatus only.
  virtual void OnOrderUpdated(const SimOrder& order, bool with_open_order) = 0;
  virtual void OnExecution(const SimOrder& order, const Execution& execution) = 0;
  virtual void OnCommission(const Execution& execution) = 0;
  virtual void OnOrderError(const OrderKey& key, int code, const std::string& text) = 0;
  virtual void OnPositionChanged(InstrumentIndex instrument) = 0;
};

// What a partly filled parent does to its attached children.
enum class ChildRelease {
  WhenParentFilled,  // held until the parent has filled completely
  WithParentFills,   // live with the parent's fills, the groups taking them in turn
};

struct EngineOptions {
  std::string account;
  bool partial_fills = false;
  bool commissions = true;
  int first_perm_id = 1000000;
  std::string exec_id_prefix = "0000e0d5";
  double starting_cash = 1'000'000.0;
  // Ends every execution time ("yyyymmdd  hh:mm:ss <zone>"), as consoles
  // write them; none when empty.
  std::string time_zone_name;
  ChildRelease child_release = ChildRelease::WhenParentFilled;
};

class MatchingEngine final : public MarketListener {
 public:
  MatchingEngine(MarketModel& market, const Clock& clock, EngineOptions options,
                 EngineEvents& events);
  ~MatchingEngine() override;
  MatchingEngine(const MatchingEngine&) = delete;
  MatchingEngine& operator=(const MatchingEngine&) = delete;

  // New order, or a modification when the id names a working order of the client.
  void Place(const OrderRequest& request);
  // A cancel; `by_its_client` when the client that placed the order asked
  // for it (not the console's own hand).
  void Cancel(const OrderKey& key, bool by_its_client = false);
  // Every order of the client (or all clients) that is still working.
  std::vector<const SimOrder*> WorkingOrders(std::optional<int> client_id) const;
  const SimOrder* Find(const OrderKey& key) const;
  // Every order placed, working or done, by client and id.
  const std::map<OrderKey, SimOrder>& orders() const { return orders_; }

  // The next order id a client may use: above every id it used.
  int NextValidId(int client_id) const;

  // The next order placed is rejected with error 201 and this reason.
  void RejectNextOrder(std::string reason) { reject_next_ = std::move(reason); }
  // The next request of this kind is refused with `code`, as a console
  // refuses it: 201 (rejected), 202 (cancelled by the console: a new order
  // is cancelled at once, a modified one goes), 103 (duplicate id), 104
  // (cannot modify a filled order), 110 (price off the minimum variation),
  // 434 (size zero); a refused cancel (161, as a console answers a cancel
  // it cannot carry out) leaves the order
  // working. A refused modification leaves the order as it was.
  void RefuseNext(RefusedRequest request, int code);
  // The next fill is at half a tick off the price grid, as some exchanges
  // report an average of several prices.
  void FillNextOffGrid() { off_grid_next_ = true; }
  static constexpr std::size_t kRefusalsKept = 64;
  const std::vector<Refusal>& refusals() const { return refusals_; }
  // Every refusal so far, also those no longer kept.
  std::uint64_t refusal_count() const { return refusal_count_; }
  void set_partial_fills(bool on) { options_.partial_fills = on; }
  void set_child_release(ChildRelease release) { options_.child_release = release; }

  const std::vector<Execution>& executions() const { return executions_; }
  std::vector<const Execution*> Executions(const ExecutionFilter& filter) const;
  const std::map<InstrumentIndex, Position>& positions() const { return positions_; }
  const std::string& account() const { return options_.account; }

  double MarketPrice(InstrumentIndex instrument) const;
  double UnrealizedPnl(InstrumentIndex instrument) const;
  double TotalUnrealizedPnl() const;
  double TotalRealizedPnl() const;
  double TotalCommissions() const { return commissions_; }
  double CashBalance() const { return options_.starting_cash + TotalRealizedPnl() - commissions_; }
  double NetLiquidation() const { return CashBalance() + TotalUnrealizedPnl(); }

  void OnMarketChanged(const MarketChange& change) override;

 private:
  bool Validate(const OrderRequest& request, RefusedRequest kind);
  void Modify(SimOrder& order, const OrderRequest& request);
  void Evaluate(const OrderKey& key, const MarketChange* change);
  bool IsHeld(const SimOrder& order) const;
  bool CheckTrigger(SimOrder& order, const InstrumentState& s, const Instrument& in);
  void UpdateTrail(SimOrder& order, const InstrumentState& s, const Instrument& in, bool& moved);
  std::int64_t ReferenceTicks(const SimOrder& order, const InstrumentState& s) const;
  void Fill(SimOrder& order, double quantity, double price);
  void CancelOrder(SimOrder& order, const std::string& reason);
  void ApplyOca(const SimOrder& filled_order, double quantity);
  void ReleaseChildren(const SimOrder& parent);
  void TransmitFamily(int client_id, int parent_id, const OrderKey& reported_later);
  void CapToParent(SimOrder& child);
  // Of a child whose parent has filled in part (children released with the
  // parent's fills): how much its group may work, and how much the group's
  // other children have filled. Nothing when the child is not capped.
  struct Allowance {
    double group = 0.0;
    double partners_filled = 0.0;
  };
  std::optional<Allowance> AllowanceOf(const SimOrder& child) const;
  std::vector<OrderKey> ChildrenOf(int client_id, int parent_id) const;
  double FillQuantity(const SimOrder& order) const;
  void Book(const SimOrder& order, double quantity, double price, Execution& execution);

  MarketModel& market_;
  const Clock& clock_;
  EngineOptions options_;
  EngineEvents& events_;
  std::map<OrderKey, SimOrder> orders_;
  std::set<OrderKey> working_;  // may still hold keys of orders that stopped working
  bool working_dirty_ = false;
  std::map<int, int> highest_id_;  // client id -> highest order id used
  std::vector<Execution> executions_;
  std::map<InstrumentIndex, Position> positions_;
  bool TakeRefusal(RefusedRequest request, const OrderKey& key);
  void NoteRefusal(const OrderKey& key, int code, RefusedRequest request, bool injected = false,
                   bool after_cancel_asked = false);

  std::optional<std::string> reject_next_;
  std::optional<std::pair<RefusedRequest, int>> refuse_next_;
  std::vector<Refusal> refusals_;
  std::uint64_t refusal_count_ = 0;
  double placing_quantity_ = 0.0;  // the quantity of the order being placed or modified
  std::string placing_type_;       // and its type
  double placing_limit_ = 0.0;     // and prices
  double placing_aux_ = 0.0;
  double placing_trail_stop_ = kNoPrice;
  bool off_grid_next_ = false;
  int next_perm_id_ = 0;
  std::uint32_t exec_counter_ = 0;
  double commissions_ = 0.0;
};

}  // namespace kestrun::sim
