#include "sim/MatchingEngine.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace kestrun::sim {
namespace {

bool IsStopType(const std::string& type) {
  return type == "STP" || type == "STP LMT" || type == "TRAIL" || type == "MIT" || type == "LIT";
}
bool WorksAsLimit(const std::string& type) {
  return type == "LMT" || type == "STP LMT" || type == "LIT";
}
bool NeedsLimit(const std::string& type) { return WorksAsLimit(type); }
bool NeedsAux(const std::string& type) {
  return type == "STP" || type == "STP LMT" || type == "MIT" || type == "LIT";
}
bool IsKnownType(const std::string& type) {
  return type == "MKT" || type == "LMT" || IsStopType(type);
}
// Stops and trailing stops trigger when the price reaches them from below
// (buy) or above (sell); if-touched orders the other way round.
bool TriggersOnRise(const SimOrder& o) {
  const std::string& t = o.request.order_type;
  const bool stop_like = t == "STP" || t == "STP LMT" || t == "TRAIL";
  return stop_like == o.IsBuy();
}

bool OnGrid(const Instrument& in, double price) {
  const double ticks =
      price * static_cast<double>(in.ticks_per_unit) / static_cast<double>(in.tick_numerator);
  return std::fabs(ticks - std::round(ticks)) < 1e-6;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

void AppendDigits(std::string& out, int value, int width) {
  std::string s = std::to_string(value);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
  out += s;
}

std::string ExecutionTime(const LocalTime& t) {
  std::string s;
  AppendDigits(s, t.year, 4);
  AppendDigits(s, t.month, 2);
  AppendDigits(s, t.day, 2);
  s += "  ";
  AppendDigits(s, t.hour, 2);
  s += ':';
  AppendDigits(s, t.minute, 2);
  s += ':';
  AppendDigits(s, t.second, 2);
  return s;
}

std::string Hex8(std::uint32_t v) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s(8, '0');
  for (int i = 7; i >= 0; --i) {
    s[static_cast<std::size_t>(i)] = kDigits[v & 0xF];
    v >>= 4;
  }
  return s;
}

// "yyyymmdd hh:mm:ss[ zone]" or "yyyymmdd-hh:mm:ss"; the zone is not
// converted (the simulator keeps one local clock). -1 when unreadable.
std::int64_t ParseFilterTime(const std::string& text) {
  if (text.size() < 17) return -1;
  auto num = [&](std::size_t pos, std::size_t len) {
    int v = 0;
    for (std::size_t i = pos; i < pos + len; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(text[i]))) return -1;
      v = v * 10 + (text[i] - '0');
    }
    return v;
  };
  std::size_t p = 8;
  while (p < text.size() && (text[p] == ' ' || text[p] == '-')) ++p;
  if (p == 8 || p + 8 > text.size() || text[p + 2] != ':' || text[p + 5] != ':') return -1;
  LocalTime t;
  t.year = num(0, 4);
  t.month = num(4, 2);
  t.day = num(6, 2);
  t.hour = num(p, 2);
  t.minute = num(p + 3, 2);
  t.second = num(p + 6, 2);
  if (t.year < 0 || t.month < 1 || t.day < 1 || t.hour < 0 || t.minute < 0 || t.second < 0)
    return -1;
  return LocalMsFromCivil(t);
}

}  // namespace

const char* StatusText(OrderStatus status) {
  switch (status) {
    case OrderStatus::PreSubmitted:
      return "PreSubmitted";
    case OrderStatus::Submitted:
      return "Submitted";
    case OrderStatus::Filled:
      return "Filled";
    case OrderStatus::Cancelled:
      return "Cancelled";
    case OrderStatus::Inactive:
      return "Inactive";
  }
  return "Inactive";
}

MatchingEngine::MatchingEngine(MarketModel& market, const Clock& clock, EngineOptions options,
                               EngineEvents& events)
    : market_(market),
      clock_(clock),
      options_(std::move(options)),
      events_(events),
      next_perm_id_(options_.first_perm_id) {
  market_.AddListener(this);
}

MatchingEngine::~MatchingEngine() { market_.RemoveListener(this); }

int MatchingEngine::NextValidId(int client_id) const {
  auto it = highest_id_.find(client_id);
  return it == highest_id_.end() ? 1 : it->second + 1;
}

const SimOrder* MatchingEngine::Find(const OrderKey& key) const {
  auto it = orders_.find(key);
  return it == orders_.end() ? nullptr : &it->second;
}

