#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/AppliedSettings.h"
#include "config/OrderTicket.h"
#include "kit/TwsIndex.h"

namespace kestrun {

// The seven kinds of order the program sends for an account.
enum class OrderKind : int { Main = 0, Stop1, Stop2, Stop3, Limit1, Limit2, Limit3 };

inline constexpr std::array<const char*, 7> kOrderKindNames{"Main",   "Stop1",  "Stop2", "Stop3",
                                                            "Limit1", "Limit2", "Limit3"};
constexpr const char* Name(OrderKind kind) {
  return kOrderKindNames[static_cast<std::size_t>(kind)];
}
constexpr int Index(OrderKind kind) { return static_cast<int>(kind); }
// Exit pair 1..3 of a stop or limit kind; 0 for Main.
constexpr int Pair(OrderKind kind) {
  const int i = static_cast<int>(kind);
  return i == 0 ? 0 : (i <= 3 ? i : i - 3);
}
constexpr OrderKind StopKind(int pair) { return static_cast<OrderKind>(pair); }
constexpr OrderKind LimitKind(int pair) { return static_cast<OrderKind>(pair + 3); }
constexpr bool IsStop(OrderKind kind) { return Pair(kind) != 0 && static_cast<int>(kind) <= 3; }
constexpr bool IsLimit(OrderKind kind) { return static_cast<int>(kind) >= 4; }

// The ids one trade may take: its entry, three stops, three targets and a
// closing order. An entry goes out only when all of them are left after it.
inline constexpr int kIdsPerTrade = 8;

// The one-cancels-all type of every exit pair, and of a close that joins
// one: the other members are reduced by what fills, with block. A target's
// partial fill then leaves the stop for the rest, whatever type the
// settings give the link for other orders.
inline constexpr int kExitPairOcaType = 2;

// One linked account: its order ids, tickets, position and fill prices.
struct AccountSlot {
  bool linked = false;   // the account's console link is connected
  bool enabled = false;  // its check box in the orders list is ticked
  int nextOrderId = 0;
  int entryOrderId = 0;
  std::array<int, 4> stopOrderId{};   // slots 1..3 used; [0] unused
  std::array<int, 4> limitOrderId{};  // slots 1..3 used; [0] unused
  // The last closing Main order while the console may still hold it (a
  // priced Long/Short Exit resting); 0 otherwise.
  int closingOrderId = 0;
  // With several exit pairs, the close is one order per pair, each in its
  // pair's group: every one of them, the first (closingOrderId) included;
  // one the console refused is kept as its negative.
  std::vector<int> pairClosingIds;
  // Its entry opens a trade: the entry's fills bring exits and grow them,
  // and the exits' fills end their pairs. Each account's own: one account's
  // stop filling first leaves the others in their trade.
  bool openingMain = false;
  // The fills of entry `fillsOf` as its last status gave them, at their
  // average, and how many of them exit pairs that have ended closed: an
  // exit's fill ends the trade only for what it closed, and the entry's
  // fills beyond that get exits of their own.
  int fillsOf = 0;
  int entryFilled = 0;
  double entryAverage = 0.0;
  int closedByExits = 0;
  std::array<OrderTicket, 7> tickets{};
  int position = 0;
  double avgFillPrice = 0.0;
  double lastFillPrice = 0.0;  // TWS1 only
  double origStopPrice = 0.0;
  // Exits held by the console: the price they were priced from (the
  // entry's expected fill); 0 for none.
  double heldExitsFrom = 0.0;
  int accountOrderSize = 0;  // 0 = use the Order Size box
  // Ids whose cancellation this run has sent: the console may end them any
  // moment, so they are never sent again (not re-priced, not cancelled twice).
  std::set<int> cancelSent;
  // Ids this run has sent to the console. Only these can be waiting for its
  // first answer: an id kept from an earlier run is the restore's to settle
  // (an entry that filled while Kestrun was away is never reported as an
  // order again).
  std::set<int> sentThisRun;
  // Entries a later click replaced while they still worked: that click took
  // the position as it stood, so whatever they fill after it is closed apart.
  std::set<int> replacedEntries;

  OrderTicket& ticket(OrderKind kind) { return tickets[static_cast<std::size_t>(kind)]; }
  const OrderTicket& ticket(OrderKind kind) const {
    return tickets[static_cast<std::size_t>(kind)];
  }
  int& idSlot(OrderKind kind) {
    return IsStop(kind)    ? stopOrderId[static_cast<std::size_t>(Pair(kind))]
           : IsLimit(kind) ? limitOrderId[static_cast<std::size_t>(Pair(kind))]
                           : entryOrderId;
  }
};

// A choice of accounts, index = Slot(tws).
using AccountSet = std::array<bool, 3>;
inline constexpr AccountSet kEveryAccount{true, true, true};

// The Order Type box's choice: the order type of the Main tickets and the
// flags derived from it.
struct OrderTypeMode {
  OrderType orderType = OrderType::Market;
  bool market = true;
  bool bidAskLimit = false;
  bool oneTickLimit = false;
  bool needsLimitPrice = false;
  bool needsStopPrice = false;
};

// Values shared by all accounts, held once by the trade loop. The ticker
// description, exit switches, sizes and end-of-day rule are the settings the
// settings command applied (AppliedSettings); the quote, tick size and aligned
// exit distances come from the market state.
struct SharedTradingValues {
  int tradingMode = 1;         // 1..4: multiplier of every order and exit size
  bool returnToMarket = true;  // AutoRetMKT
  OrderTypeMode orderTypeMode;
  std::string entryLimitPriceText;
  std::string entryStopPriceText;
  double newStopPrice = 0.0;
  std::array<double, 4> newLimitPrice{};  // 1..3 used
  std::optional<OrderSide> lastAction;    // TWS1's Main action
};

// "Ord" + the entry id; "SL" + entry id + "_" + pair.
inline constexpr std::string_view kExitPairGroupPrefix = "SL";
std::string EntryGroupName(int entry_order_id);
std::string ExitPairGroupName(int entry_order_id, int pair);
// The pair (1..3) an exit pair's group names, 0 when it is none.
int ExitPairOfGroup(std::string_view group);

}  // namespace kestrun
