#pragma once

// AccountBook: what one console reports about its account, and nothing else.
// One per link, owned by the main window, fed by its event map before the
// trade loop's handlers run, so a handler reads a book that already holds the
// report it is handling.
//
// Feed (the event map calls these for the book's own link):
//   OnLinkUp(client_id)   the console handed out its next valid id
//   OnLinkClosed()        the link is gone: what the book holds is unconfirmed
//   OnOpenOrder / OnOrderStatus / OnExecution / OnPortfolio / OnPosition
//   OnOpenOrderEnd()      the answer to an open-orders request is complete:
//                         held orders it did not list are gone
//   HoldingsNotReported() after the console's account download: the holdings
//                         the book still has that the console did not report
//                         since the link came up (the console holds none of
//                         them: a console that restarted empty, a position
//                         closed while the link was down)
// Read:
//   Find(id), FindByPermId(perm_id)  any order seen this run (working or done)
//   IsWorking(id)                    the console holds it and it can still fill
//   WorkingOrders()                  the working orders, by ascending id
//   PositionIn(contract)             the account's position in the traded contract
//   PositionIn(symbol, expiry)       the same by symbol and month, every type
//   synced()                         an open-orders answer is complete since the
//                                    link came up (until then the book may miss
//                                    orders the console holds)
//   version()                        grows with every change
// Observe: AddObserver (Observable); told once per report that changed the book.
//
// Orders of other client ids (an all-clients request) are not ours and are
// left out. Position: the last position or portfolio report of a contract,
// moved by the live executions that came after it.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "broker/TwsEvents.h"
#include "config/ContractDescription.h"
#include "kit/Observable.h"

namespace kestrun {

// Whether a report's contract is the traded one: the same symbol, the same
// security type where both name one, and for a future the same month (the
// console sends the full date, the settings the month). A stock's position
// and a future's of another month are other contracts, whatever the symbol.
bool IsTradedContract(const ContractDescription& traded, std::string_view symbol,
                      std::string_view security_type, std::string_view expiry);

struct BookOrder {
  int order_id = 0;
  int perm_id = 0;
  int client_id = 0;
  std::string symbol;
  std::string expiry;
  std::string account;
  std::string action;      // "BUY" / "SELL"
  std::string order_type;  // "MKT", "LMT", "STP", "TRAIL", ...
  int total_quantity = 0;
  int filled = 0;
  int remaining = 0;
  double limit_price = 0.0;
  double aux_price = 0.0;         // stop price; trailing amount for "TRAIL"
  double trail_stop_price = 0.0;  // "TRAIL": the current stop, 0 when unknown
  double average_fill_price = 0.0;
  std::string time_in_force;
  std::string oca_group;
  int parent_id = 0;   // an attached order: its parent's id
  std::string status;  // the console's last word: "Submitted", "Filled", ...
  // An open-orders answer did not list it: the console no longer holds it.
  bool gone = false;

  // Filled, cancelled or gone: the console will not fill it any more.
  bool done() const;
  bool working() const { return !done(); }
};

// A stop order as the console names its type (a trailing one included).
inline bool IsStopType(std::string_view type) {
  return type == "STP" || type == "TRAIL" || type == "STP LMT" || type == "TRAIL LIMIT";
}

struct BookPosition {
  bool known = false;  // a report or an execution of the contract arrived
  int quantity = 0;    // positive long, negative short
  // Per unit, in price terms, like a fill price. The console's portfolio and
  // position reports give a future's cost times its multiplier.
  double average_cost = 0.0;
  double multiplier = 1.0;  // from the last portfolio report
};

class AccountBook final : public Observable {
 public:
  void OnLinkUp(int client_id);
  void OnLinkClosed();
  void OnOpenOrder(const OpenOrderEvent& event);
  void OnOrderStatus(const OrderStatusEvent& event);
  // True when the fill moved the position (a live fill not seen before).
  bool OnExecution(const ExecutionEvent& event);
  void OnPortfolio(const PortfolioEvent& event);
  void OnPosition(std::string_view symbol, int position, double average_cost);
  void OnOpenOrderEnd();
  std::vector<PortfolioEvent> HoldingsNotReported() const;

  const BookOrder* Find(int order_id) const;
  const BookOrder* FindByPermId(int perm_id) const;
  bool IsWorking(int order_id) const;
  // An attached order whose parent still works: read carefully, the console
  // holds it until the parent has filled completely, so it covers nothing yet.
  bool HeldByParent(const BookOrder& order) const {
    return order.parent_id != 0 && IsWorking(order.parent_id);
  }
  std::vector<const BookOrder*> WorkingOrders() const;
  // `expiry` empty matches every month; otherwise a report's expiry matches
  // when either begins with the other ("202703" and "20270319").
  BookPosition PositionIn(std::string_view symbol, std::string_view expiry = {}) const;
  BookPosition PositionIn(const ContractDescription& traded) const;

  bool linkUp() const { return link_up_; }
  bool synced() const { return synced_; }
  int clientId() const { return client_id_; }
  // Order ids are each client's own: the console's list of every client's
  // orders brings another program's order under the id of one of ours.
  // A status without a client id (0) is taken as ours, as the book takes it.
  bool OwnOpenOrder(const OpenOrderEvent& e) const { return Ours(e.client_id); }
  bool OwnOrderStatus(const OrderStatusEvent& e) const {
    return e.client_id == 0 || Ours(e.client_id);
  }
  std::uint64_t version() const { return version_; }

  // Done orders kept for lookup; the oldest go beyond this many.
  static constexpr std::size_t kDoneOrdersKept = 512;
  // Live executions come once each; their ids guard against a repeat only.
  static constexpr std::size_t kExecutionsRemembered = 4096;

 private:
  struct ContractKey {
    std::string symbol;
    std::string expiry;
    std::string security_type;  // empty: a report that names none
    auto operator<=>(const ContractKey&) const = default;
  };

  bool Ours(int client_id) const { return client_id == client_id_; }
  BookOrder& Entry(int order_id);
  void Changed();
  // Files the order under working or done after a change.
  void Classify(const BookOrder& order);
  void ForgetOldDoneOrders();

  std::map<int, BookOrder> orders_;
  std::map<ContractKey, BookPosition> positions_;
  std::set<ContractKey> reported_;  // positions the console spoke of since the link came up
  std::set<std::string> executions_seen_;
  std::set<int> listed_;  // ids an open-orders answer has listed since the last end
  // The ids of orders_, by whether they work; a read or a report costs the
  // same however many done orders the day has left.
  std::set<int> working_ids_;
  std::set<int> done_ids_;
  int client_id_ = 0;
  bool link_up_ = false;
  bool synced_ = false;
  std::uint64_t version_ = 0;
};

}  // namespace kestrun