std::vector<const SimOrder*> MatchingEngine::WorkingOrders(std::optional<int> client_id) const {
  std::vector<const SimOrder*> out;
  for (const auto& [key, o] : orders_) {
    if (o.IsWorking() && (!client_id || key.client_id == *client_id)) out.push_back(&o);
  }
  return out;
}

bool MatchingEngine::Validate(const OrderRequest& r, RefusedRequest request) {
  const OrderKey key{r.client_id, r.order_id};
  auto reject = [&](int code, const std::string& text) {
    NoteRefusal(key, code, request);
    events_.OnOrderError(key, code, text);
    return false;
  };
  if (r.instrument < 0 || r.instrument >= market_.catalogue().size())
    return reject(200, "No security definition has been found for the request");
  const Instrument& in = market_.catalogue().at(r.instrument);
  if (r.action != "BUY" && r.action != "SELL" && r.action != "SSHORT")
    return reject(201, "Order rejected - reason:Invalid action " + r.action);
  if (!HasPrice(r.quantity) || r.quantity <= 0.0)
    return reject(434, "The order size cannot be zero.");
  if (!IsKnownType(r.order_type))
    return reject(387, "Unsupported order type for this exchange and security type.");
  if (NeedsLimit(r.order_type) && !HasPrice(r.limit_price))
    return reject(
        201, "Order rejected - reason:A limit price is required for " + r.order_type + " orders");
  if (NeedsAux(r.order_type) && !HasPrice(r.aux_price))
    return reject(
        201, "Order rejected - reason:A trigger price is required for " + r.order_type + " orders");
  if (r.order_type == "TRAIL" && !HasPrice(r.aux_price) && !HasPrice(r.trailing_percent))
    return reject(201, "Order rejected - reason:A trailing amount or percent is required");
  if (r.order_type == "TRAIL" && HasPrice(r.aux_price) && r.aux_price <= 0.0)
    return reject(201, "Order rejected - reason:The trailing amount must be positive");
  for (double price : {r.limit_price, r.aux_price, r.trail_stop_price}) {
    if (HasPrice(price) && !OnGrid(in, price))
      return reject(110,
                    "The price does not conform to the minimum price variation for this contract.");
  }
  if (!r.account.empty() && !EqualNoCase(r.account, options_.account))
    return reject(201,
                  "Order rejected - reason:Account " + r.account + " is not managed by this login");
  return true;
}

void MatchingEngine::Place(const OrderRequest& r) {
  const OrderKey key{r.client_id, r.order_id};
  placing_quantity_ = r.quantity;
  placing_type_ = r.order_type;
  placing_limit_ = r.limit_price;
  placing_aux_ = r.aux_price;
  placing_trail_stop_ = r.trail_stop_price;
  auto existing = orders_.find(key);
  if (existing != orders_.end() && existing->second.IsWorking()) {
    SimOrder& o = existing->second;
    if (o.request.instrument != r.instrument || o.request.action != r.action) {
      NoteRefusal(key, 105, RefusedRequest::Modify);
      events_.OnOrderError(key, 105, "Order being modified does not match original order.");
      return;
    }
    if (TakeRefusal(RefusedRequest::Modify, key)) return;
    if (!Validate(r, RefusedRequest::Modify)) return;
    Modify(o, r);
    return;
  }
  if (existing != orders_.end() || r.order_id < NextValidId(r.client_id)) {
    const bool known = existing != orders_.end();
    NoteRefusal(key, 103, known ? RefusedRequest::Modify : RefusedRequest::NewOrder, false,
                known && existing->second.cancel_asked);
    events_.OnOrderError(key, 103, "Duplicate order id");
    return;
  }
  highest_id_[r.client_id] = r.order_id;
  if (reject_next_) {
    const std::string reason = *reject_next_;
    reject_next_.reset();
    NoteRefusal(key, 201, RefusedRequest::NewOrder, true);
    events_.OnOrderError(key, 201, "Order rejected - reason:" + reason);
    return;
  }
  const bool cancelled_at_once = refuse_next_ && refuse_next_->first == RefusedRequest::NewOrder &&
                                 refuse_next_->second == 202;
  if (!cancelled_at_once && TakeRefusal(RefusedRequest::NewOrder, key)) return;
  if (!Validate(r, RefusedRequest::NewOrder)) return;

  SimOrder& o = orders_[key];
  o.request = r;
  o.sent_quantity = r.quantity;
  o.client_quantity = r.quantity;
  o.perm_id = next_perm_id_++;
  working_.insert(key);
  // The last order of an attached family sends the rest with it.
  const int family = r.parent_id != 0 ? r.parent_id : r.order_id;
  if (r.transmit) TransmitFamily(r.client_id, family, key);
  CapToParent(o);
  if (!r.transmit) {
    o.status = OrderStatus::Inactive;
  } else {
    o.status =
        IsStopType(r.order_type) || IsHeld(o) ? OrderStatus::PreSubmitted : OrderStatus::Submitted;
  }
  // A trailing stop's first stop is set before the order is reported, so
  // that its openOrder carries the stop rather than none.
  if (!IsHeld(o) && r.order_type == "TRAIL") {
    bool moved = false;
    UpdateTrail(o, market_.state(r.instrument), market_.catalogue().at(r.instrument), moved);
  }
  events_.OnOrderUpdated(o, true);
  if (cancelled_at_once) {
    refuse_next_.reset();
    NoteRefusal(key, 202, RefusedRequest::NewOrder, true);
    CancelOrder(o, "simulated refusal");
    return;
  }
  Evaluate(key, nullptr);
  if (r.transmit && family != r.order_id) Evaluate(OrderKey{r.client_id, family}, nullptr);
  SimOrder& after = orders_[key];
  if ((r.tif == "IOC" || r.tif == "FOK") && after.IsWorking() && !IsHeld(after))
    CancelOrder(after, "");
}

