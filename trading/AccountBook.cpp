#include "trading/AccountBook.h"

#include <algorithm>
#include <cmath>

#include "trading/OrderStates.h"
#include "trading/TradingContext.h"

namespace kestrun {

namespace {

bool ExpiryMatches(std::string_view reported, std::string_view wanted) {
  if (wanted.empty() || reported.empty()) return true;
  const std::size_t n = std::min(reported.size(), wanted.size());
  return reported.substr(0, n) == wanted.substr(0, n);
}

}  // namespace

bool IsTradedContract(const ContractDescription& traded, std::string_view symbol,
                      std::string_view security_type, std::string_view expiry) {
  if (symbol != traded.symbol) return false;
  if (!security_type.empty() && !traded.securityType.empty() &&
      security_type != traded.securityType)
    return false;
  if (traded.securityType == "FUT" && !traded.expiry.empty() && !expiry.empty() &&
      expiry.compare(0, traded.expiry.size(), traded.expiry) != 0)
    return false;
  return true;
}

bool BookOrder::done() const {
  // An inactive order (held untransmitted) is still the console's to work.
  return gone || IsDoneStatus(status);
}

void AccountBook::OnLinkUp(int client_id) {
  client_id_ = client_id;
  link_up_ = true;
  synced_ = false;
  listed_.clear();
  reported_.clear();
  Changed();
}

void AccountBook::OnLinkClosed() {
  // What the book holds may have changed meanwhile; it stays readable as
  // the last word, unconfirmed until the next open-orders answer.
  link_up_ = false;
  synced_ = false;
  listed_.clear();
  Changed();
}

BookOrder& AccountBook::Entry(int order_id) {
  BookOrder& o = orders_[order_id];
  o.order_id = order_id;
  return o;
}

void AccountBook::OnOpenOrder(const OpenOrderEvent& e) {
  if (!OwnOpenOrder(e)) return;
  BookOrder& o = Entry(e.order_id);
  const bool quantity_changed = o.total_quantity != e.quantity;
  if (e.perm_id != 0) o.perm_id = e.perm_id;
  o.client_id = e.client_id;
  o.symbol = e.symbol;
  o.expiry = e.expiry;
  o.account = e.account;
  o.action = e.action;
  o.order_type = e.order_type;
  o.total_quantity = e.quantity;
  o.limit_price = e.limit_price;
  o.aux_price = e.aux_price;
  o.trail_stop_price = e.trail_stop_price;
  if (e.parent_id != 0) o.parent_id = e.parent_id;
  o.time_in_force = e.time_in_force;
  o.oca_group = e.oca_group;
  if (!e.status.empty()) o.status = e.status;
  o.gone = false;
  // Until its status says otherwise, a grown or new order has all of its
  // quantity to go beyond what is filled.
  if (quantity_changed) o.remaining = std::max(0, o.total_quantity - o.filled);
  Classify(o);
  listed_.insert(e.order_id);
  Changed();
}

void AccountBook::OnOrderStatus(const OrderStatusEvent& e) {
  // A status names its client id; a status for an id the book has not seen
  // (its openOrder came before this link was up) is still this client's.
  if (!OwnOrderStatus(e)) return;
  BookOrder& o = Entry(e.order_id);
  if (e.perm_id != 0) o.perm_id = e.perm_id;
  if (o.client_id == 0) o.client_id = client_id_;
  o.status = e.status;
  if (e.parent_id != 0) o.parent_id = e.parent_id;
  o.gone = false;
  o.filled = e.filled;
  o.remaining = e.remaining;
  if (o.total_quantity < e.filled + e.remaining) o.total_quantity = e.filled + e.remaining;
  if (e.average_fill_price > 0.0) o.average_fill_price = e.average_fill_price;
  Classify(o);
  ForgetOldDoneOrders();
  Changed();
}

bool AccountBook::OnExecution(const ExecutionEvent& e) {
  // Only live fills move the position: a reply to an executions request
  // repeats fills that the position reports already hold.
  if (e.request_id != -1) return false;
  if (!e.execution_id.empty() && !executions_seen_.insert(e.execution_id).second) return false;
  if (executions_seen_.size() > kExecutionsRemembered) executions_seen_.clear();
  const ContractKey key{e.symbol, e.expiry, e.security_type};
  reported_.insert(key);
  BookPosition& p = positions_[key];
  const int signed_shares = e.side == "SLD" ? -e.shares : e.shares;
  const int before = p.quantity;
  p.quantity += signed_shares;
  p.known = true;
  // The average cost follows a growing position; a reduced one keeps its own.
  if (before == 0 || (before > 0) != (p.quantity > 0)) {
    p.average_cost = p.quantity == 0 ? 0.0 : e.price;
  } else if ((before > 0) == (signed_shares > 0) && p.quantity != 0) {
    p.average_cost = (p.average_cost * before + e.price * signed_shares) / p.quantity;
  }
  Changed();
  return true;
}

void AccountBook::OnPortfolio(const PortfolioEvent& e) {
  // A size no quantity holds says nothing: the book keeps its last word.
  if (!e.position_readable) return;
  const ContractKey key{e.symbol, e.expiry, e.security_type};
  reported_.insert(key);
  BookPosition& p = positions_[key];
  p.known = true;
  p.quantity = e.position;
  const double multiplier = LeadingDouble(e.multiplier);
  p.multiplier = multiplier > 0.0 && std::isfinite(multiplier) ? multiplier : 1.0;
  p.average_cost = e.average_cost / p.multiplier;
  Changed();
}

void AccountBook::OnPosition(std::string_view symbol, int position, double average_cost) {
  // This report names no month: it stands for every month of the symbol
  // the book knows, or for the symbol alone when it knows none.
  bool any = false;
  for (auto& [key, p] : positions_) {
    if (key.symbol != symbol) continue;
    any = true;
    p.known = true;
    p.quantity = position;
    p.average_cost = average_cost / p.multiplier;
    break;
  }
  if (!any)
    positions_[ContractKey{std::string(symbol), {}, {}}] =
        BookPosition{true, position, average_cost};
  Changed();
}

std::vector<PortfolioEvent> AccountBook::HoldingsNotReported() const {
  std::vector<PortfolioEvent> flat;
  for (const auto& [key, p] : positions_) {
    if (p.quantity == 0 || reported_.contains(key)) continue;
    PortfolioEvent e;
    e.symbol = key.symbol;
    e.expiry = key.expiry;
    e.security_type = key.security_type;
    e.position = 0;
    flat.push_back(std::move(e));
  }
  return flat;
}

void AccountBook::OnOpenOrderEnd() {
  // The console listed every order of ours it holds: one it did not list
  // is no longer there, whatever the book last heard of it.
  const std::vector<int> working(working_ids_.begin(), working_ids_.end());
  for (int id : working) {
    if (listed_.contains(id)) continue;
    BookOrder& o = orders_.at(id);
    o.gone = true;
    Classify(o);
  }
  listed_.clear();
  if (link_up_) synced_ = true;
  ForgetOldDoneOrders();
  Changed();
}

const BookOrder* AccountBook::Find(int order_id) const {
  const auto it = orders_.find(order_id);
  return it == orders_.end() ? nullptr : &it->second;
}

const BookOrder* AccountBook::FindByPermId(int perm_id) const {
  if (perm_id == 0) return nullptr;
  for (const auto& [id, o] : orders_) {
    if (o.perm_id == perm_id) return &o;
  }
  return nullptr;
}

bool AccountBook::IsWorking(int order_id) const {
  const BookOrder* o = Find(order_id);
  return o != nullptr && o->working();
}

std::vector<const BookOrder*> AccountBook::WorkingOrders() const {
  std::vector<const BookOrder*> out;
  out.reserve(working_ids_.size());
  for (int id : working_ids_) out.push_back(&orders_.at(id));
  return out;
}

BookPosition AccountBook::PositionIn(std::string_view symbol, std::string_view expiry) const {
  BookPosition sum;
  for (const auto& [key, p] : positions_) {
    if (key.symbol != symbol || !ExpiryMatches(key.expiry, expiry) || !p.known) continue;
    sum.known = true;
    sum.quantity += p.quantity;
    sum.average_cost = p.average_cost;
  }
  return sum;
}

BookPosition AccountBook::PositionIn(const ContractDescription& traded) const {
  BookPosition sum;
  for (const auto& [key, p] : positions_) {
    if (!p.known || !IsTradedContract(traded, key.symbol, key.security_type, key.expiry)) continue;
    sum.known = true;
    sum.quantity += p.quantity;
    sum.average_cost = p.average_cost;
  }
  return sum;
}

void AccountBook::Changed() {
  ++version_;
  NotifyChanged();
}

void AccountBook::Classify(const BookOrder& o) {
  if (o.done()) {
    working_ids_.erase(o.order_id);
    done_ids_.insert(o.order_id);
  } else {
    done_ids_.erase(o.order_id);
    working_ids_.insert(o.order_id);
  }
}

void AccountBook::ForgetOldDoneOrders() {
  // Ids grow, so the lowest done ids are the oldest.
  while (done_ids_.size() > kDoneOrdersKept) {
    orders_.erase(*done_ids_.begin());
    done_ids_.erase(done_ids_.begin());
  }
}

}  // namespace kestrun
