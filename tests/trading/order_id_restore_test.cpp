// The next-valid-id handler and the stored order ids: seeding, the restore
// lines and question, the reset, a store that cannot be read.

#include <gtest/gtest.h>

#include <limits>

#include "tests/trading/TradingWorld.h"

namespace kestrun {
namespace {

using testing::TradingWorld;
namespace cat = catalogue;
namespace mw = main_window;

// A trade an earlier run left: its ids in the store and, unless told
// otherwise, its orders still working at the account's console (a resting
// entry, a stop and a target far from the market).
void StoreTrade(TradingWorld& w, TwsIndex tws, int entry, int stop, int limit,
                bool console_holds = true) {
  CRegistry& reg = w.LastOrders();
  reg.WriteString("LastAction", "BUY");
  reg.WriteInt(cat::LastOrderId(tws), entry);
  reg.WriteInt(cat::LastStopOrderId(1, tws), stop);
  reg.WriteInt(cat::LastLimitOrderId(1, tws), limit);
  if (!console_holds) return;
  const int n = Number(tws);
  if (entry != 0)
    w.ConsoleHolds(n, entry, "BUY", 2, "LMT", 100.0, sim::kNoPrice, EntryGroupName(entry));
  if (stop != 0)
    w.ConsoleHolds(n, stop, "SELL", 2, "STP", sim::kNoPrice, 50.0, ExitPairGroupName(entry, 1));
  if (limit != 0)
    w.ConsoleHolds(n, limit, "SELL", 2, "LMT", 99000.0, sim::kNoPrice, ExitPairGroupName(entry, 1));
}

TEST(OrderIdRestore, FirstStartSeedsTheIdsAndAsksNothing) {
  TradingWorld w(1);
  w.ConnectAll();
  const AccountSlot& a = w.slot(1);
  EXPECT_TRUE(a.linked);
  EXPECT_GT(a.nextOrderId, 0);
  EXPECT_TRUE(w.HasLine(Format("Tws1 connected: Next Valid Order Id = %i", a.nextOrderId)));
  EXPECT_EQ(w.status.log.front(),
            Format("Tws1 connected: Next Valid Order Id = %i", a.nextOrderId));
  EXPECT_TRUE(w.HasLine(
      Format("Connected to TWS server version 176 at %s.", w.link(1).connectionTime().c_str())));
  EXPECT_EQ(w.status_list.Text(0, mw::status::kColIdPos), " Wait...");
  EXPECT_EQ(w.orders_list.Text(0, mw::orders::kColId), " OK");
  EXPECT_EQ(w.orders_list.TextColorAt(0, mw::orders::kColId), palette::kWhite);
  EXPECT_EQ(w.orders_list.BackgroundAt(0, mw::orders::kColId), palette::kBlue);
  EXPECT_TRUE(w.prompter.shown().empty());
  EXPECT_EQ(w.status.lines.size(), 2u);
}

TEST(OrderIdRestore, RestartWithWorkingIdsAnsweredNo) {
  TradingWorld w(1);
  StoreTrade(w, TwsIndex::Tws1, 57, 58, 59);
  w.LastOrders().WriteDouble(cat::OrigStopPrice1(TwsIndex::Tws1), 5990.25);
  w.LastOrders().WriteString(cat::LastOCA(1, TwsIndex::Tws1), "SL57_1");
  w.prompter.Answer(PromptAnswer::No);
  w.ConnectAll();
  const AccountSlot& a = w.slot(1);
  EXPECT_EQ(a.entryOrderId, 57);
  EXPECT_EQ(a.stopOrderId[1], 58);
  EXPECT_EQ(a.limitOrderId[1], 59);
  EXPECT_EQ(a.origStopPrice, 5990.25);
  EXPECT_EQ(a.ticket(OrderKind::Main).action, OrderSide::Buy);
  EXPECT_TRUE(a.openingMain);  // EntrySig missing reads as 1
  const std::vector<std::string> expected = {
      "Registry TWS1: BUY order id:57",    "Registry TWS1 stop order id:58",
      "Registry TWS1 limit order id1: 59", "TWS1 Recorded group OCA1:SL57_1",
      "TWS1 Orders Ids found in Registry", "BUY Order (id:57) restored"};
  std::vector<std::string> lines = w.status.Texts();
  lines.erase(lines.begin(), lines.begin() + 2);  // the connection lines
  // Then the console's list of its open orders, which the restore waits for.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "TWS1:DU1000001 Id: 57 BUY 2 LMT 100.000");
  lines.erase(lines.begin(), lines.begin() + 3);
  EXPECT_EQ(lines, expected);
  ASSERT_EQ(w.prompter.shown().size(), 1u);
  EXPECT_EQ(w.prompter.shown()[0].text, "TWS1 Orders Ids found in Registry");
  EXPECT_EQ(w.prompter.shown()[0].caption, "TWS1: Clear all order ids stored in Registry?");
  EXPECT_EQ(w.prompter.shown()[0].buttons, PromptButtons::YesNo);
  EXPECT_EQ(w.StoredInt(cat::LastOrderId(TwsIndex::Tws1)), 57);
}

// The trader answers once a run; a reconnect finds this run's own ids and
// keeps what the console works without another question (questions had
// stacked up, one per drop, over a main window that could do nothing).
TEST(OrderIdRestore, AReconnectKeepsTheIdsWithoutAskingAgain) {
  TradingWorld w(1);
  StoreTrade(w, TwsIndex::Tws1, 57, 58, 59);
  w.prompter.Answer(PromptAnswer::No);
  w.ConnectAll();
  ASSERT_EQ(w.prompter.shown().size(), 1u);
  for (int reconnect = 1; reconnect <= 3; ++reconnect) {
    w.restore.OnNextValidId(TwsIndex::Tws1, 100);
    w.network.Pump();
    EXPECT_EQ(w.prompter.shown().size(), 1u) << "reconnect " << reconnect;
    EXPECT_EQ(w.slot(1).entryOrderId, 57);
    EXPECT_EQ(w.slot(1).stopOrderId[1], 58);
  }
  EXPECT_TRUE(w.HasLine("TWS1: the order ids the console works are kept after the reconnect"));
  EXPECT_EQ(w.StoredInt(cat::LastOrderId(TwsIndex::Tws1)), 57);
}

TEST(OrderIdRestore, StopsOfEveryPairAndEveryAccountsNoLine) {
  TradingWorld w(3);
  for (TwsIndex t : kAllTws) StoreTrade(w, t, 10 * Number(t), 0, 0);
  w.LastOrders().WriteInt(cat::LastStopOrderId(3, TwsIndex::Tws3), 33);
  w.ConsoleHolds(3, 33, "SELL", 2, "STP", sim::kNoPrice, 50.0, ExitPairGroupName(30, 3));
  w.LastOrders().WriteInt("EntrySig", 0);
  for (int i = 0; i < 3; ++i) w.prompter.Answer(PromptAnswer::No);
  w.ConnectAll();
  EXPECT_EQ(w.slot(3).stopOrderId[3], 33);
  for (int n = 1; n <= 3; ++n) EXPECT_FALSE(w.slot(n).openingMain) << n;
  EXPECT_TRUE(w.HasLine("Registry TWS3 stop order id3: 33"));
  EXPECT_TRUE(w.HasLine("TWS2: BUY Order (20) restored"));
  EXPECT_TRUE(w.HasLine("TWS3: BUY Order (30) restored"));
  EXPECT_EQ(w.prompter.shown().size(), 3u);
}

// Each account keeps its own trade flag over a restart: account 1's stop
// filled (its flag and the shared one cleared) while account 2's entry still
// rests. Taking the shared flag, account 2's entry came back as a closing
// order and its fill would get no exits. A store of an earlier version,
// without the accounts' own flags, reads the shared one for every account.
TEST(OrderIdRestore, EachAccountTakesItsOwnTradeFlag) {
  for (const bool own_flags : {true, false}) {
    SCOPED_TRACE(own_flags ? "own flags" : "an earlier store");
    TradingWorld w(2);
    StoreTrade(w, TwsIndex::Tws2, 20, 0, 0);
    w.LastOrders().WriteInt("EntrySig", 0);
    if (own_flags) {
      w.LastOrders().WriteInt(cat::AccountEntrySig(TwsIndex::Tws1), 0);
      w.LastOrders().WriteInt(cat::AccountEntrySig(TwsIndex::Tws2), 1);
    }
    w.prompter.Answer(PromptAnswer::No);
    w.ConnectAll();
    EXPECT_EQ(w.slot(2).entryOrderId, 20);
    EXPECT_FALSE(w.slot(1).openingMain);
    EXPECT_EQ(w.slot(2).openingMain, own_flags);
  }
}

// A next valid id no order can use: the program goes on from the ids it
// knows this console took (its own count, the ids stored), and refuses
// entries only when it knows none.
TEST(OrderIdRestore, AnUnusableNextIdKeepsTheIdsKnown) {
  struct Case {
    int own;     // the account's count before the id comes (0: none yet)
    int stored;  // the largest stored id (0: none)
    int bad;
    int next;  // the count after it
    const char* line;
  };
  static constexpr int kLowest = std::numeric_limits<int>::min();
  static constexpr Case kCases[] = {
      {0, 0, kLowest, kLowest,
       "TWS1: the console's next valid order id -2147483648 leaves no ids for an entry and its "
       "exits; no entry is sent on this link until it gives a usable one"},
      {12, 0, kLowest, 12,
       "TWS1: the console's next valid order id -2147483648 is not one an order can use; "
       "Kestrun goes on from id 12, after the ids it has used"},
      {0, 59, 2147483646, 60,
       "TWS1: the console's next valid order id 2147483646 is not one an order can use; "
       "Kestrun goes on from id 60, after the ids it has used"},
      {70, 59, 0, 70,
       "TWS1: the console's next valid order id 0 is not one an order can use; Kestrun goes on "
       "from id 70, after the ids it has used"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    TradingWorld w(1);
    if (c.stored != 0) StoreTrade(w, TwsIndex::Tws1, c.stored - 2, c.stored - 1, c.stored, false);
    w.slot(1).nextOrderId = c.own;
    w.loop.OnNextValidId(TwsIndex::Tws1, c.bad);
    EXPECT_EQ(w.slot(1).nextOrderId, c.next);
    EXPECT_TRUE(w.HasLine(c.line));
  }
}

TEST(OrderIdRestore, AnswerYesResetsTheStoredIdsOfThatAccount) {
  TradingWorld w(2);
  StoreTrade(w, TwsIndex::Tws2, 57, 58, 59);
  w.LastOrders().WriteString(cat::LastOCA(2, TwsIndex::Tws2), "SL57_2");
  w.LastOrders().WriteDouble("LastEntryPrice", 6001.0);
  w.prompter.Answer(PromptAnswer::Yes);
  w.ConnectAll();
  const AccountSlot& a = w.slot(2);
  EXPECT_EQ(a.entryOrderId, 0);
  EXPECT_EQ(a.stopOrderId[1], 58);  // kept in memory until order status clears it
  EXPECT_EQ(a.limitOrderId[1], 59);
  EXPECT_EQ(w.StoredText("LastAction"), "N/A");
  EXPECT_EQ(w.StoredInt("NumFilled"), 0);
  EXPECT_EQ(w.LastOrders().ReadDouble("LastEntryPrice", -1.0), 0.0);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(w.StoredInt(cat::LastStopOrderId(k, TwsIndex::Tws2)), 0);
    EXPECT_EQ(w.StoredInt(cat::LastLimitOrderId(k, TwsIndex::Tws2)), 0);
    EXPECT_EQ(w.StoredText(cat::LastOCA(k, TwsIndex::Tws2)), "");
  }
  EXPECT_EQ(w.StoredInt(cat::LastOrderId(TwsIndex::Tws2)), 0);
  EXPECT_TRUE(w.HasLine("Order Ids reset in Registry for TWS2"));
  EXPECT_EQ(w.status.log.back(), "Order Ids reset in Registry for TWS2");
  // TWS1's own price is reset only by TWS1's reset.
  EXPECT_EQ(w.LastOrders().ValueType(cat::OrigStopPrice(TwsIndex::Tws1)), RegType::None);
  w.restore.ResetAllStoredOrderIds();
  EXPECT_EQ(w.LastOrders().ReadDouble(cat::OrigStopPrice(TwsIndex::Tws1), -1.0), 0.0);
  EXPECT_TRUE(w.HasLine("Order Ids reset in Registry for TWS3"));
}

TEST(OrderIdRestore, UnreadableStoreShutsTheProgramDown) {
  TradingWorld w(1);
  w.LastOrders().WriteString(cat::LastOrderId(TwsIndex::Tws1),
                             "57");  // a text where a number belongs
  w.ConnectAll();
  ASSERT_EQ(w.prompter.shown().size(), 1u);
  EXPECT_EQ(w.prompter.shown()[0].text, OrderIdRestore::kCorrupt);
  EXPECT_EQ(w.main_window_closed, 1);
  EXPECT_EQ(w.slot(1).entryOrderId, 0);
}

TEST(OrderIdRestore, IdsInMemoryAreCheckedAndAskAgainOnReconnect) {
  TradingWorld w(1);
  w.ConnectAll();
  w.ConsoleHolds(1, 77, "SELL", 1, "LMT", 99000.0);
  w.slot(1).limitOrderId[2] = 77;  // nothing stored, but held in memory
  w.slot(1).stopOrderId[1] = 76;   // and one the console does not work
  w.LastOrders();
  w.registry.DeleteKey(catalogue::SessionKey(1, catalogue::Key::LastOrders));
  w.prompter.Answer(PromptAnswer::No);
  w.restore.OnNextValidId(TwsIndex::Tws1, 100);
  EXPECT_TRUE(w.restore.RestorePending(TwsIndex::Tws1));
  EXPECT_TRUE(w.prompter.shown().empty());  // not before the console has listed its orders
  w.network.Pump();
  EXPECT_EQ(w.prompter.shown().size(), 1u);
  EXPECT_EQ(w.slot(1).limitOrderId[2], 77);
  EXPECT_EQ(w.slot(1).stopOrderId[1], 0);
  EXPECT_TRUE(w.HasLine("Registry TWS1 stop order id:76 not held by the console: cleared"));
  EXPECT_EQ(w.slot(1).nextOrderId, 100);
}

// Restarts after the earlier run lost the race between store and wire, or
// the console moved on: only what the console works comes back.
TEST(OrderIdRestore, StoredIdsTheConsoleDoesNotWorkAreNamedAndCleared) {
  struct Case {
    const char* name;
    bool entry_held, stop_held, limit_held;
  };
  for (const Case& c : {Case{"nothing reached the console", false, false, false},
                        Case{"the entry filled, its exits work", false, true, true},
                        Case{"the stop never left", true, false, true},
                        Case{"the entry filled, only its target works", false, false, true}}) {
    SCOPED_TRACE(c.name);
    TradingWorld w(1);
    StoreTrade(w, TwsIndex::Tws1, 57, 58, 59, /*console_holds=*/false);
    if (c.entry_held) w.ConsoleHolds(1, 57, "BUY", 2, "LMT", 100.0, sim::kNoPrice, "Ord57");
    if (c.stop_held) w.ConsoleHolds(1, 58, "SELL", 2, "STP", sim::kNoPrice, 50.0, "SL57_1");
    if (c.limit_held) w.ConsoleHolds(1, 59, "SELL", 2, "LMT", 99000.0, sim::kNoPrice, "SL57_1");
    // The store holds an id above everything the console gave out.
    w.LastOrders().WriteInt(cat::LastLimitOrderId(2, TwsIndex::Tws1), 90);
    w.prompter.Answer(PromptAnswer::No);
    w.ConnectAll();
    const AccountSlot& a = w.slot(1);
    EXPECT_EQ(a.entryOrderId, c.entry_held ? 57 : 0);
    EXPECT_EQ(a.stopOrderId[1], c.stop_held ? 58 : 0);
    EXPECT_EQ(a.limitOrderId[1], c.limit_held ? 59 : 0);
    EXPECT_EQ(a.limitOrderId[2], 0);
    EXPECT_EQ(w.HasLine("Registry TWS1: BUY order id:57"), c.entry_held);
    // An entry gone while its exits work filled before this run: said so,
    // with what protects the position, never as a lost order.
    const bool filled_before = !c.entry_held && (c.stop_held || c.limit_held);
    EXPECT_EQ(w.HasLine("Registry TWS1: BUY order id:57 not held by the console: cleared"),
              !c.entry_held && !filled_before);
    EXPECT_EQ(w.HasLine("Registry TWS1: BUY order id:57 filled before this run; the position is "
                        "protected by stop order id:58, limit order id1: 59"),
              filled_before && c.stop_held);
    EXPECT_EQ(w.HasLine("Registry TWS1: BUY order id:57 filled before this run; no working stop "
                        "protects the position (limit order id1: 59)"),
              filled_before && !c.stop_held);
    EXPECT_EQ(w.HasLine("Registry TWS1 stop order id:58"), c.stop_held);
    EXPECT_EQ(w.HasLine("Registry TWS1 stop order id:58 not held by the console: cleared"),
              !c.stop_held);
    EXPECT_TRUE(w.HasLine("Registry TWS1 limit order id2: 90 not held by the console: cleared"));
    EXPECT_EQ(w.HasLine("BUY Order (id:57) restored"), c.entry_held);
    EXPECT_EQ(w.StoredInt(cat::LastOrderId(TwsIndex::Tws1)), c.entry_held ? 57 : 0);
    EXPECT_EQ(w.StoredInt(cat::LastStopOrderId(1, TwsIndex::Tws1)), c.stop_held ? 58 : 0);
    EXPECT_EQ(w.StoredInt(cat::LastLimitOrderId(2, TwsIndex::Tws1)), 0);
    const bool anything_held = c.entry_held || c.stop_held || c.limit_held;
    EXPECT_EQ(w.prompter.shown().size(), anything_held ? 1u : 0u);
    // The next id follows the console, above every id it still works.
    EXPECT_EQ(a.nextOrderId, w.console(1).engine().NextValidId(0));
  }
}

TEST(OrderIdRestore, RestoredTicketsAreWhatTheConsoleWorks) {
  TradingWorld w(1);
  StoreTrade(w, TwsIndex::Tws1, 57, 58, 59);
  w.prompter.Answer(PromptAnswer::No);
  w.ConnectAll();
  const AccountSlot& a = w.slot(1);
  const OrderTicket& stop = a.ticket(OrderKind::Stop1);
  EXPECT_EQ(stop.action, OrderSide::Sell);
  EXPECT_EQ(stop.quantity, 2);
  EXPECT_EQ(stop.orderType, OrderType::Stop);
  EXPECT_EQ(stop.auxPrice, 50.0);
  EXPECT_EQ(stop.ocaGroup, "SL57_1");
  const OrderTicket& limit = a.ticket(OrderKind::Limit1);
  EXPECT_EQ(limit.orderType, OrderType::Limit);
  EXPECT_EQ(limit.limitPrice, 99000.0);
  EXPECT_EQ(limit.ocaGroup, "SL57_1");
  const OrderTicket& entry = a.ticket(OrderKind::Main);
  EXPECT_EQ(entry.orderType, OrderType::Limit);
  EXPECT_EQ(entry.limitPrice, 100.0);
  EXPECT_EQ(entry.ocaGroup, "Ord57");
}

// Killed while a priced Long Exit rested: it comes back like an entry.
TEST(OrderIdRestore, ARestingClosingOrderIsRestored) {
  TradingWorld w(1);
  w.LastOrders().WriteString("LastAction", "SELL");
  w.LastOrders().WriteInt(cat::LastCloseOrderId(TwsIndex::Tws1), 61);
  w.ConsoleHolds(1, 61, "SELL", 2, "LMT", 99000.0);
  w.prompter.Answer(PromptAnswer::No);
  w.ConnectAll();
  EXPECT_EQ(w.slot(1).closingOrderId, 61);
  EXPECT_TRUE(w.HasLine("Registry TWS1 closing order id:61"));
  EXPECT_EQ(w.prompter.shown().size(), 1u);
  EXPECT_FALSE(
      w.HasLine("TWS1: the console works order id:61 SELL 2 LMT, not in the settings store"));
}

// The trader clicks while the console has not yet listed its orders: the
// entry this run just placed is neither taken for a stale id nor cleared.
TEST(OrderIdRestore, AnOrderPlacedBeforeTheListArrivesIsKept) {
  TradingWorld w(1);
  w.ConnectAll();
  w.Run(1000);
  w.SetQuote(6000.0, 6000.25);
  w.console(1).SetStalled(true);
  const int first = w.slot(1).nextOrderId;
  w.restore.OnNextValidId(TwsIndex::Tws1, first);
  ASSERT_TRUE(w.restore.RestorePending(TwsIndex::Tws1));
  w.entry.OnActionButton(ActionButton::LongEntry);
  ASSERT_EQ(w.slot(1).entryOrderId, first);
  w.console(1).SetStalled(false);
  w.network.Pump();
  EXPECT_FALSE(w.restore.RestorePending(TwsIndex::Tws1));
  EXPECT_EQ(w.slot(1).entryOrderId, first);
  EXPECT_EQ(w.StoredInt(cat::LastOrderId(TwsIndex::Tws1)), first);
  EXPECT_FALSE(
      w.HasLine(Format("Registry TWS1: BUY order id:%i not held by the console: cleared", first)));
  EXPECT_TRUE(w.prompter.shown().empty());
  EXPECT_EQ(w.Position(1), 2.0);
}

TEST(OrderIdRestore, AWorkingOrderTheStoreDoesNotKnowIsReported) {
  TradingWorld w(1);
  w.ConsoleHolds(1, 5, "SELL", 1, "LMT", 99000.0);
  w.ConnectAll();
  EXPECT_TRUE(
      w.HasLine("TWS1: the console works order id:5 SELL 1 LMT, not in the settings store"));
  EXPECT_GT(w.slot(1).nextOrderId, 5);
}

}  // namespace
}  // namespace kestrun