void MatchingEngine::Modify(SimOrder& o, const OrderRequest& r) {
  const bool was_held_by_transmit = !o.request.transmit;
  const bool trail_changed =
      r.aux_price != o.request.aux_price || r.trailing_percent != o.request.trailing_percent ||
      (HasPrice(r.trail_stop_price) && r.trail_stop_price != o.request.trail_stop_price);
  const bool type_changed = r.order_type != o.request.order_type;
  OrderRequest merged = r;
  // A transmitted order cannot be taken back into the console.
  if (o.request.transmit) merged.transmit = true;
  o.request = merged;
  o.sent_quantity = r.quantity;
  o.client_quantity = r.quantity;
  CapToParent(o);
  if (type_changed) {
    o.triggered = false;
    o.has_trail_stop = false;
    o.trigger_hits = 0;
  } else if (o.request.order_type == "TRAIL" && trail_changed) {
    o.has_trail_stop = false;  // restarts from the new terms
  }
  if (r.quantity <= o.filled) {
    // Cut to what has already filled: nothing is left to work.
    o.request.quantity = o.filled;
    o.status = OrderStatus::Filled;
    working_dirty_ = true;
    events_.OnOrderUpdated(o, true);
    return;
  }
  if (was_held_by_transmit && o.request.transmit) {
    o.status = IsStopType(o.request.order_type) || IsHeld(o) ? OrderStatus::PreSubmitted
                                                             : OrderStatus::Submitted;
  } else if (o.status != OrderStatus::Inactive && !o.triggered) {
    o.status = IsStopType(o.request.order_type) || IsHeld(o) ? OrderStatus::PreSubmitted
                                                             : OrderStatus::Submitted;
  }
  o.resting = false;  // a modified order arrives at the market anew
  const OrderKey key{o.request.client_id, o.request.order_id};
  if (!IsHeld(o) && o.request.order_type == "TRAIL" && !o.triggered) {
    bool moved = false;
    UpdateTrail(o, market_.state(o.request.instrument),
                market_.catalogue().at(o.request.instrument), moved);
  }
  events_.OnOrderUpdated(o, true);
  Evaluate(key, nullptr);
  if (was_held_by_transmit && o.request.transmit) {
    const int family = o.request.parent_id != 0 ? o.request.parent_id : o.request.order_id;
    TransmitFamily(key.client_id, family, key);
    Evaluate(OrderKey{key.client_id, family}, nullptr);
  }
}

void MatchingEngine::RefuseNext(RefusedRequest request, int code) {
  refuse_next_ = std::make_pair(request, code);
}

void MatchingEngine::NoteRefusal(const OrderKey& key, int code, RefusedRequest request,
                                 bool injected, bool after_cancel_asked) {
  ++refusal_count_;
  if (refusals_.size() == kRefusalsKept) refusals_.erase(refusals_.begin());
  const bool cancel = request == RefusedRequest::Cancel;
  refusals_.push_back(
      Refusal{key, code, request, injected, after_cancel_asked, cancel ? 0.0 : placing_quantity_,
              cancel ? std::string() : placing_type_, cancel ? 0.0 : placing_limit_,
              cancel ? 0.0 : placing_aux_, cancel ? kNoPrice : placing_trail_stop_});
}

