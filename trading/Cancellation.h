#pragma once

// Cancellation of an account's attached exits, as order status handling
// asks for it when a closing order has completed.
//
// Construction (the main window): Cancellation cancellation(context);
// `context` is the main window's TradingContext (account slots, the three
// links, the registry and the status lines).

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/TwsIndex.h"
#include "trading/AccountBook.h"
#include "trading/TradingContext.h"

namespace kestrun {

class Cancellation {
 public:
  explicit Cancellation(TradingContext& context);

  // Limit 1, Stop 1, Limit 2, Stop 2, Limit 3, Stop 3 of account `tws`,
  // those with an id: "being cancelled" line, cancelOrder on the account's
  // own link, id slot and its stored value set to 0. Empty slots are skipped
  // silently. The console's confirmation is not waited for.
  // `ended_group`: the group of a close that has filled, whose console has
  // ended its other members already; they are only forgotten here (a
  // cancel would be refused as not cancellable).
  void CancelAccountExits(TwsIndex tws, const std::set<std::string>& ended_groups = {});
  // The exits in `group`, which a close's fill has ended at the console:
  // their slots and stored ids go to 0, nothing is sent.
  void ForgetPair(TwsIndex tws, std::string_view group);
  // What goes with the account's exits (the stops of the program's own that
  // cover a part filled while the console holds the exits).
  void set_with_exits(std::function<void(TwsIndex tws)> with_exits) {
    with_exits_ = std::move(with_exits);
  }

  // The working orders of earlier entries' exit pairs into the same
  // position: every order of ours in the traded contract in an exit pair's
  // group but the account's slots, the resting close (replaced under its
  // id), ids whose cancel was sent and children their entry still holds.
  std::vector<const BookOrder*> EarlierPairOrders(
      TwsIndex tws, const std::set<std::string>& ended_groups = {}) const;

  static constexpr std::string_view kRegistryError = "Windows registry error";

 private:
  // The exit pairs of earlier entries into the same position.
  void CancelEarlierPairs(TwsIndex tws, const std::set<std::string>& ended_groups);

  TradingContext& c_;
  std::function<void(TwsIndex tws)> with_exits_;
};

}  // namespace kestrun
