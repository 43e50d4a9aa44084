// Order entry against the simulated consoles: the buttons' sequences, the
// order types and their lines, sizes, refusals and what is stored before an
// order leaves.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "tests/trading/TradingWorld.h"

namespace kestrun {
namespace {

using testing::TradingWorld;
namespace cat = catalogue;
namespace mw = main_window;

class OrderEntryTest : public ::testing::Test {
 protected:
  void Connect(int accounts) {
    world = std::make_unique<TradingWorld>(accounts);
    world->ConnectAll();
    world->Run(1000);
    for (int n = 1; n <= accounts; ++n) ASSERT_TRUE(world->slot(n).linked) << n;
    world->SetQuote(6000.00, 6000.25);
    world->status.Clear();
  }
  void Click(ActionButton b) { world->entry.OnActionButton(b); }
  bool Enabled(int id) const { return world->controls.Find(id)->enabled; }

  std::unique_ptr<TradingWorld> world;
};

TEST_F(OrderEntryTest, LongEntryAtMarketInBalancedMode) {
  Connect(1);
  world->shared.tradingMode = 2;
  const int id = world->slot(1).nextOrderId;
  Click(ActionButton::LongEntry);

  const OrderTicket& t = world->slot(1).ticket(OrderKind::Main);
  EXPECT_EQ(t.quantity, 4);
  EXPECT_EQ(t.orderType, OrderType::Market);
  EXPECT_EQ(t.ocaGroup, "Ord" + std::to_string(id));
  EXPECT_EQ(world->slot(1).entryOrderId, id);
  EXPECT_EQ(world->slot(1).nextOrderId, id + 1);
  EXPECT_TRUE(world->HasLine("TWS1: BUY 4 ES MKT Ask:6000.250 "));
  EXPECT_EQ(world->status.trade_log, std::vector<std::string>{"TWS1: BUY 4 ES MKT Ask:6000.250 "});
  EXPECT_EQ(world->StoredInt(cat::LastOrderId(TwsIndex::Tws1)), id);
  EXPECT_EQ(world->StoredText(cat::LastEntryOCATws(TwsIndex::Tws1)), "Ord" + std::to_string(id));
  EXPECT_EQ(world->StoredText("LastAction"), "BUY");
  EXPECT_EQ(world->StoredInt("EntrySig"), 1);
  EXPECT_EQ(world->orders_list.Text(0, mw::orders::kColId), std::to_string(id));
  EXPECT_FALSE(world->timers.IsRunning(OrderEntry::OpenOrdersTimer(TwsIndex::Tws1)));
  // Long: only Long Exit and Reverse Short stay enabled.
  EXPECT_FALSE(Enabled(mw::kLongEntry));
  EXPECT_TRUE(Enabled(mw::kLongExit));
  EXPECT_TRUE(Enabled(mw::kReverseShort));
  EXPECT_FALSE(Enabled(mw::kShortEntry));
  EXPECT_FALSE(Enabled(mw::kShortExit));
  EXPECT_FALSE(Enabled(mw::kReverseLong));

  // The console fills it and reports the position.
  world->Run(1000);
  EXPECT_EQ(world->Position(1), 4.0);
  EXPECT_EQ(world->slot(1).position, 4);
  EXPECT_EQ(world->status_list.Text(0, mw::status::kColIdPos), "4");
}

TEST_F(OrderEntryTest, LongExitClosesThePositionAndClearsTheGroup) {
  Connect(1);
  world->controls.SetText(mw::kOrderSize, "3");
  Click(ActionButton::LongEntry);
  world->Run(1000);
  ASSERT_EQ(world->slot(1).position, 3);
  world->status.Clear();

  Click(ActionButton::LongExit);
  EXPECT_EQ(world->slot(1).ticket(OrderKind::Main).action, OrderSide::Sell);
  EXPECT_EQ(world->slot(1).ticket(OrderKind::Main).quantity, 3);
  EXPECT_EQ(world->slot(1).entryOrderId, 0);
  EXPECT_EQ(world->StoredInt(cat::LastOrderId(TwsIndex::Tws1)), 0);
  EXPECT_EQ(world->StoredInt("EntrySig"), 0);
  EXPECT_EQ(world->link(1).ocaGroup(), "");
  EXPECT_TRUE(world->HasLine("TWS1: SELL 3 ES MKT Bid:6000.000 "));
  // Until the console has answered the close, any button may be the next.
  for (int id = mw::kLongEntry; id <= mw::kReverseLong; ++id) EXPECT_TRUE(Enabled(id));
  world->Run(1000);
  EXPECT_EQ(world->Position(1), 0.0);
  EXPECT_EQ(world->slot(1).position, 0);
  // Once the close has filled, the buttons show the flat account.
  for (int id = mw::kLongEntry; id <= mw::kReverseLong; ++id)
    EXPECT_EQ(Enabled(id), id == mw::kLongEntry || id == mw::kShortEntry) << id;
}

TEST_F(OrderEntryTest, ReverseShortClosesEveryAccountBeforeOpeningAny) {
  Connect(2);
  world->controls.SetText(mw::kOrderSize, "2");
  Click(ActionButton::LongEntry);
  world->Run(1000);
  ASSERT_EQ(world->slot(1).position, 2);
  ASSERT_EQ(world->slot(2).position, 2);
  world->controls.SetText(mw::kOrderSize, "1");
  world->status.Clear();

  Click(ActionButton::ReverseShort);
  // The new entries wait for the consoles to fill the closes.
  EXPECT_EQ(world->status.trade_log,
            (std::vector<std::string>{"TWS1: SELL 2 ES MKT Bid:6000.000 ",
                                      "TWS2: SELL 2 ES MKT Bid:6000.000 "}));
  world->Run(1000);
  for (const char* line : {"TWS1: SELL 1 ES MKT Bid:", "TWS2: SELL 1 ES MKT Bid:"}) {
    EXPECT_TRUE(std::any_of(world->status.trade_log.begin(), world->status.trade_log.end(),
                            [&](const std::string& l) { return l.starts_with(line); }))
        << line;
  }
  EXPECT_EQ(world->Position(1), -1.0);
  EXPECT_EQ(world->Position(2), -1.0);
  EXPECT_EQ(world->slot(2).position, -1);
}

TEST_F(OrderEntryTest, EachButtonFromFlatLongAndShort) {
  // From each position, the orders every button sends on two accounts.
  struct Case {
    int start;  // position before the click, on both accounts
    ActionButton button;
    int end;
  };
  const Case cases[] = {
      {0, ActionButton::LongEntry, 2},     {0, ActionButton::ShortEntry, -2},
      {2, ActionButton::LongExit, 0},      {-2, ActionButton::ShortExit, 0},
      {2, ActionButton::ReverseShort, -2}, {-2, ActionButton::ReverseLong, 2},
      {2, ActionButton::LongEntry, 4},     {-2, ActionButton::ShortEntry, -4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "start " << c.start << " button " << static_cast<int>(c.button));
    Connect(2);
    if (c.start != 0) {
      Click(c.start > 0 ? ActionButton::LongEntry : ActionButton::ShortEntry);
      world->Run(1000);
    }
    Click(c.button);
    world->Run(1000);
    for (int n = 1; n <= 2; ++n) {
      EXPECT_EQ(world->Position(n), c.end);
      EXPECT_EQ(world->slot(n).position, c.end);
    }
    EXPECT_TRUE(world->events.errors.empty()) << world->events.errors.front();
  }
}

TEST_F(OrderEntryTest, ExitFromFlatIsRefusedPerAccount) {
  Connect(2);
  Click(ActionButton::LongExit);
  EXPECT_TRUE(world->HasLine("TWS1: Num contracts/shares is incorrect."));
  EXPECT_TRUE(world->HasLine("TWS2: Num contracts/shares is incorrect."));
  EXPECT_TRUE(world->status.trade_log.empty());
  world->Run(500);
  EXPECT_TRUE(world->Orders(1).empty());
}

// A console whose next valid id is the largest int leaves no id after it:
// the order is refused with an alert, nothing is sent or stored, and the
// id does not overflow.
TEST_F(OrderEntryTest, TheLargestOrderIdIsRefusedNotOverflowed) {
  Connect(1);
  world->slot(1).nextOrderId = std::numeric_limits<int>::max();
  Click(ActionButton::LongEntry);
  EXPECT_TRUE(world->HasLine(
      "TWS1: no order id is left (the console's next valid id is 2147483647); nothing was sent. "
      "Reconnect to get new ids."));
  EXPECT_EQ(world->slot(1).nextOrderId, std::numeric_limits<int>::max());
  EXPECT_EQ(world->slot(1).entryOrderId, 0);
  EXPECT_TRUE(world->status.trade_log.empty());
  world->Run(500);
  EXPECT_TRUE(world->Orders(1).empty());
  EXPECT_TRUE(Enabled(mw::kLongEntry));
}

TEST_F(OrderEntryTest, AnExitThatClosesNothingKeepsTheRestingEntrysExitsComing) {
  Connect(1);
  world->shared.entryLimitPriceText = "5900";
  OrderEntry entry(world->context, {});
  entry.SelectOrderType(mw::kTypeLimit);
  entry.OnActionButton(ActionButton::LongEntry);  // rests well below the market
  world->Run(100);
  ASSERT_TRUE(world->slot(1).openingMain);
  entry.OnActionButton(ActionButton::LongExit);  // flat: refused
  EXPECT_TRUE(world->HasLine("TWS1: Num contracts/shares is incorrect."));
  EXPECT_TRUE(world->slot(1).openingMain);
  EXPECT_EQ(world->StoredInt("EntrySig"), 1);
  // A restart reads the entry's side too: stored as the exit's SELL, the
  // entry's fill while Kestrun was away was taken for a short's and got no
  // exits.
  EXPECT_EQ(world->StoredText("LastAction"), "BUY");
  EXPECT_EQ(world->slot(1).ticket(OrderKind::Main).action, OrderSide::Buy);
}

TEST_F(OrderEntryTest, AccountOrderSizeOverridesTheBox) {
  Connect(2);
  world->slot(2).accountOrderSize = 5;
  world->shared.tradingMode = 3;
  world->controls.SetText(mw::kOrderSize, "1");
  Click(ActionButton::ShortEntry);
  EXPECT_EQ(world->slot(1).ticket(OrderKind::Main).quantity, 3);
  EXPECT_EQ(world->slot(2).ticket(OrderKind::Main).quantity, 15);
  world->Run(1000);
  EXPECT_EQ(world->Position(2), -15.0);
}

TEST_F(OrderEntryTest, UncheckedOrUnlinkedAccountsSendNothing) {
  Connect(3);
  world->orders_list.SetCheck(1, 0, false);  // TWS2's box
  Click(ActionButton::LongEntry);
  world->Run(1000);
  EXPECT_EQ(world->Position(1), 2.0);
  EXPECT_EQ(world->Position(2), 0.0);
  EXPECT_EQ(world->Position(3), 2.0);
  EXPECT_FALSE(world->slot(2).enabled);
  EXPECT_TRUE(world->prompter.shown().empty());

  // TWS1's box clear: the caution box, and no order on TWS1.
  world->orders_list.SetCheck(0, 0, false);
  world->orders_list.SetCheck(1, 0, true);
  Click(ActionButton::LongEntry);
  ASSERT_FALSE(world->prompter.shown().empty());
  EXPECT_EQ(world->prompter.shown().front().text, OrderEntry::kTws1Unchecked);
  EXPECT_EQ(world->prompter.shown().front().caption, "Kestrun");
  world->Run(1000);
  EXPECT_EQ(world->Position(1), 2.0);
  EXPECT_EQ(world->Position(2), 2.0);
}

TEST_F(OrderEntryTest, OrderTypesAndTheirLines) {
  struct Case {
    int type_index;
    const char* limit_text;
    const char* stop_text;
    const char* order_type;
    double limit;
    double stop;
    const char* line;
  };
  const Case cases[] = {
      {mw::kTypeBidAskLimit, "", "", "LMT", 6000.00, 0.0, "TWS1: BUY 2 ES 6000.000 LMT"},
      {mw::kTypeOneTickLimit, "", "", "LMT", 5999.75, 0.0, "TWS1: BUY 2 ES 5999.750 LMT"},
      {mw::kTypeLimit, "5990.5", "", "LMT", 5990.5, 0.0, "TWS1: BUY 2 ES 5990.500 LMT"},
      {mw::kTypeMit, "", "5980", "MIT", 0.0, 5980.0, "TWS1: BUY 2 ES 5980.000 MIT"},
      {mw::kTypeLit, "5985", "5984.75", "LIT", 5985.0, 5984.75,
       "TWS1: BUY 2 ES 5985.000 LIT 5984.750"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Connect(1);
    int price_windows = 0;
    world->shared.entryLimitPriceText = c.limit_text;
    world->shared.entryStopPriceText = c.stop_text;
    OrderEntry entry(world->context, {[&] { ++price_windows; }, {}, {}, {}, {}});
    entry.SelectOrderType(c.type_index);
    EXPECT_EQ(price_windows, c.type_index >= mw::kTypeLimit ? 1 : 0);
    const int id = world->slot(1).nextOrderId;
    entry.OnActionButton(ActionButton::LongEntry);
    const OrderTicket& t = world->slot(1).ticket(OrderKind::Main);
    EXPECT_EQ(Text(t.orderType), c.order_type);
    EXPECT_EQ(t.limitPrice, c.limit);
    EXPECT_EQ(t.auxPrice, c.stop);
    EXPECT_EQ(world->status.trade_log, std::vector<std::string>{c.line});
    EXPECT_EQ(world->status.log.back(), c.line);
    EXPECT_NE(std::find(world->status.log.begin(), world->status.log.end(),
                        Format("->id:%i Ord%i BUY 2 ES %s %.2f %.2f", id, id, c.order_type, c.limit,
                               c.stop)),
              world->status.log.end());
    // A priced order asks for the open orders 5 s later, once.
    const TimerKey timer = OrderEntry::OpenOrdersTimer(TwsIndex::Tws1);
    ASSERT_TRUE(world->timers.IsRunning(timer));
    EXPECT_EQ(world->timers.PeriodMs(timer), 5000);
    world->orders_list.SetText(0, mw::orders::kColStopPrice, "stale");
    world->Run(5000);
    EXPECT_FALSE(world->timers.IsRunning(timer));
    EXPECT_NE(world->orders_list.Text(0, mw::orders::kColStopPrice), "stale");  // blanked, refilled
    EXPECT_TRUE(world->events.errors.empty()) << world->events.errors.front();
  }
}

TEST_F(OrderEntryTest, PricedOrderWithoutPriceIsRefused) {
  Connect(3);
  world->shared.returnToMarket = true;
  world->entry.SelectOrderType(mw::kTypeLimit);  // the price texts stay empty
  const int id = world->slot(3).nextOrderId;
  Click(ActionButton::LongEntry);
  EXPECT_TRUE(world->HasLine(OrderEntry::kNoPrice));
  EXPECT_TRUE(world->HasLine(OrderEntry::kNoPriceTws3));
  // The other accounts of the click are refused too: the Order Type box goes
  // back to "MKT" only once the click is done.
  EXPECT_EQ(world->controls.Selected(mw::kOrderType), mw::kTypeMarket);
  EXPECT_TRUE(world->shared.orderTypeMode.market);
  EXPECT_TRUE(Enabled(mw::kLongEntry));
  EXPECT_EQ(world->slot(3).nextOrderId, id);
  EXPECT_EQ(world->slot(3).entryOrderId, 0);
  EXPECT_TRUE(world->status.trade_log.empty());
  // Bid/ask limit without a quote: the computed price is 0 as well.
  world->SetQuote(0.0, 0.0);
  world->entry.SelectOrderType(mw::kTypeBidAskLimit);
  world->status.Clear();
  Click(ActionButton::ShortEntry);
  EXPECT_TRUE(world->HasLine(OrderEntry::kNoPrice));
  EXPECT_TRUE(world->status.trade_log.empty());
}

TEST_F(OrderEntryTest, EmptySymbolWritesOnlyTheLastAction) {
  Connect(1);
  world->settings.contract.symbol.clear();
  Click(ActionButton::ShortEntry);
  EXPECT_TRUE(world->HasLine(OrderEntry::kNoSymbol));
  EXPECT_EQ(world->StoredText("LastAction"), "SELL");
  EXPECT_EQ(world->StoredInt("EntrySig"), 1);
  EXPECT_EQ(world->StoredInt(cat::LastOrderId(TwsIndex::Tws1)), -12345);  // never written
  // The buttons stand as the account does: flat.
  for (int id = mw::kLongEntry; id <= mw::kReverseLong; ++id)
    EXPECT_EQ(Enabled(id), id == mw::kLongEntry || id == mw::kShortEntry) << id;
  EXPECT_EQ(world->slot(1).entryOrderId, 0);
}

TEST_F(OrderEntryTest, PaperTradingRecordsButSendsNothing) {
  Connect(1);
  world->settings.paperTrading = true;
  const int id = world->slot(1).nextOrderId;
  Click(ActionButton::LongEntry);
  EXPECT_TRUE(world->HasLine("TWS1: BUY 2 ES MKT Ask:6000.250  (paper trade)"));
  EXPECT_EQ(world->status.trade_log.back(), "TWS1: BUY 2 ES MKT Ask:6000.250  (paper trade)");
  EXPECT_EQ(world->slot(1).nextOrderId, id);
  EXPECT_EQ(world->slot(1).entryOrderId, id);
  EXPECT_EQ(world->StoredInt(cat::LastOrderId(TwsIndex::Tws1)), id);
  world->Run(1000);
  EXPECT_EQ(world->Position(1), 0.0);
  EXPECT_TRUE(world->console(1).engine().executions().empty());
}

TEST_F(OrderEntryTest, TimeFilterRefusesEntriesButNotExits) {
  struct Case {
    int hour;
    int minute;
    int offset;
    bool refused;
  };
  const Case cases[] = {{15, 29, 0, false}, {15, 30, 0, true},  {15, 45, 0, true},
                        {16, 10, 0, true},  {21, 29, 6, false}, {21, 30, 6, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.hour << ":" << c.minute << " offset " << c.offset);
    Connect(1);
    world->settings.endOfDayHour = 15;
    world->settings.endOfDayMinute = 30;
    world->settings.timeOffset = c.offset;
    world->clock.Set(2026, 12, 17, c.hour, c.minute, 5);
    Click(ActionButton::LongEntry);
    EXPECT_EQ(world->HasLine("TWS1: Order entry has been filtered on account of time of day"),
              c.refused);
    EXPECT_EQ(world->status.trade_log.empty(), c.refused);
    EXPECT_EQ(!world->prompter.shown().empty() &&
                  world->prompter.shown().back().text == OrderEntry::kTooLate,
              c.refused);
  }
  // Off: nothing is filtered.
  Connect(1);
  world->settings.endOfDayHour = 15;
  world->settings.endOfDayMinute = 30;
  world->settings.endOfDayClose = false;
  world->clock.Set(2026, 12, 17, 16, 10, 0);
  Click(ActionButton::LongEntry);
  EXPECT_EQ(world->status.trade_log.size(), 1u);

  // A stop exit placed after the cutoff goes out.
  OrderTicket& stop = world->slot(1).ticket(OrderKind::Stop1);
  stop.action = OrderSide::Sell;
  stop.quantity = 2;
  stop.auxPrice = 5990.0;
  world->settings.endOfDayClose = true;
  world->settings.trailingStop = false;
  const int id = world->slot(1).nextOrderId;
  world->entry.PlaceOrder(TwsIndex::Tws1, OrderKind::Stop1, true);
  EXPECT_EQ(world->slot(1).stopOrderId[1], id);
  EXPECT_TRUE(world->HasLine(Format("Stop Order Id1 TWS1: %i", id)));
  EXPECT_EQ(world->status.trade_log.back(), "TWS1: SELL 2 ES 5990.000 STP");
}

TEST_F(OrderEntryTest, ExitKindsRecordTheirSlotsBeforeSending) {
  Connect(2);
  world->settings.trailingStop = true;
  OrderTicket& stop = world->slot(2).ticket(OrderKind::Stop2);
  stop.action = OrderSide::Sell;
  stop.quantity = 1;
  stop.auxPrice = 5990.0;      // the stop price the texts show
  stop.trailingAmount = 10.0;  // what the broker trails by
  stop.trailStopPrice = 5990.0;
  const int id = world->slot(2).nextOrderId;
  world->entry.PlaceOrder(TwsIndex::Tws2, OrderKind::Stop2, true);
  EXPECT_EQ(world->slot(2).stopOrderId[2], id);
  EXPECT_EQ(world->StoredInt(cat::LastStopOrderId(2, TwsIndex::Tws2)), id);
  EXPECT_EQ(stop.orderType, OrderType::TrailingStop);
  EXPECT_TRUE(world->HasLine(Format("Stop Order Id2 TWS2: %i", id)));
  EXPECT_EQ(world->status.trade_log.back(), "TWS2: SELL 1 ES 5990.000 STP");
  world->Run(500);
  const sim::SimOrder* sent = world->console(2).engine().Find(sim::OrderKey{0, id});
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(sent->request.order_type, "TRAIL");
  EXPECT_EQ(sent->request.aux_price, 10.0);
  EXPECT_EQ(sent->request.trail_stop_price, 5990.0);

  OrderTicket& limit = world->slot(2).ticket(OrderKind::Limit3);
  limit.action = OrderSide::Sell;
  limit.quantity = 1;
  limit.orderType = OrderType::Limit;
  limit.limitPrice = 6010.0;
  limit.auxPrice = 3.0;  // stale: a limit target has no stop price
  world->entry.PlaceOrder(TwsIndex::Tws2, OrderKind::Limit3, true);
  EXPECT_EQ(world->slot(2).limitOrderId[3], id + 1);
  EXPECT_EQ(world->StoredInt(cat::LastLimitOrderId(3, TwsIndex::Tws2)), id + 1);
  EXPECT_EQ(limit.auxPrice, 0.0);
  EXPECT_TRUE(world->HasLine(Format("Limit Order Id3 TWS2: %i", id + 1)));
  EXPECT_EQ(world->status.trade_log.back(), "TWS2: SELL 1 ES 6010.000 LMT");
}

TEST_F(OrderEntryTest, OrderSizeBox) {
  Connect(2);
  world->shared.tradingMode = 2;
  world->controls.Type(mw::kOrderSize, "3");
  world->entry.OnOrderSizeEdited();
  EXPECT_EQ(world->slot(1).ticket(OrderKind::Main).quantity, 6);
  EXPECT_EQ(world->slot(3).ticket(OrderKind::Main).quantity, 6);

  world->controls.Type(mw::kOrderSize, "-3");
  world->entry.OnOrderSizeEdited();
  EXPECT_EQ(world->controls.Text(mw::kOrderSize), "0");
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(world->slot(n).ticket(OrderKind::Main).quantity, 0);
  EXPECT_EQ(world->status.Texts(), std::vector<std::string>{"Invalid order size"});

  // Leaving the box with 0: one alert per linked, enabled account.
  world->entry.RefreshEnabledAccounts();
  world->entry.OnOrderSizeFocusLost();
  EXPECT_TRUE(world->HasLine("TWS1: Num shares/contracts is incorrect!"));
  EXPECT_TRUE(world->HasLine("TWS2: Num shares/contracts is incorrect!"));
  EXPECT_FALSE(world->HasLine("TWS3: Num shares/contracts is incorrect!"));

  // In a position the tickets keep their size and the box its text.
  world->slot(2).position = -1;
  world->status.Clear();
  world->controls.Type(mw::kOrderSize, "7");
  world->entry.OnOrderSizeEdited();
  EXPECT_EQ(world->controls.Text(mw::kOrderSize), "7");
  EXPECT_EQ(world->slot(1).ticket(OrderKind::Main).quantity, 0);
  EXPECT_EQ(world->status.Texts(),
            std::vector<std::string>{std::string(OrderEntry::kSizeInPosition)});
}

TEST_F(OrderEntryTest, ButtonStatesTable) {
  Connect(1);
  // Outside 1..6 the buttons fit what the accounts hold: flat here.
  const bool expected[7][6] = {
      {true, false, false, true, false, false},  // 0: as the account stands
      {false, true, true, false, false, false},  // 1 long
      {true, false, false, true, false, false},  // 2 flat
      {false, false, false, false, true, true},  // 3 short
      {false, false, false, false, true, true},  // 4 short
      {true, false, false, true, false, false},  // 5 flat
      {false, true, true, false, false, false},  // 6 long
  };
  for (int n = 0; n <= 6; ++n) {
    world->entry.SetActionButtons(n);
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(Enabled(mw::kLongEntry + i), expected[n][i]) << n << " " << i;
  }
  world->entry.SetActionButtons(7);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Enabled(mw::kLongEntry + i), expected[0][i]) << i;
}

TEST_F(OrderEntryTest, DoubleClickOnLongEntryBuysAtTheBid) {
  Connect(1);
  world->entry.OnLongEntryDoubleClick();
  EXPECT_EQ(world->controls.Selected(mw::kOrderType), mw::kTypeBidAskLimit);
  EXPECT_EQ(world->status.trade_log, std::vector<std::string>{"TWS1: BUY 2 ES 6000.000 LMT"});
}

TEST_F(OrderEntryTest, OpeningOrderClearsExitSlotsInMemoryOnly) {
  Connect(2);
  AccountSlot& a = world->slot(2);
  for (int k = 1; k <= 3; ++k) {
    a.stopOrderId[static_cast<std::size_t>(k)] = 40 + k;
    a.limitOrderId[static_cast<std::size_t>(k)] = 50 + k;
    world->LastOrders().WriteInt(cat::LastStopOrderId(k, TwsIndex::Tws2), 40 + k);
    world->LastOrders().WriteInt(cat::LastLimitOrderId(k, TwsIndex::Tws2), 50 + k);
  }
  const int id = a.nextOrderId;
  Click(ActionButton::LongEntry);
  EXPECT_EQ(world->StoredInt(cat::LastOrderId(TwsIndex::Tws2)), id);
  EXPECT_EQ(world->StoredText(cat::LastEntryOCATws(TwsIndex::Tws2)), "Ord" + std::to_string(id));
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(a.stopOrderId[static_cast<std::size_t>(k)], 0);
    EXPECT_EQ(a.limitOrderId[static_cast<std::size_t>(k)], 0);
    EXPECT_EQ(world->StoredInt(cat::LastStopOrderId(k, TwsIndex::Tws2)), 40 + k);
    EXPECT_EQ(world->StoredInt(cat::LastLimitOrderId(k, TwsIndex::Tws2)), 50 + k);
  }
}

TEST_F(OrderEntryTest, SizeTooLargeForAnOrderIsRefusedNotWrapped) {
  // 1,500,000,000 x 3 does not fit an order quantity; wrapped it would read
  // as 205,032,704.
  struct Case {
    const char* box;
    int account_size;
  };
  const Case cases[] = {{"1500000000", 0}, {"1", 1500000000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    Connect(1);
    world->shared.tradingMode = 3;
    world->slot(1).accountOrderSize = c.account_size;
    world->controls.SetText(mw::kOrderSize, c.box);
    const int id = world->slot(1).nextOrderId;
    Click(ActionButton::LongEntry);
    EXPECT_TRUE(world->HasLine("TWS1: Num contracts/shares is incorrect."));
    EXPECT_TRUE(world->status.trade_log.empty());
    EXPECT_EQ(world->slot(1).nextOrderId, id);
    world->Run(500);
    EXPECT_TRUE(world->Orders(1).empty());
    EXPECT_EQ(world->Position(1), 0.0);
  }
  // Typed into the box: refused like a negative size.
  world->controls.Type(mw::kOrderSize, "1500000000");
  world->status.Clear();
  world->entry.OnOrderSizeEdited();
  EXPECT_EQ(world->controls.Text(mw::kOrderSize), "0");
  EXPECT_EQ(world->slot(1).ticket(OrderKind::Main).quantity, 0);
  EXPECT_EQ(world->status.Texts(), std::vector<std::string>{"Invalid order size"});
}

TEST_F(OrderEntryTest, RefusedQuantityLeavesNoIdBehind) {
  Connect(1);
  world->controls.SetText(mw::kOrderSize, "0");
  const int id = world->slot(1).nextOrderId;
  Click(ActionButton::LongEntry);
  EXPECT_TRUE(world->HasLine("TWS1: Num contracts/shares is incorrect."));
  EXPECT_EQ(world->slot(1).entryOrderId, 0);
  EXPECT_EQ(world->slot(1).nextOrderId, id);
  EXPECT_EQ(world->StoredInt(cat::LastOrderId(TwsIndex::Tws1)), -12345);
}

}  // namespace
}  // namespace kestrun