// Answers the request with the refusal waiting for its kind, if any.
bool MatchingEngine::TakeRefusal(RefusedRequest request, const OrderKey& key) {
  if (!refuse_next_ || refuse_next_->first != request) return false;
  const int code = refuse_next_->second;
  refuse_next_.reset();
  NoteRefusal(key, code, request, true);
  if (request == RefusedRequest::Modify && code == 202) {
    CancelOrder(orders_.at(key), "simulated refusal");
    return true;
  }
  std::string text;
  switch (code) {
    case 103:
      text = "Duplicate order id";
      break;
    case 104:
      text = "Can't modify a filled order";
      break;
    case 110:
      text = "The price does not conform to the minimum price variation for this contract.";
      break;
    case 161:
      text = "Cancel attempted when order is not in a cancellable state.  Order permId =" +
             std::to_string(orders_.at(key).perm_id);
      break;
    case 202:
      text = "Order Canceled - reason:simulated refusal";
      break;
    case 434:
      text = "The order size cannot be zero";
      break;
    default:
      text = "Order rejected - reason:simulated refusal";
      break;
  }
  events_.OnOrderError(key, code, text);
  return true;
}

void MatchingEngine::Cancel(const OrderKey& key, bool by_its_client) {
  auto it = orders_.find(key);
  if (it == orders_.end()) {
    events_.OnOrderError(
        key, 10147,
        "OrderId " + std::to_string(key.order_id) + " that needs to be cancelled is not found.");
    return;
  }
  SimOrder& o = it->second;
  if (o.IsWorking() && TakeRefusal(RefusedRequest::Cancel, key)) return;
  if (by_its_client) o.cancel_asked = true;
  if (!o.IsWorking()) {
    events_.OnOrderError(
        key, 161,
        "Cancel attempted when order is not in a cancellable state.  Order permId =" +
            std::to_string(o.perm_id));
    return;
  }
  CancelOrder(o, "");
}

bool MatchingEngine::IsHeld(const SimOrder& o) const {
  if (!o.request.transmit) return true;
  if (o.request.parent_id == 0) return false;
  const SimOrder* parent = Find(OrderKey{o.request.client_id, o.request.parent_id});
  if (parent == nullptr) return false;
  if (options_.child_release != ChildRelease::WithParentFills)
    return parent->status != OrderStatus::Filled;
  if (o.released) return false;
  if (parent->filled <= 0.0) return true;
  const std::optional<Allowance> allowance = AllowanceOf(o);
  return allowance && allowance->group <= 0.0;
}

namespace {

// The children of one group are the one cover of the same contracts; a child
// in no group covers contracts of its own.
std::string CoverGroupOf(const SimOrder& o) {
  return o.request.oca_group.empty() ? "#" + std::to_string(o.request.order_id)
                                     : "=" + o.request.oca_group;
}

}  // namespace

std::optional<MatchingEngine::Allowance> MatchingEngine::AllowanceOf(const SimOrder& child) const {
  const int client = child.request.client_id;
  const int parent_id = child.request.parent_id;
  if (options_.child_release != ChildRelease::WithParentFills || parent_id == 0)
    return std::nullopt;
  const SimOrder* parent = Find(OrderKey{client, parent_id});
  if (parent == nullptr || parent->status == OrderStatus::Filled) return std::nullopt;
  // The groups, in the order their first child was sent, with their share
  // of the parent (the largest child of each).
  std::vector<std::pair<std::string, double>> groups;
  const std::string own = CoverGroupOf(child);
  Allowance allowance;
  for (auto it = orders_.lower_bound(OrderKey{client, 0});
       it != orders_.end() && it->first.client_id == client; ++it) {
    const SimOrder& o = it->second;
    if (o.request.parent_id != parent_id) continue;
    const std::string group = CoverGroupOf(o);
    if (group == own && &o != &child) allowance.partners_filled += o.filled;
    auto g = std::find_if(groups.begin(), groups.end(),
                          [&](const auto& entry) { return entry.first == group; });
    if (g == groups.end()) {
      groups.emplace_back(group, o.client_quantity);
    } else {
      g->second = std::max(g->second, o.client_quantity);
    }
  }
  // Each group in turn takes what the parent filled beyond the groups
  // before it: the live exits never close more than the parent opened.
  double left = std::max(parent->filled, 0.0);
  for (const auto& [group, share] : groups) {
    const double taken = std::min(share, left);
    left -= taken;
    if (group == own) {
      allowance.group = taken;
      return allowance;
    }
  }
  return allowance;
}

