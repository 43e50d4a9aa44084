#pragma once

// The protection check: after the consoles' reports about fills, positions
// and working orders, each account's book is held against what protects it.
// An account is flagged when stop exits are on and its position is not
// covered by working stops of the closing side for its whole quantity, or
// when orders of ours work on the side that would add to the position, or
// while it is flat. A flag is one Alert line naming the account, a mark on
// its row of the orders list and a trade-log line; it is repeated only when
// what is wrong changes, and its end is told as well.
//
// The reports of one fill come in a burst (status, execution, the partner's
// cancellation): the check runs a moment after a change and flags only what
// it finds twice in a row, so a state the console is about to leave raises
// nothing. It also offers the two mends: placing the missing stops and
// cancelling the working orders the program does not track, each after a
// Yes/No question that lists what it will do.
//
// Construction (the main window, after ExitOrders):
//   ProtectionCheck protection(context, order_entry, exits);
// `context` must carry the books; the check observes them for its life.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kit/AccountRowColumns.h"
#include "platform/Timers.h"
#include "trading/ExitOrders.h"
#include "trading/TradeActions.h"
#include "trading/TradingContext.h"

namespace kestrun {

// What is wrong with one account's protection; empty when nothing is.
struct ProtectionFinding {
  int position = 0;             // the console's position in the ticker's contract
  int uncovered = 0;            // contracts of the position without a working stop
  std::vector<int> wrong_side;  // working orders that would add to the position
  std::vector<int> while_flat;  // working orders while the account is flat
  // Working orders of the closing side that could close more than the
  // position (each one-cancels-all group counted once, at its largest
  // member), and by how much.
  std::vector<int> over_closing;
  int over_close = 0;

  bool empty() const {
    return uncovered == 0 && wrong_side.empty() && while_flat.empty() && over_close == 0;
  }
  // The same to the trader: nothing wrong in both, or the same wrongs.
  bool SameAs(const ProtectionFinding& other) const {
    return (empty() && other.empty()) || *this == other;
  }
  bool operator==(const ProtectionFinding&) const = default;
};

class ProtectionCheck {
 public:
  ProtectionCheck(TradingContext& context, TradeActions& trade, ExitOrders& exits);
  ~ProtectionCheck();
  ProtectionCheck(const ProtectionCheck&) = delete;
  ProtectionCheck& operator=(const ProtectionCheck&) = delete;

  // What is wrong with the account now, from its book and the orders the
  // program has sent and the console has not yet confirmed. Empty for an
  // account that takes no part, has no book, a link that is down, or a
  // position the console has not reported.
  ProtectionFinding Assess(TwsIndex tws) const;
  // The alert text for a finding ("TWS2: SHORT 3 ES: 3 not covered by a
  // working stop").
  std::string Describe(TwsIndex tws, const ProtectionFinding& finding) const;

  // Menu commands, each after a Yes/No question.
  void PlaceMissingStops();
  void CancelUntrackedOrders();

  // Runs the check now (the timer's work; tests and the menu commands).
  void RunCheck();
  // The console answered an order id with an error (the event map). An
  // order it has never reported and refused is no stop: it covers nothing,
  // and its id cannot be sent again.
  void OnOrderError(TwsIndex tws, int order_id, int code);

  // A stop the console refuses, new or grown, is tried once more this long
  // after, sized from the account's book as it then stands; a second
  // refusal is told as an alarm with what is left without a stop.
  static TimerKey RetryTimer(TwsIndex tws) { return TimerKey{"stop-retry", Slot(tws)}; }
  static constexpr int kStopRetry_ms = 500;

  static TimerKey Timer() { return TimerKey{"main", kTimerId}; }
  static constexpr int kTimerId = 12;
  static constexpr int kSettle_ms = 250;

  static constexpr std::string_view kPlaceStopsMenuText = "Place &missing stops";
  static constexpr std::string_view kCancelUntrackedMenuText = "Cancel &untracked orders";
  static constexpr std::string_view kAskPlaceStops = "Place these stops?";
  static constexpr std::string_view kAskCancelUntracked =
      "Cancel these orders, which Kestrun does not track?";
  static constexpr std::string_view kNothingMissing = "Every position is covered by its stops.";
  static constexpr std::string_view kNothingUntracked =
      "No working order is outside Kestrun's tracking.";
  static constexpr std::string_view kNoStopDistance =
      "No stop distance is set: no stop can be placed.";
  // After "TWS2": an account whose link is down, or whose position the
  // console has not reported since, shows nothing the mend could size from.
  static constexpr std::string_view kCannotSeeSuffix =
      ": not connected: its stops cannot be checked or placed now";
  static constexpr std::string_view kBackInOrderSuffix =
      ": protection in order again";  // after "TWS1"

 private:
  // A flat account's exits that nothing else will end (no slot names them,
  // or their partner is gone) are cancelled once the finding has held for
  // two looks.
  void CancelLeftOnFlat(TwsIndex tws, const ProtectionFinding& finding);

  struct Reported {
    ProtectionFinding shown;      // what the trader was last told
    ProtectionFinding candidate;  // what the last run found
    bool pending = false;         // candidate differs from shown: confirm on the next run
  };
  struct MissingStop {
    TwsIndex tws = TwsIndex::Tws1;
    int pair = 1;
    int quantity = 0;
    OrderSide action = OrderSide::Sell;
    double stop_price = 0.0;
    bool grow = false;  // every pair's stop works: the first one grows
    // The group of an earlier entry's pair whose target works without its
    // stop; empty: the group its own pair's target names.
    std::string oca_group;
  };

  void Schedule();
  void Report(TwsIndex tws, const ProtectionFinding& finding);
  std::vector<int> UntrackedWorking(TwsIndex tws) const;
  bool Tracked(const AccountSlot& a, int order_id) const;
  // Sent, not reported by the console, and not refused by it either.
  bool Unconfirmed(TwsIndex tws, int order_id) const;
  double AveragePrice(TwsIndex tws) const;
  std::vector<MissingStop> MissingStops() const;
  // The group of a working closing-side target the slot does not name whose
  // group holds no working stop; empty when there is none.
  std::string LoneTargetGroup(TwsIndex tws, OrderSide closing) const;
  // The accounts taking part whose book cannot be read now, one line each.
  std::string Unseen() const;
  void Place(const MissingStop& stop);
  // The refused stop's retry, for the account; see RetryTimer.
  struct StopRetry {
    int refused_id = 0;     // the first refusal's order
    int code = 0;           // and the console's code
    int position = 0;       // the position it was refused on
    int entry_id = 0;       // in the trade of this entry
    int most = 0;           // what the retry may place (0: what is uncovered)
    std::set<int> sent;     // ids the retry sent: their refusal is the second
    bool given_up = false;  // refused again on this position
  };
  void OnStopRefused(TwsIndex tws, int order_id, int code);
  void RetryStop(TwsIndex tws);

  TradingContext& c_;
  TradeActions& trade_;
  ExitOrders& exits_;
  std::array<Reported, 3> reported_{};
  std::array<Observable::Token, 3> tokens_{};
  // Ids answered by an error, per account, with the quantity the program
  // had asked of that id then: a refused growth covers nothing.
  std::array<std::map<int, int>, 3> refused_{};
  std::array<StopRetry, 3> retry_{};
};

}  // namespace kestrun
