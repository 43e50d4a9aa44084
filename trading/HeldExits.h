#pragma once

// Exits held by the console: with the setting on, every entry goes out with
// its exit pairs attached (children naming the entry as their parent), so
// the console has them before the entry can fill and sets them working
// itself when it fills, whether or not the program is running or linked
// then. The program keeps the children in the account slot's exit tickets
// and ids, so every path that works on exits works on them (a child the
// console ends, with its entry or by its group, frees its id as any exit
// does).
//
// Construction (the trade loop, after ExitOrders):
//   HeldExits held(context, exits);

#include <array>
#include <string>
#include <vector>

#include "broker/CTws.h"
#include "broker/TwsEvents.h"
#include "kit/TwsIndex.h"
#include "trading/TradingContext.h"
#include "trading/TradingState.h"

namespace kestrun {

class ExitOrders;

// Every attached pair works in a group of type 2, "Reduce on Fill w/
// Block", whatever the OCA box says: a fill of one order reduces the other
// by as much, so a target's partial fill leaves the stop for the rest, and
// the block keeps the console from over-filling the group while it
// reduces. "Cancel on Fill" would cancel the stop on a target's first
// partial fill; the type without block lets two orders of a group fill at
// once for more than the position.
// (The program's exits placed after a fill go in the same type.)
inline constexpr int kHeldExitsOcaType = kExitPairOcaType;

// The most exits one entry carries: a stop and a target for each of three pairs.
inline constexpr int kMostHeldExits = 6;

// Whether the account's entries go out with their exits attached (paper
// trades send nothing, so nothing is held).
bool HoldsExits(const TradingContext& context);

// Whether an exit of the account is a child of its entry `entry_id` (0:
// none), which the console holds until that entry fills.
bool HasHeldExits(const AccountSlot& account, int entry_id);

// One child of an entry, as it is recorded and sent.
struct HeldChild {
  OrderKind kind = OrderKind::Stop1;
  int order_id = 0;
};

// Prepares the exit tickets of every pair in use for the account's entry
// (its Main ticket already holds side, quantity, type and prices), as
// children of `entry_id`, priced at the configured distances from the price
// the entry is expected to fill at: its limit, its touch price, or the quote
// for a market entry. The children take the ids after the entry's, in the
// order they leave (each pair's stop, then its target).
std::vector<HeldChild> PrepareHeldExits(TradingContext& context, TwsIndex tws, int entry_id);

// While one order leaves: the link's parent, transmit and group type as this
// order needs them, and the link's own values back afterwards (they stay set
// on a link for every later order). A child goes with its parent and the
// pairs' group type; `hold` sends it with transmit off, so the console keeps
// it until the last order of its family arrives.
class AttachedSend {
 public:
  AttachedSend(CTws* link, int parent_id, bool hold);
  ~AttachedSend();
  AttachedSend(const AttachedSend&) = delete;
  AttachedSend& operator=(const AttachedSend&) = delete;

 private:
  CTws* link_;
  int parent_id_ = 0;
  bool transmit_ = true;
  int oca_type_ = 0;
};

class HeldExits {
 public:
  HeldExits(TradingContext& context, ExitOrders& exits);

  // Whether the account's exits are the children of its working entry.
  bool HeldFor(TwsIndex tws, int entry_id) const;

  // An order status of the account's entry with a fill, while its exits are
  // held: the console has them, so nothing is placed. Once the entry has
  // filled completely each child is moved to its distance from the average
  // fill where the expected price was another. False when the account's
  // exits are not held (the program places them as before).
  // A part of the entry filled, the rest still works: a console may hold
  // the children until the entry has filled completely, so the part gets
  // cover of the program's own, a stop per pair in that pair's group. A
  // fill of either stop reduces the other, so the two never close more than
  // the position, whichever reading the console takes; once the entry has
  // filled completely the console's children cover it all and the own stops
  // are cancelled.
  bool OnEntryFill(TwsIndex tws, const OrderStatusEvent& event, std::string& status_line);

  // Every order status, after the handlers: an own stop the console ended
  // is forgotten; where the console cancelled a held child stop with its
  // entry (after part of it filled), the own stop becomes that pair's stop.
  void OnOrderStatus(TwsIndex tws, const OrderStatusEvent& event);

  // After a restart: whether `order_id`, which the console works, is a
  // stored own stop of the account; it is taken back if so.
  bool RestoreCover(TwsIndex tws, int order_id);

  // The console has listed its orders (after a connect or a restart): a
  // part of a held entry filled while the program did not see it gets its
  // own stop now, or once the contract is described (a program just
  // started knows neither its contract month nor its tick size yet, and a
  // stop for another contract would be refused).
  void OnOrdersListed(TwsIndex tws);
  void OnContractDescribed();

  // A held stop moved: the own stop of its pair follows to its price.
  void FollowStop(TwsIndex tws, OrderKind kind);

  // With the account's exits: the own stops are cancelled too.
  void CancelCovers(TwsIndex tws);

  // The own stop of `pair` (its id, 0 for none).
  int CoverId(TwsIndex tws, int pair) const;

  // Where the own stops' ids are kept ("HeldCoverId1_tws2").
  static std::string CoverIdName(int pair, TwsIndex tws);

 private:
  struct Cover {
    int id = 0;
    int quantity = 0;
  };
  void MoveToFill(TwsIndex tws, double average_fill);
  void CoverPartialFill(TwsIndex tws, int filled);
  void CoverListedPart(TwsIndex tws);
  void SendCover(TwsIndex tws, int pair, const Cover& cover);
  void Forget(TwsIndex tws, int pair);
  Cover& cover(TwsIndex tws, int pair) {
    return covers_[static_cast<std::size_t>(Slot(tws))][static_cast<std::size_t>(pair)];
  }

  TradingContext& c_;
  ExitOrders& exits_;
  std::array<std::array<Cover, 4>, 3> covers_{};  // [account][pair 1..3]
  std::array<bool, 3> waiting_for_contract_{};    // a listed part waits to be covered
};

}  // namespace kestrun