std::vector<OrderKey> MatchingEngine::ChildrenOf(int client_id, int parent_id) const {
  std::vector<OrderKey> children;
  for (const auto& [k, o] : orders_) {
    if (k.client_id == client_id && o.request.parent_id == parent_id && o.IsWorking())
      children.push_back(k);
  }
  return children;
}

void MatchingEngine::TransmitFamily(int client_id, int parent_id, const OrderKey& reported_later) {
  auto transmit = [&](SimOrder& o) {
    if (o.request.transmit || !o.IsWorking()) return;
    o.request.transmit = true;
    o.status = IsStopType(o.request.order_type) || IsHeld(o) ? OrderStatus::PreSubmitted
                                                             : OrderStatus::Submitted;
    if (!IsHeld(o) && o.request.order_type == "TRAIL") {
      bool moved = false;
      UpdateTrail(o, market_.state(o.request.instrument),
                  market_.catalogue().at(o.request.instrument), moved);
    }
    if (OrderKey{o.request.client_id, o.request.order_id} != reported_later)
      events_.OnOrderUpdated(o, true);
  };
  auto parent = orders_.find(OrderKey{client_id, parent_id});
  if (parent != orders_.end()) transmit(parent->second);
  for (const OrderKey& k : ChildrenOf(client_id, parent_id)) {
    if (k != reported_later) transmit(orders_.at(k));
  }
}

void MatchingEngine::CapToParent(SimOrder& child) {
  if (options_.child_release != ChildRelease::WithParentFills || child.request.parent_id == 0)
    return;
  const std::optional<Allowance> allowance = AllowanceOf(child);
  // Not capped, or still held: it stands at what was sent.
  if (!allowance || (allowance->group <= 0.0 && !child.released)) {
    child.request.quantity = child.sent_quantity;
    return;
  }
  const double left = allowance->group - allowance->partners_filled;
  child.request.quantity = std::max(child.filled, std::min(child.sent_quantity, left));
}

std::int64_t MatchingEngine::ReferenceTicks(const SimOrder& o, const InstrumentState& s) const {
  switch (o.request.trigger_method) {
    case 1:
    case 4:
      return o.IsBuy() ? s.AskTicks() : s.BidTicks();
    case 8:
      return (s.BidTicks() + s.AskTicks()) / 2;
    default:
      return s.last_ticks;
  }
}

void MatchingEngine::UpdateTrail(SimOrder& o, const InstrumentState& s, const Instrument& in,
                                 bool& moved) {
  const std::int64_t ref = ReferenceTicks(o, s);
  const bool sell = !o.IsBuy();
  std::int64_t amount = 0;
  if (HasPrice(o.request.aux_price)) {
    amount = in.TicksOf(o.request.aux_price);
  } else {
    const double amount_price = in.PriceOf(ref) * o.request.trailing_percent / 100.0;
    amount =
        static_cast<std::int64_t>(std::ceil(amount_price * static_cast<double>(in.ticks_per_unit) /
                                                static_cast<double>(in.tick_numerator) -
                                            1e-9));
  }
  if (!o.has_trail_stop) {
    o.trail_extreme_ticks = ref;
    o.trail_stop_ticks = HasPrice(o.request.trail_stop_price)
                             ? in.TicksOf(o.request.trail_stop_price)
                         : sell ? ref - amount
                                : ref + amount;
    o.has_trail_stop = true;
    moved = true;
    return;
  }
  // The stop follows only new highs (sell) or lows (buy) of the reference.
  if (sell ? ref <= o.trail_extreme_ticks : ref >= o.trail_extreme_ticks) return;
  o.trail_extreme_ticks = ref;
  const std::int64_t candidate = sell ? ref - amount : ref + amount;
  if (sell ? candidate > o.trail_stop_ticks : candidate < o.trail_stop_ticks) {
    o.trail_stop_ticks = candidate;
    moved = true;
  }
}

