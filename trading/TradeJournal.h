#pragma once

#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "broker/TwsEvents.h"
#include "kit/Observable.h"
#include "trading/TradingState.h"

namespace kestrun {

// How a round trip ended, by the order whose fill made the account flat.
enum class ClosedBy { Stop, Target, Close, Reverse, Other };
std::string_view ClosedByText(ClosedBy how);  // "stop", "target", "close", "reverse", "other"

// One round trip of one account: from the fill that opened a position to the
// fill that made it flat again (or reversed it).
struct RoundTrip {
  TwsIndex tws = TwsIndex::Tws1;
  std::string account;
  int direction = 1;       // +1 long, -1 short
  int quantity = 0;        // the largest position held
  std::string entry_time;  // as the console sent it: "yyyymmdd hh:mm:ss ..."
  std::string exit_time;
  double entry_average = 0.0;
  double exit_average = 0.0;
  double points = 0.0;    // per contract: (exit - entry) * direction
  double currency = 0.0;  // points * quantity * point value
  // What the console charged for the trip's executions (its commission
  // reports), and the profit or loss after it.
  double commission = 0.0;
  double net = 0.0;
  ClosedBy closed_by = ClosedBy::Other;
  // Seconds after midnight of the entry and the exit, for the chart; -1
  // when the console's time cannot be read.
  int entry_second_of_day = -1;
  int exit_second_of_day = -1;
};

// The session's round trips per account, built from the consoles'
// executions (each execution id counts once, however often the console
// repeats it). Every finished trip is handed to the sink (the daily CSV
// file) and kept for the journal window.
class TradeJournal : public Observable {
 public:
  using Sink = std::function<void(const RoundTrip& trip)>;

  // `point_value` is read when a trip ends (the contract's multiplier).
  TradeJournal(std::function<double()> point_value, Sink sink);

  // The account's current order ids, so that a later fill is known as a
  // stop, a target or a closing order even after the trade loop has cleared
  // the ids. Call before every order status and execution is handled.
  // `client_id` is this program's on that link: a fill of another order of
  // ours (a closing order, which keeps no id) ends a trip as a close.
  void RememberOrders(TwsIndex tws, const AccountSlot& account, int client_id = -1);
  void OnExecution(TwsIndex tws, const ExecutionEvent& execution);
  // An execution from an answer to an executions request: the day's record,
  // earlier runs included. It counts only where this run has followed the
  // account's fills live and only from the last of them on, so the fills
  // made while the link was down close the trip they belong to.
  void OnReportedExecution(TwsIndex tws, const ExecutionEvent& execution);
  // A reverse button was clicked (true) or another order button (false): a
  // reverse goes out as a closing order and then an opening one, so the
  // next trip each account ends with its closing order is a reverse.
  void ExpectReverse(bool reverse);
  // A position the console already held before any execution of this run
  // was seen: a trip carried in at the console's average price.
  void OnConsolePosition(TwsIndex tws, std::string_view account, int position, double average_price,
                         std::string_view time);
  // The console's commission for one execution. A trip is handed on once
  // the commission of each of its executions has come (a console reports it
  // right after the execution); one still waiting when its account's next
  // execution comes is handed on with what has come.
  void OnCommission(TwsIndex tws, std::string_view execution_id, double commission);

  const std::vector<RoundTrip>& trips() const { return trips_; }
  int OpenPosition(TwsIndex tws) const {
    return books_[static_cast<std::size_t>(Slot(tws))].position;
  }

 private:
  enum class Role { Entry, Stop, Target };
  // One execution's part in a trip: a reversing fill closes one trip and
  // opens the next, and each bears its share of the commission.
  struct Fill {
    std::string execution_id;
    double share = 1.0;
  };
  struct Waiting {
    RoundTrip trip;
    std::vector<Fill> fills;
  };
  struct Book {
    std::map<int, Role> roles;  // order id -> what it was placed as
    int position = 0;
    bool seen_execution = false;
    std::string last_fill_time;  // the latest fill counted, as the console writes its time
    bool reverse_expected = false;
    int client_id = -1;
    RoundTrip open;            // valid while position != 0
    double entry_value = 0.0;  // sum of price * quantity of the opening fills
    int entry_quantity = 0;
    double exit_value = 0.0;
    int exit_quantity = 0;
    std::vector<Fill> fills;  // of the open trip
  };

  void Open(Book& book, TwsIndex tws, const ExecutionEvent& e, int direction, int quantity);
  void Close(Book& book, const ExecutionEvent& e, int quantity, ClosedBy how);
  ClosedBy HowClosed(const Book& book, const ExecutionEvent& e, bool reverses) const;
  static void AddFill(Book& book, const ExecutionEvent& e, int quantity);
  // True when every execution of the trip has its commission.
  bool CommissionsIn(const Waiting& waiting) const;
  void Finish(Waiting waiting);

  std::function<double()> point_value_;
  Sink sink_;
  std::array<Book, 3> books_{};
  std::set<std::string> seen_executions_;
  std::map<std::string, double> commissions_;  // by execution id
  std::vector<Waiting> waiting_;               // trips ended, commissions still to come
  std::vector<RoundTrip> trips_;
};

// A trip as one CSV line (no line end), and the header line.
std::string JournalCsvHeader();
std::string JournalCsvLine(const RoundTrip& trip);

}  // namespace kestrun
