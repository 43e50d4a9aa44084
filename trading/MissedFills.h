#pragma once

// Fills the program did not see: an entry that filled while its link was
// down, or while the program was not running, comes back from the console
// as an order it no longer works, with no exit of its own. On that
// restore the account's executions are asked for; once the console has
// listed them, what the entry filled gets its exits as a live fill would,
// and the trader is told.
//
// Construction (the trade loop, after ExitOrders):
//   MissedFills missed(context, exits);

#include <array>
#include <set>
#include <string>
#include <string_view>

#include "broker/TwsEvents.h"
#include "trading/ExitOrders.h"
#include "trading/TradingContext.h"

namespace kestrun {

class MissedFills {
 public:
  MissedFills(TradingContext& context, ExitOrders& exits);
  ~MissedFills();
  MissedFills(const MissedFills&) = delete;
  MissedFills& operator=(const MissedFills&) = delete;

  // The restore found the account's entry `entry_id` gone from the console
  // with no exit of it working: its executions are asked for.
  void Expect(TwsIndex tws, int entry_id);
  // The console's executions, and the end of an executions answer.
  void OnExecution(TwsIndex tws, const ExecutionEvent& event);
  void OnExecutionsEnd(TwsIndex tws);
  // The contract's tick size has come: a listed fill waiting for it gets
  // its exits.
  void OnContractDescribed();

  bool expecting(TwsIndex tws) const { return pending_[Index(tws)].entry_id != 0; }

 private:
  struct Pending {
    int entry_id = 0;
    int shares = 0;
    double cost = 0.0;  // price times shares
    std::set<std::string> executions;
    bool listed = false;  // the console's answer is complete
  };
  // Places the exits of a listed fill once the stop distance is known
  // (after a restart the ticker may not have described the contract yet).
  void TryAttach(TwsIndex tws);
  static std::size_t Index(TwsIndex tws) { return static_cast<std::size_t>(Slot(tws)); }

  TradingContext& c_;
  ExitOrders& exits_;
  std::array<Pending, 3> pending_{};
  std::array<Observable::Token, 3> tokens_{};
};

}  // namespace kestrun