bool MatchingEngine::CheckTrigger(SimOrder& o, const InstrumentState& s, const Instrument& in) {
  const std::int64_t trigger =
      o.request.order_type == "TRAIL" ? o.trail_stop_ticks : in.TicksOf(o.request.aux_price);
  const bool rise = TriggersOnRise(o);
  auto beyond = [&](std::int64_t price) { return rise ? price >= trigger : price <= trigger; };
  const std::int64_t quote = o.IsBuy() ? s.AskTicks() : s.BidTicks();
  const bool has_quote = o.IsBuy() ? s.HasAsk() : s.HasBid();
  bool hit = false;
  switch (o.request.trigger_method) {
    case 1:
    case 4:
      hit = has_quote && beyond(quote);
      break;
    case 7:
      hit = beyond(s.last_ticks) || (has_quote && beyond(quote));
      break;
    case 8:
      hit = s.HasBid() && s.HasAsk() &&
            (rise ? s.BidTicks() + s.AskTicks() >= 2 * trigger
                  : s.BidTicks() + s.AskTicks() <= 2 * trigger);
      break;
    default:
      hit = beyond(s.last_ticks);
      break;
  }
  o.trigger_hits = hit ? o.trigger_hits + 1 : 0;
  const int needed = o.request.trigger_method == 1 || o.request.trigger_method == 3 ? 2 : 1;
  return o.trigger_hits >= needed;
}

double MatchingEngine::FillQuantity(const SimOrder& o) const {
  const double remaining = o.Remaining();
  if (!options_.partial_fills || remaining <= 1.0) return remaining;
  return std::ceil(remaining / 2.0);
}

void MatchingEngine::Evaluate(const OrderKey& key, const MarketChange* change) {
  auto it = orders_.find(key);
  if (it == orders_.end()) return;
  SimOrder& o = it->second;
  if (!o.IsWorking() || IsHeld(o)) return;
  const Instrument& in = market_.catalogue().at(o.request.instrument);
  const InstrumentState& s = market_.state(o.request.instrument);
  const std::string& type = o.request.order_type;
  const bool buy = o.IsBuy();

  if (IsStopType(type) && !o.triggered) {
    bool moved = false;
    if (type == "TRAIL") UpdateTrail(o, s, in, moved);
    // The double methods count consecutive prints (last) or quotes (bid/ask).
    const int method = o.request.trigger_method;
    const bool counts =
        change == nullptr ||
        (method == 3   ? change->last
         : method == 1 ? (change->bid || change->ask || change->bid_size || change->ask_size)
                       : true);
    if (!counts || !CheckTrigger(o, s, in)) {
      o.resting = true;
      if (moved && change != nullptr) events_.OnOrderUpdated(o, true);
      return;
    }
    o.triggered = true;
    o.resting = false;
    o.status = OrderStatus::Submitted;
    events_.OnOrderUpdated(o, true);
  }

  if (!WorksAsLimit(type)) {
    if (buy ? !s.HasAsk() : !s.HasBid()) return;
    Fill(o, FillQuantity(o), in.PriceOf(buy ? s.AskTicks() : s.BidTicks()));
    return;
  }
  const std::int64_t limit = in.TicksOf(o.request.limit_price);
  if (!o.resting) {
    if (buy && s.HasAsk() && s.AskTicks() <= limit)
      return Fill(o, FillQuantity(o), in.PriceOf(s.AskTicks()));
    if (!buy && s.HasBid() && s.BidTicks() >= limit)
      return Fill(o, FillQuantity(o), in.PriceOf(s.BidTicks()));
  } else {
    // A trade through the limit counts only when it printed just now.
    const bool traded = change != nullptr && change->last;
    const bool reached =
        buy ? (s.HasAsk() && s.AskTicks() <= limit) || (traded && s.last_ticks < limit)
            : (s.HasBid() && s.BidTicks() >= limit) || (traded && s.last_ticks > limit);
    if (reached) return Fill(o, FillQuantity(o), in.PriceOf(limit));
  }
  o.resting = true;
}

void MatchingEngine::OnMarketChanged(const MarketChange& change) {
  if (working_dirty_) {
    std::erase_if(working_, [&](const OrderKey& k) {
      auto it = orders_.find(k);
      return it == orders_.end() || !it->second.IsWorking();
    });
    working_dirty_ = false;
  }
  if (working_.empty()) return;
  // Keys first: a fill can cancel or reduce other orders of the list.
  std::vector<OrderKey> keys;
  for (const OrderKey& k : working_) {
    const SimOrder& o = orders_.at(k);
    if (o.request.instrument == change.instrument) keys.push_back(k);
  }
  for (const OrderKey& k : keys) Evaluate(k, &change);
}

