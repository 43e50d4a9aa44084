// The next-valid-id handler and the stored order ids: seeding, the restore
// lines and question, the reset, a store that cannot be read.

#include <gtest/gtest.h>

#include "tests/trading/TradingWorld.h"

namespace kestrun {
namespace {

using testing::TradingWorld;
namespace cat = catalogue;
namespace mw = main_window;

void StoreTrade(TradingWorld& w, TwsIndex tws, int entry, int stop, int limit) {
  CRegistry& reg = w.LastOrders();
  reg.WriteString("LastAction", "BUY");
  reg.WriteInt(cat::LastOrderId(tws), entry);
  reg.WriteInt(cat::LastStopOrderId(1, tws), stop);
  reg.WriteInt(cat::LastLimitOrderId(1, tws), limit);
}

TEST(OrderIdRestore, FirstStartSeedsTheIdsAndAsksNothing) {
  TradingWorld w(1);
  w.ConnectAll();
  const AccountSlot& a = w.slot(1);
  EXPECT_TRUE(a.linked);
  EXPECT_GT(a.nextOrderId, 0);
  EXPECT_TRUE(w.HasLine(Format("Tws1 connected: Next Valid Order Id = %i", a.nextOrderId)));
  EXPECT_EQ(w.status.log.front(), Format("Tws1 connected: Next Valid Order Id = %i", a.nextOrderId));
  EXPECT_TRUE(w.HasLine(Format("Connected to TWS server version 176 at %s.", w.link(1).connectionTime().c_str())));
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
  EXPECT_EQ(a.ticket(OrderKind::Main).action, "BUY");
  EXPECT_TRUE(w.shared.openingMain);  // EntrySig missing reads as 1
  const std::vector<std::string> expected = {
      "Registry TWS1: BUY order id:57",       "Registry TWS1 stop order id:58",
      "Registry TWS1 limit order id1: 59",    "TWS1 Recorded group OCA1:SL57_1",
      "TWS1 Orders Ids found in Registry",    "BUY Order (id:57) restored"};
  std::vector<std::string> lines = w.status.Texts();
  lines.erase(lines.begin(), lines.begin() + 2);  // the connection lines
  EXPECT_EQ(lines, expected);
  ASSERT_EQ(w.prompter.shown().size(), 1u);
  EXPECT_EQ(w.prompter.shown()[0].text, "TWS1 Orders Ids found in Registry");
  EXPECT_EQ(w.prompter.shown()[0].caption, "TWS1: Clear all order ids stored in Registry?");
  EXPECT_EQ(w.prompter.shown()[0].buttons, PromptButtons::YesNo);
  EXPECT_EQ(w.StoredInt(cat::LastOrderId(TwsIndex::Tws1)), 57);
}

TEST(OrderIdRestore, StopsOfEveryPairAndEveryAccountsNoLine) {
  TradingWorld w(3);
  for (TwsIndex t : kAllTws) StoreTrade(w, t, 10 * Number(t), 0, 0);
  w.LastOrders().WriteInt(cat::LastStopOrderId(3, TwsIndex::Tws3), 33);
  w.LastOrders().WriteInt("EntrySig", 0);
  for (int i = 0; i < 3; ++i) w.prompter.Answer(PromptAnswer::No);
  w.ConnectAll();
  EXPECT_EQ(w.slot(3).stopOrderId[3], 33);
  EXPECT_FALSE(w.shared.openingMain);
  EXPECT_TRUE(w.HasLine("Registry TWS3 stop order id3: 33"));
  EXPECT_TRUE(w.HasLine("TWS2: BUY Order (20) restored"));
  EXPECT_TRUE(w.HasLine("TWS3: BUY Order (30) restored"));
  EXPECT_EQ(w.prompter.shown().size(), 3u);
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
  w.LastOrders().WriteString(cat::LastOrderId(TwsIndex::Tws1), "57");  // a text where a number belongs
  w.ConnectAll();
  ASSERT_EQ(w.prompter.shown().size(), 1u);
  EXPECT_EQ(w.prompter.shown()[0].text, OrderIdRestore::kCorrupt);
  EXPECT_EQ(w.main_window_closed, 1);
  EXPECT_EQ(w.slot(1).entryOrderId, 0);
}

TEST(OrderIdRestore, IdsInMemoryAskAgainOnReconnect) {
  TradingWorld w(1);
  w.ConnectAll();
  w.slot(1).limitOrderId[2] = 77;  // nothing stored, but held in memory
  w.LastOrders();
  w.registry.DeleteKey(catalogue::SessionKey(1, catalogue::Key::LastOrders));
  w.prompter.Answer(PromptAnswer::No);
  w.restore.OnNextValidId(TwsIndex::Tws1, 100);
  EXPECT_EQ(w.prompter.shown().size(), 1u);
  EXPECT_EQ(w.slot(1).limitOrderId[2], 77);
  EXPECT_EQ(w.slot(1).nextOrderId, 100);
}

}  // namespace
}  // namespace kestrun