void MatchingEngine::Book(const SimOrder& o, double quantity, double price, Execution& e) {
  const Instrument& in = market_.catalogue().at(o.request.instrument);
  Position& p = positions_[o.request.instrument];
  const double signed_qty = o.IsBuy() ? quantity : -quantity;
  double realized = 0.0;
  bool closing = false;
  if (p.quantity == 0.0 || (p.quantity > 0.0) == (signed_qty > 0.0)) {
    const double total = std::fabs(p.quantity) + quantity;
    p.average_price = (p.average_price * std::fabs(p.quantity) + price * quantity) / total;
    p.quantity += signed_qty;
  } else {
    closing = true;
    const double closed = std::min(quantity, std::fabs(p.quantity));
    realized =
        (price - p.average_price) * closed * (p.quantity > 0.0 ? 1.0 : -1.0) * in.point_value;
    p.realized_pnl += realized;
    p.quantity += signed_qty;
    if (std::fabs(p.quantity) < 1e-9) {
      p.quantity = 0.0;
      p.average_price = 0.0;
    } else if ((p.quantity > 0.0) == (signed_qty > 0.0)) {
      p.average_price = price;  // turned through flat: the rest opened here
    }
  }
  double commission = 0.0;
  if (options_.commissions) {
    commission = in.IsFuture() ? 2.25 * quantity : std::max(1.0, 0.005 * quantity);
    commissions_ += commission;
  }
  e.exec_id = options_.exec_id_prefix + "." + Hex8(++exec_counter_) + ".01.01";
  e.order_id = o.request.order_id;
  e.client_id = o.request.client_id;
  e.perm_id = o.perm_id;
  e.instrument = o.request.instrument;
  e.side = o.IsBuy() ? "BOT" : "SLD";
  e.shares = quantity;
  e.price = price;
  e.cum_qty = o.filled;
  e.avg_price = o.avg_fill_price;
  const LocalTime now = clock_.Local();
  e.time = ExecutionTime(now);
  if (!options_.time_zone_name.empty()) e.time += " " + options_.time_zone_name;
  e.local_ms = LocalMsFromCivil(now);
  e.account = options_.account;
  e.order_ref = o.request.order_ref;
  e.exchange = in.IsFuture() ? in.exchange : in.primary_exchange;
  e.commission = commission;
  e.realized_pnl = closing ? realized - commission : kNoPrice;
}

void MatchingEngine::Fill(SimOrder& o, double quantity, double price) {
  if (quantity <= 0.0) return;
  if (off_grid_next_) {
    off_grid_next_ = false;
    const double tick = market_.catalogue().at(o.request.instrument).min_tick;
    price += o.IsBuy() ? tick / 2.0 : -tick / 2.0;
  }
  const double before = o.filled;
  o.filled += quantity;
  o.avg_fill_price = (o.avg_fill_price * before + price * quantity) / o.filled;
  o.last_fill_price = price;
  // A child released part by part waits for more of its parent's fill.
  const bool waits_for_parent = o.sent_quantity > o.request.quantity + 1e-9;
  if (o.Remaining() <= 1e-9 && !waits_for_parent) {
    o.status = OrderStatus::Filled;
    working_dirty_ = true;
  } else if (o.status != OrderStatus::Submitted) {
    o.status = OrderStatus::Submitted;
  }
  Execution e;
  Book(o, quantity, price, e);
  executions_.push_back(e);
  events_.OnExecution(o, e);
  events_.OnOrderUpdated(o, false);
  if (options_.commissions) events_.OnCommission(e);
  events_.OnPositionChanged(o.request.instrument);
  ApplyOca(o, quantity);
  if (o.status == OrderStatus::Filled || options_.child_release == ChildRelease::WithParentFills)
    ReleaseChildren(o);
}

void MatchingEngine::CancelOrder(SimOrder& o, const std::string& reason) {
  o.status = OrderStatus::Cancelled;
  working_dirty_ = true;
  const OrderKey key{o.request.client_id, o.request.order_id};
  events_.OnOrderError(key, 202, "Order Canceled - reason:" + reason);
  events_.OnOrderUpdated(o, false);
  // Children of a cancelled parent go with it, unless they already cover
  // what the parent filled.
  if (options_.child_release == ChildRelease::WithParentFills && o.filled > 0.0) {
    // What the parent filled is all its children will ever cover; a group
    // its fills never reached has nothing to cover.
    for (const OrderKey& k : ChildrenOf(key.client_id, key.order_id)) {
      SimOrder& child = orders_.at(k);
      if (!child.released) {
        CancelOrder(child, reason);
        continue;
      }
      child.sent_quantity = child.request.quantity;
      if (child.Remaining() <= 1e-9) {
        child.status = OrderStatus::Filled;
        events_.OnOrderUpdated(child, false);
      }
    }
    return;
  }
  for (const OrderKey& k : ChildrenOf(key.client_id, key.order_id)) {
    SimOrder& child = orders_.at(k);
    if (child.IsWorking() && child.filled == 0.0) CancelOrder(child, reason);
  }
}

void MatchingEngine::ApplyOca(const SimOrder& filled_order, double quantity) {
  const std::string& group = filled_order.request.oca_group;
  if (group.empty()) return;
  const int type = filled_order.request.oca_type;
  std::vector<OrderKey> siblings;
  for (const auto& [k, o] : orders_) {
    if (&o != &filled_order && k.client_id == filled_order.request.client_id && o.IsWorking() &&
        o.request.oca_group == group)
      siblings.push_back(k);
  }
  for (const OrderKey& k : siblings) {
    SimOrder& o = orders_.at(k);
    if (!o.IsWorking()) continue;
    if (type == 2 || type == 3) {
      o.request.quantity -= quantity;
      o.sent_quantity -= quantity;
      if (o.Remaining() <= 1e-9) {
        o.request.quantity = std::max(o.request.quantity, o.filled);
        CancelOrder(o, "OCA group cancellation");
      } else {
        events_.OnOrderUpdated(o, true);
      }
    } else {
      CancelOrder(o, "OCA group cancellation");
    }
  }
}

void MatchingEngine::ReleaseChildren(const SimOrder& parent) {
  for (const OrderKey& k : ChildrenOf(parent.request.client_id, parent.request.order_id)) {
    SimOrder& o = orders_.at(k);
    // A sibling's fill may have cancelled it meanwhile (its group).
    if (!o.request.transmit || !o.IsWorking()) continue;
    const double before = o.request.quantity;
    CapToParent(o);
    if (o.released) {
      // Already live: only its quantity follows the parent.
      if (o.request.quantity != before) events_.OnOrderUpdated(o, true);
      Evaluate(k, nullptr);
      continue;
    }
    // Its group waits for more of the parent's fill.
    if (IsHeld(o)) continue;
    o.status =
        IsStopType(o.request.order_type) ? OrderStatus::PreSubmitted : OrderStatus::Submitted;
    if (o.request.order_type == "TRAIL" && !o.has_trail_stop) {
      bool moved = false;
      UpdateTrail(o, market_.state(o.request.instrument),
                  market_.catalogue().at(o.request.instrument), moved);
    }
    o.released = true;
    events_.OnOrderUpdated(o, true);
    Evaluate(k, nullptr);
  }
}

std::vector<const Execution*> MatchingEngine::Executions(const ExecutionFilter& f) const {
  std::vector<const Execution*> out;
  const std::int64_t since = f.time.empty() ? -1 : ParseFilterTime(f.time);
  for (const Execution& e : executions_) {
    const Instrument& in = market_.catalogue().at(e.instrument);
    if (f.client_id != 0 && f.client_id != e.client_id) continue;
    if (!f.account.empty() && !EqualNoCase(f.account, e.account)) continue;
    if (!f.symbol.empty() && !EqualNoCase(f.symbol, in.symbol)) continue;
    if (!f.sec_type.empty() && !EqualNoCase(f.sec_type, in.sec_type)) continue;
    if (!f.exchange.empty() && !EqualNoCase(f.exchange, e.exchange) &&
        !EqualNoCase(f.exchange, in.exchange))
      continue;
    if (!f.side.empty()) {
      const bool buy_side = EqualNoCase(f.side, "BUY") || EqualNoCase(f.side, "BOT");
      if (buy_side != (e.side == "BOT")) continue;
    }
    if (since >= 0 && e.local_ms < since) continue;
    out.push_back(&e);
  }
  return out;
}

double MatchingEngine::MarketPrice(InstrumentIndex instrument) const {
  const Instrument& in = market_.catalogue().at(instrument);
  return in.PriceOf(market_.state(instrument).last_ticks);
}

double MatchingEngine::UnrealizedPnl(InstrumentIndex instrument) const {
  auto it = positions_.find(instrument);
  if (it == positions_.end() || it->second.quantity == 0.0) return 0.0;
  const Instrument& in = market_.catalogue().at(instrument);
  return (MarketPrice(instrument) - it->second.average_price) * it->second.quantity *
         in.point_value;
}

double MatchingEngine::TotalUnrealizedPnl() const {
  double sum = 0.0;
  for (const auto& [i, p] : positions_) sum += UnrealizedPnl(i);
  return sum;
}

double MatchingEngine::TotalRealizedPnl() const {
  double sum = 0.0;
  for (const auto& [i, p] : positions_) sum += p.realized_pnl;
  return sum;
}

}  // namespace kestrun::sim
