// Never bare, never more than meant: the trade loop's buttons, the end of
// the day and the consoles' faults through the main window against the
// simulated consoles (partial fills on), each ending checked against what
// every console holds: flat with nothing working, or covered by working
// stops for exactly its position.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "ConsolesDay.h"
#include "kit/Format.h"
#include "marketdata/MarketFeed.h"
#include "sim/SimulatedConsoles.h"
#include "trading/EndOfDay.h"
#include "trading/OrderEntry.h"
#include "trading/TradeLoop.h"
#include "ui/CKestrunDlg.h"

namespace kestrun {
namespace {

namespace mw = main_window;

// Each table's case is named by its `name`.
struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};

class NeverBare : public testing::ConsolesDay {
 protected:
  NeverBare() : ConsolesDay(true) {}

  // One account long 3 with three fractional pairs of 1, fixed stops.
  CKestrunDlg& LongThreeInThreePairs() {
    CKestrunDlg& w = Open(1);
    w.applied_settings().trailingStop = false;
    w.applied_settings().fractionalExits = true;
    MarketState& m = w.market_data()->market();
    m.limitSize[0] = m.limitSize[1] = m.limitSize[2] = 1;
    w.controls().SetText(mw::kOrderSize, "3");
    Press(mw::kLongEntry);
    Run(4000);
    return w;
  }

  sim::InstrumentIndex Instrument(const char* symbol, const char* type, const char* expiry,
                                  const char* exchange) {
    sim::ContractQuery query;
    query.symbol = symbol;
    query.sec_type = type;
    query.expiry = expiry;
    query.exchange = exchange;
    return consoles.catalogue().FindUnique(query);
  }
  sim::InstrumentIndex Es() { return Instrument("ES", "FUT", "202703", "CME"); }
  sim::InstrumentIndex Aapl() { return Instrument("AAPL", "STK", "", "SMART"); }

  // Another program on the account (client id 9) trades another contract
  // at market; the console reports the position to every client.
  void OtherClientTrades(int n, sim::InstrumentIndex instrument, const char* action,
                         double quantity) {
    sim::OrderRequest r;
    r.client_id = 9;
    r.order_id = next_other_id_++;
    r.instrument = instrument;
    r.action = action;
    r.quantity = quantity;
    r.order_type = "MKT";
    // All at once: the other program's fills are not what is tested.
    Console(n).engine().set_partial_fills(false);
    Console(n).engine().Place(r);
    Console(n).engine().set_partial_fills(true);
    Run(500);
  }

  // The console's position in the traded contract, and the working orders
  // of ours in it.
  double EsPosition(int n) {
    const auto& positions = Console(n).engine().positions();
    const auto it = positions.find(Es());
    return it == positions.end() ? 0.0 : it->second.quantity;
  }
  int EsWorking(int n) {
    int count = 0;
    for (const sim::SimOrder* o : Console(n).engine().WorkingOrders(0))
      count += o->request.instrument == Es();
    return count;
  }
  // Working stops of the closing side in the traded contract.
  double EsStopCover(int n) {
    const double position = EsPosition(n);
    double covered = 0.0;
    for (const sim::SimOrder* o : Console(n).engine().WorkingOrders(0)) {
      if (o->request.instrument != Es()) continue;
      const bool stop = o->request.order_type == "STP" || o->request.order_type == "TRAIL";
      const bool closing = (position > 0) == (o->request.action == "SELL");
      if (stop && closing) covered += o->request.quantity - o->filled;
    }
    return covered;
  }
  // Each account flat with nothing working, or covered for its position.
  void ExpectFlatWithNothingWorking(int accounts) {
    for (int n = 1; n <= accounts; ++n) {
      SCOPED_TRACE(n);
      EXPECT_EQ(EsPosition(n), 0.0) << Dump();
      EXPECT_EQ(EsWorking(n), 0) << Dump();
    }
  }
  void ExpectFlatOrCovered(int accounts) {
    for (int n = 1; n <= accounts; ++n) {
      SCOPED_TRACE(n);
      if (EsPosition(n) == 0.0) {
        EXPECT_EQ(EsWorking(n), 0) << Dump();
      } else {
        EXPECT_EQ(EsStopCover(n), std::fabs(EsPosition(n))) << Dump();
      }
    }
  }
  // The market jumps to `price` and trades there.
  void MarketTo(double price) {
    consoles.market().SetQuote(Es(), price, price + 0.25);
    consoles.market().Trade(Es(), price, 5);
    world.network.Pump();
  }
  void EndOfDayComes() {
    dlg->applied_settings().endOfDayHour = 16;
    dlg->applied_settings().endOfDayMinute = 10;
    world.clock.Set(2027, 3, 5, 16, 10, 0);
    Run(3000);
  }

  int next_other_id_ = 1;
};

// ---- Another contract of the account is not the traded one -------------

struct OtherContractCase {
  const char* name;
  bool long_first;  // long 2 in the traded contract before the button
  int button;       // 0: the end of the day comes
  double expected;  // the traded contract's position on account 2 after it
};
class AnotherContract : public NeverBare,
                        public ::testing::WithParamInterface<OtherContractCase> {};

// Account 2 also holds 100 shares that another program bought: the buttons
// and the end-of-day close act on the traded contract's position only.
TEST_P(AnotherContract, IsShownButNeverSizedIntoAnOrder) {
  const OtherContractCase& c = GetParam();
  CKestrunDlg& w = Open(3);
  consoles.market().SetQuote(Aapl(), 190.0, 190.01);
  OtherClientTrades(2, Aapl(), "BUY", 100);
  ASSERT_EQ(Console(2).engine().positions().at(Aapl()).quantity, 100.0);
  if (c.long_first) {
    Press(mw::kLongEntry);
    Run(3000);
    for (int n = 1; n <= 3; ++n) ASSERT_EQ(EsPosition(n), 2.0) << n << Dump();
  }
  Run(4000);  // the consoles' account refresh reports every contract again
  for (int n = 1; n <= 3; ++n)
    EXPECT_EQ(w.trade_loop()->account(static_cast<TwsIndex>(n)).position, EsPosition(n)) << n;
  if (c.button != 0) {
    Press(c.button);
    Run(4000);
  } else {
    EndOfDayComes();
    Run(60'000);  // a minute later the close is judged again
  }
  EXPECT_EQ(EsPosition(2), c.expected) << Dump();
  EXPECT_EQ(Console(2).engine().positions().at(Aapl()).quantity, 100.0);
  ExpectFlatOrCovered(3);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnotherContract,
    ::testing::Values(OtherContractCase{"FlatLongExit", false, mw::kLongExit, 0.0},
                      OtherContractCase{"FlatReverseShort", false, mw::kReverseShort, -2.0},
                      OtherContractCase{"FlatReverseLong", false, mw::kReverseLong, 2.0},
                      OtherContractCase{"FlatEndOfDay", false, 0, 0.0},
                      OtherContractCase{"LongLongExit", true, mw::kLongExit, 0.0},
                      OtherContractCase{"LongReverseShort", true, mw::kReverseShort, -2.0},
                      OtherContractCase{"LongEndOfDay", true, 0, 0.0}),
    CaseName());

// ---- A closing order is sized and sided from the account's book --------

struct MisreportCase {
  const char* name;
  int reported;  // the console's word on the traded contract while long 2
};
class MisreportedPosition : public NeverBare,
                            public ::testing::WithParamInterface<MisreportCase> {};

// Long 2 with its stop, the console reports a position that a Long Exit
// cannot close: nothing is sent, the trader is told, the stop stays.
TEST_P(MisreportedPosition, ALongExitSendsNothingAndSaysSo) {
  Open(1);
  Press(mw::kLongEntry);
  Run(3000);
  ASSERT_EQ(EsPosition(1), 2.0) << Dump();
  Console(1).MisreportPosition(Es(), GetParam().reported);
  Run(250);
  const int next_id = Console(1).engine().NextValidId(0);
  Press(mw::kLongExit);
  Run(2000);
  EXPECT_EQ(EsPosition(1), 2.0) << Dump();
  EXPECT_EQ(EsStopCover(1), 2.0) << Dump();
  EXPECT_EQ(Console(1).engine().NextValidId(0), next_id) << Dump();
  EXPECT_EQ(Count("TWS1: the console reports"), 1) << Dump();
}

INSTANTIATE_TEST_SUITE_P(Cases, MisreportedPosition,
                         ::testing::Values(MisreportCase{"ShortThree", -3}), CaseName());

// ---- A resting closing order is replaced, never doubled ----------------

struct SecondCloseCase {
  const char* name;
  bool second_priced;  // the second Long Exit rests too (else at market)
  bool end_of_day;     // the end of the day comes instead of a second click
};
class SecondClose : public NeverBare, public ::testing::WithParamInterface<SecondCloseCase> {};

TEST_P(SecondClose, ReplacesTheRestingOne) {
  const SecondCloseCase& c = GetParam();
  CKestrunDlg& w = Open(2);
  w.applied_settings().trailingStop = false;
  Press(mw::kLongEntry);
  Run(3000);
  ASSERT_EQ(EsPosition(2), 2.0) << Dump();
  const double target =
      w.trade_loop()->account(TwsIndex::Tws1).ticket(OrderKind::Limit1).limitPrice;
  ASSERT_TRUE(w.controls().Pick(mw::kOrderType, "LMT"));
  w.trade_loop()->shared().entryLimitPriceText = Format("%.2f", target - 0.5);
  Press(mw::kLongExit);
  Run(1000);
  const int first = w.trade_loop()->account(TwsIndex::Tws1).closingOrderId;
  ASSERT_NE(first, 0);
  if (c.end_of_day) {
    EndOfDayComes();
  } else {
    if (c.second_priced) {
      w.trade_loop()->shared().entryLimitPriceText = Format("%.2f", target - 0.75);
    } else {
      ASSERT_TRUE(w.controls().Pick(mw::kOrderType, "MKT"));
    }
    Press(mw::kLongExit);
    Run(2000);
  }
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    int closes = 0;
    for (const sim::SimOrder* o : Console(n).engine().WorkingOrders(0)) {
      const bool exit = o->request.order_type == "STP" || !o->request.oca_group.empty();
      closes += o->request.action == "SELL" && !exit;
    }
    EXPECT_LE(closes, 1) << Dump();
    if (EsPosition(n) == 0.0) {
      EXPECT_EQ(EsWorking(n), 0) << Dump();
    } else {
      EXPECT_EQ(EsStopCover(n), EsPosition(n)) << Dump();
    }
    EXPECT_GE(EsPosition(n), 0.0) << Dump();
  }
  // A priced second close moves the first one; the market comes to it.
  if (c.second_priced) {
    EXPECT_EQ(w.trade_loop()->account(TwsIndex::Tws1).closingOrderId, first);
    const sim::SimOrder* close = Console(1).engine().Find(sim::OrderKey{0, first});
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->request.limit_price, target - 0.75);
    // Up to the close's price, short of the first one's and the target's.
    consoles.market().SetQuote(Es(), target - 0.75, target - 0.5);
    consoles.market().Trade(Es(), target - 0.75, 5);
    Run(3000);
    for (int n = 1; n <= 2; ++n) {
      EXPECT_EQ(EsPosition(n), 0.0) << n << Dump();
      EXPECT_EQ(EsWorking(n), 0) << n << Dump();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SecondClose,
                         ::testing::Values(SecondCloseCase{"Priced", true, false},
                                           SecondCloseCase{"AtMarket", false, false},
                                           SecondCloseCase{"EndOfDay", false, true}),
                         CaseName());

// ---- Values a console should never send --------------------------------

struct BadIdCase {
  const char* name;
  const char* next_id;
};
class BadNextId : public NeverBare, public ::testing::WithParamInterface<BadIdCase> {};

// A next valid id that leaves no ids for an entry and its exits, after the
// console gave a good one: the program goes on counting from its own ids,
// says so once, and the entry goes out with its exits.
TEST_P(BadNextId, KeepsTheProgramsOwnCount) {
  Open(1);
  Console(1).SendFrame({"9", "1", GetParam().next_id});
  Run(500);
  EXPECT_EQ(Count(Format("TWS1: the console's next valid order id %s is not one an order can use; "
                         "Kestrun goes on from id 1",
                         GetParam().next_id)),
            1)
      << Dump();
  Press(mw::kLongEntry);
  Run(2000);
  EXPECT_EQ(EsPosition(1), 2.0) << Dump();
  ExpectFlatOrCovered(1);
  EXPECT_EQ(Count("TWS1: no order id is left"), 0) << Dump();
  EXPECT_TRUE(Console(1).engine().refusals().empty()) << Dump();
}

INSTANTIATE_TEST_SUITE_P(Cases, BadNextId,
                         ::testing::Values(BadIdCase{"Lowest", "-2147483648"},
                                           BadIdCase{"Zero", "0"},
                                           BadIdCase{"TooNearTheTop", "2147483646"}),
                         CaseName());

struct BadQuoteCase {
  const char* name;
  const char* price;
};
class BadQuote : public NeverBare, public ::testing::WithParamInterface<BadQuoteCase> {};

// A bid no contract trades at: it is not taken for the quote (a bid limit
// entry goes out at the last sound bid), the link stays up, one line says so.
TEST_P(BadQuote, IsNotUsedAndTheLinkStays) {
  CKestrunDlg& w = Open(1);
  const double bid = w.market_data()->market().bid;
  ASSERT_GT(bid, 0.0);
  Console(1).SetStalled(true);  // no sound quote comes between
  Console(1).SendFrame({"1", "6", "1", "1", GetParam().price, "10", "0"});
  Console(1).SendFrame({"1", "6", "1", "1", GetParam().price, "10", "0"});
  world.network.Pump();
  EXPECT_EQ(w.market_data()->market().bid, bid);
  EXPECT_TRUE(w.tws(TwsIndex::Tws1)->IsConnected());
  Console(1).SetStalled(false);
  Run(250);
  EXPECT_TRUE(w.tws(TwsIndex::Tws1)->IsConnected());
  EXPECT_EQ(Count("TWS1: the console sent a bid of"), 1) << Dump();
}

INSTANTIATE_TEST_SUITE_P(Cases, BadQuote,
                         ::testing::Values(BadQuoteCase{"Infinite", "inf"},
                                           BadQuoteCase{"Huge", "1e308"},
                                           BadQuoteCase{"NotANumber", "nan"}),
                         CaseName());

// A position no quantity holds is not read as flat: the account stays long
// 2 as its fills made it, and Long Exit closes those 2.
TEST_F(NeverBare, APositionBeyondAnyQuantityIsNotTakenForFlat) {
  CKestrunDlg& w = Open(1);
  Press(mw::kLongEntry);
  Run(3000);
  ASSERT_EQ(EsPosition(1), 2.0) << Dump();
  Console(1).MisreportPosition(Es(), 2147483647);
  Run(250);
  EXPECT_EQ(w.trade_loop()->account(TwsIndex::Tws1).position, 2);
  EXPECT_EQ(Count("TWS1: the console reported a position in ES that is no number"), 1) << Dump();
  Press(mw::kLongExit);
  Run(3000);
  EXPECT_EQ(EsPosition(1), 0.0) << Dump();
  EXPECT_EQ(EsWorking(1), 0) << Dump();
}

// ---- Only what the console acknowledged counts --------------------------

// A stop's growth the console refuses is no cover: it is told as refused
// and tried once more, a moment later.
TEST_F(NeverBare, ARefusedGrowthOfTheStopIsToldAndTriedOnceMore) {
  CKestrunDlg& w = Open(1);
  w.controls().SetText(mw::kOrderSize, "4");
  const double limit = w.market_data()->market().bid - 10.0;
  ASSERT_TRUE(w.controls().Pick(mw::kOrderType, "LMT"));
  w.trade_loop()->shared().entryLimitPriceText = Format("%.2f", limit);
  Press(mw::kLongEntry);
  Run(500);
  MarketTo(limit - 0.25);  // part of it fills
  MarketTo(limit + 1.0);
  Run(1000);
  const double first = EsPosition(1);
  ASSERT_GT(first, 0.0);
  ASSERT_LT(first, 4.0);
  ASSERT_EQ(EsStopCover(1), first) << Dump();
  Console(1).engine().RefuseNext(sim::RefusedRequest::Modify, 201);
  MarketTo(limit - 0.25);
  MarketTo(limit + 1.0);
  Run(2000);
  ASSERT_GT(EsPosition(1), first) << Dump();
  // What the console said: the refused growth is told as refused, and no
  // "updated" line follows it (the newest line about the stop is the refusal).
  EXPECT_EQ(Count("TWS1: Stop Order1 was not grown"), 1) << Dump();
  const std::string lines = Dump();
  EXPECT_LT(lines.find("TWS1: Stop Order1 was not grown"), lines.find("TWS1: Stop Order1 updated"))
      << lines;
  // Tried once more, for what the book then shows: covered exactly.
  EXPECT_EQ(Count("TWS1: Stop Order1 sent again for"), 1) << Dump();
  EXPECT_EQ(EsStopCover(1), EsPosition(1)) << Dump();
}

// With fractional exits a priced Long Exit is one close per pair, each in
// its pair's group: nothing could over-close, and when the stops fill first
// each takes its own pair's close with it (one close in one group had stayed
// working on the flat account, to open a position when it filled).
TEST_F(NeverBare, APricedCloseWithFractionalExitsClosesEachPairInItsGroup) {
  CKestrunDlg& w = LongThreeInThreePairs();
  ASSERT_EQ(EsPosition(1), 3.0) << Dump();
  const AccountSlot& a = w.trade_loop()->account(TwsIndex::Tws1);
  const double target = a.ticket(OrderKind::Limit3).limitPrice;
  const double stop = a.ticket(OrderKind::Stop1).auxPrice;
  ASSERT_TRUE(w.controls().Pick(mw::kOrderType, "LMT"));
  w.trade_loop()->shared().entryLimitPriceText = Format("%.2f", target + 1.0);
  Press(mw::kLongExit);
  Run(1000);
  ASSERT_EQ(EsPosition(1), 3.0) << Dump();
  EXPECT_EQ(Dump().find("more than the position"), std::string::npos) << Dump();
  std::map<std::string, int> closes;  // group -> quantity of the resting closes
  for (const sim::SimOrder* o : Console(1).engine().WorkingOrders(0)) {
    if (o->request.order_type == "LMT" && o->request.limit_price == target + 1.0)
      closes[o->request.oca_group] += static_cast<int>(o->Remaining());
  }
  EXPECT_EQ(closes.size(), 3u) << Dump();
  for (const auto& [group, quantity] : closes) EXPECT_EQ(quantity, 1) << group;
  EXPECT_EQ(EsStopCover(1), 3.0) << Dump();

  MarketTo(stop - 1.0);
  Run(2000);
  ExpectFlatWithNothingWorking(1);
}

// The console refuses the close of one pair of three: the other pairs'
// closes fill and end their own pairs, and the refused one's pair goes on
// covering its contract; a second Long Exit then leaves nothing.
TEST_F(NeverBare, ARefusedCloseOfOnePairLeavesThatPairCovering) {
  LongThreeInThreePairs();
  ASSERT_EQ(EsPosition(1), 3.0) << Dump();
  Console(1).RejectNextOrder("Order size exceeds the limit");
  Press(mw::kLongExit);
  Run(2000);
  EXPECT_EQ(EsPosition(1), 1.0) << Dump();
  EXPECT_EQ(EsStopCover(1), 1.0) << Dump();
  EXPECT_EQ(EsWorking(1), 2) << Dump();  // that pair's stop and target
  Press(mw::kLongExit);
  Run(2000);
  ExpectFlatWithNothingWorking(1);
}

// ---- Cover kept through a close -----------------------------------------

struct RefusedCloseCase {
  const char* name;
  bool priced;
  bool end_of_day;
  int button = mw::kLongExit;
};
class RefusedClose : public NeverBare, public ::testing::WithParamInterface<RefusedCloseCase> {};

// The console refuses the close: the exits it joined are still working, so
// the position keeps its stop. A reverse's new entry waits for its close,
// so it is not sent either.
TEST_P(RefusedClose, LeavesTheExitsWorking) {
  const RefusedCloseCase& c = GetParam();
  CKestrunDlg& w = Open(2);
  Press(mw::kLongEntry);
  Run(3000);
  ASSERT_EQ(EsPosition(1), 2.0) << Dump();
  for (int n = 1; n <= 2; ++n) Console(n).RejectNextOrder("Order size exceeds the limit");
  if (c.priced) {
    const double target =
        w.trade_loop()->account(TwsIndex::Tws1).ticket(OrderKind::Limit1).limitPrice;
    ASSERT_TRUE(w.controls().Pick(mw::kOrderType, "LMT"));
    w.trade_loop()->shared().entryLimitPriceText = Format("%.2f", target - 0.5);
  }
  if (c.end_of_day) {
    EndOfDayComes();
  } else {
    Press(c.button);
    Run(2000);
  }
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(EsPosition(n), 2.0) << Dump();
    EXPECT_EQ(EsStopCover(n), 2.0) << Dump();
    EXPECT_EQ(EsWorking(n), 2) << Dump();  // the stop and its target, nothing new
  }
  if (c.button == mw::kReverseShort) {
    EXPECT_NE(Dump().find("TWS2: the console refused closing order"), std::string::npos) << Dump();
    EXPECT_NE(Dump().find("the reverse's new entry is not sent"), std::string::npos) << Dump();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedClose,
    ::testing::Values(RefusedCloseCase{"AtMarket", false, false},
                      RefusedCloseCase{"Priced", true, false},
                      RefusedCloseCase{"EndOfDay", false, true},
                      RefusedCloseCase{"ReverseAtMarket", false, false, mw::kReverseShort},
                      RefusedCloseCase{"PricedReverse", true, false, mw::kReverseShort}),
    CaseName());

// The settings offer "Cancel on Fill w/ Block" for the links: the exit
// pairs do not take it, so a target's partial fill leaves the stop for the
// rest of the position.
TEST_F(NeverBare, ATargetsPartialFillLeavesTheStopWhateverTheLinksOcaType) {
  CKestrunDlg& w = Open(1);
  w.applied_settings().trailingStop = false;
  w.tws(TwsIndex::Tws1)->set_ocaType(1);
  w.controls().SetText(mw::kOrderSize, "4");
  Press(mw::kLongEntry);
  Run(4000);
  ASSERT_EQ(EsPosition(1), 4.0) << Dump();
  const double target =
      w.trade_loop()->account(TwsIndex::Tws1).ticket(OrderKind::Limit1).limitPrice;
  // The bid reaches the target for one moment: half of it fills.
  consoles.market().SetQuote(Es(), target, target + 0.25);
  world.network.Pump();
  MarketTo(target - 1.0);
  Run(1000);
  ASSERT_GT(EsPosition(1), 0.0) << Dump();
  ASSERT_LT(EsPosition(1), 4.0) << Dump();
  EXPECT_EQ(EsStopCover(1), EsPosition(1)) << Dump();
}

// ---- A cancelled id is never sent again ---------------------------------

// A resting entry is cancelled; before its console confirms, the trader
// moves its prices and clicks Long Entry again. The cancelled id goes out
// no more (no duplicate id, no second cancel), and the new entry gets its
// own id.
TEST_F(NeverBare, ACancelledEntryIsNotRepricedOrCancelledAgain) {
  CKestrunDlg& w = Open(1);
  const double limit = w.market_data()->market().bid - 10.0;
  ASSERT_TRUE(w.controls().Pick(mw::kOrderType, "LMT"));
  w.trade_loop()->shared().entryLimitPriceText = Format("%.2f", limit);
  Press(mw::kLongEntry);
  Run(500);
  const int first = w.trade_loop()->account(TwsIndex::Tws1).entryOrderId;
  ASSERT_NE(first, 0);
  Console(1).SetStalled(true);  // a remote console: the confirmation takes a while
  Press(mw::kCancel);
  world.network.Pump();
  w.trade_loop()->shared().entryLimitPriceText = Format("%.2f", limit - 1.0);
  w.trade_loop()->price_adjustment().ApplyEntryPrices();
  world.network.Pump();
  Press(mw::kLongEntry);
  world.network.Pump();
  Console(1).SetStalled(false);
  Run(2000);
  const std::string lines = Dump();
  EXPECT_EQ(lines.find("Code:103"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("Code:161"), std::string::npos) << lines;
  const sim::SimOrder* cancelled = Console(1).engine().Find(sim::OrderKey{0, first});
  ASSERT_NE(cancelled, nullptr);
  EXPECT_EQ(cancelled->status, sim::OrderStatus::Cancelled);
  EXPECT_EQ(cancelled->request.limit_price, limit);
  EXPECT_EQ(EsWorking(1), 1) << lines;  // the new entry, under its own id
  EXPECT_NE(w.trade_loop()->account(TwsIndex::Tws1).entryOrderId, first);
}

// ---- Fills the program did not see --------------------------------------

// What of the entry fills while Kestrun cannot see it.
enum class Unseen { Whole, FirstPart, LastPart };

struct UnseenFillCase {
  const char* name;
  bool killed;  // the program dies (else the link drops)
  Unseen unseen = Unseen::Whole;
};
class UnseenFill : public NeverBare, public ::testing::WithParamInterface<UnseenFillCase> {};

// A resting entry fills while its link is down, or while the program is
// dead, in whole or in part: on the connect what it filled unseen gets its
// exits as a live fill does (or the exits of its part seen grow to it), and
// the trader is told; a part that fills later grows them live.
TEST_P(UnseenFill, GetsItsExitsOnTheConnect) {
  const Unseen unseen = GetParam().unseen;
  CKestrunDlg* w = &Open(1);
  const double limit = w->market_data()->market().bid - 10.0;
  ASSERT_TRUE(w->controls().Pick(mw::kOrderType, "LMT"));
  w->trade_loop()->shared().entryLimitPriceText = Format("%.2f", limit);
  // One quote through the limit fills one part.
  const auto one_part = [&] {
    consoles.market().SetQuote(Es(), limit - 0.25, limit);
    consoles.market().SetQuote(Es(), limit + 1.0, limit + 1.25);
    world.network.Pump();
  };
  Console(1).engine().set_partial_fills(unseen != Unseen::Whole);
  Press(mw::kLongEntry);
  Run(500);
  if (unseen == Unseen::LastPart) {
    one_part();
    Run(1000);
    ASSERT_EQ(EsStopCover(1), 1.0) << Dump();
  }
  if (GetParam().killed) {
    dlg.reset();
  } else {
    Console(1).DropConnections();
    Run(250);
  }
  if (unseen == Unseen::Whole) {
    MarketTo(limit - 0.25);
    MarketTo(limit + 1.0);
  } else {
    one_part();
  }
  const double held = unseen == Unseen::FirstPart ? 1.0 : 2.0;
  ASSERT_EQ(EsPosition(1), held);
  world.prompter.Answer(PromptAnswer::No);
  if (GetParam().killed) {
    w = &Open(1);
  } else {
    Press(mw::kOn);
  }
  Run(3000);
  EXPECT_EQ(EsPosition(1), held) << Dump();
  EXPECT_EQ(EsStopCover(1), held) << Dump();
  EXPECT_EQ(Count("TWS1: entry "), 1) << Dump();
  ExpectFlatOrCovered(1);
  if (unseen != Unseen::FirstPart) {
    // The entry the console filled unseen is no order it has still to
    // answer: Long Exit closes the position (it had been held back for good,
    // "the console has not answered order 1 yet").
    Press(mw::kLongExit);
    Run(1000);
    ExpectFlatWithNothingWorking(1);
    return;
  }
  // The rest fills live: the stop grows to the whole.
  MarketTo(limit - 0.25);
  MarketTo(limit + 1.0);
  Run(1000);
  ASSERT_EQ(EsPosition(1), 2.0) << Dump();
  EXPECT_EQ(EsStopCover(1), 2.0) << Dump();
  ExpectFlatOrCovered(1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnseenFill,
    ::testing::Values(UnseenFillCase{"WhileTheLinkWasDown", false},
                      UnseenFillCase{"WhileKestrunWasKilled", true},
                      UnseenFillCase{"FirstPartWhileKestrunWasKilled", true, Unseen::FirstPart},
                      UnseenFillCase{"LastPartWhileKestrunWasKilled", true, Unseen::LastPart},
                      UnseenFillCase{"LastPartWhileTheLinkWasDown", false, Unseen::LastPart}),
    CaseName());

// After a reverse every button is enabled; an entry clicked then adds to the
// position. Every account stays covered for all of it, and a Short Exit
// leaves it flat with nothing working: the first entry's pair included.
TEST_F(NeverBare, AnEntryAfterAReverseThenTheExitLeavesNothing) {
  CKestrunDlg& w = Open(3);
  Press(mw::kLongEntry);
  Run(3000);
  Press(mw::kReverseShort);
  Run(4000);
  for (int n = 1; n <= 3; ++n) ASSERT_EQ(EsPosition(n), -2.0) << n << Dump();
  // The order entry adds to a position whatever the buttons show.
  w.trade_loop()->order_entry().OnActionButton(ActionButton::ShortEntry);
  Run(3000);
  for (int n = 1; n <= 3; ++n) ASSERT_EQ(EsPosition(n), -4.0) << n << Dump();
  ExpectFlatOrCovered(3);
  Press(mw::kShortExit);
  Run(4000);
  ExpectFlatWithNothingWorking(3);
}

// Each account opens and closes its own trade: one account's stop filling
// first (the trader moved only its stop) neither ends another's exit growth
// nor shows the buttons flat while the others are long.
TEST_F(NeverBare, OneAccountsStopFillLeavesTheOthersTheirTrade) {
  CKestrunDlg& w = Open(3, 8);
  const double limit = w.market_data()->market().bid - 10.0;
  ASSERT_TRUE(w.controls().Pick(mw::kOrderType, "LMT"));
  w.trade_loop()->shared().entryLimitPriceText = Format("%.2f", limit);
  Press(mw::kLongEntry);
  Run(500);
  MarketTo(limit - 0.25);  // part of account 3's entry fills
  MarketTo(limit + 1.0);
  Run(1000);
  ASSERT_EQ(EsPosition(1), 2.0) << Dump();
  const double part = EsPosition(3);
  ASSERT_GT(part, 0.0) << Dump();
  ASSERT_LT(part, 8.0) << Dump();
  // Account 1's stop alone moves up under the market.
  for (int row : {1, 2}) w.orders_list().SetCheck(row, mw::orders::kColTws, false);
  w.trade_loop()->order_entry().RefreshEnabledAccounts();
  w.trade_loop()->shared().newStopPrice = limit + 0.5;
  w.trade_loop()->exits().RepriceStops();
  for (int row : {1, 2}) w.orders_list().SetCheck(row, mw::orders::kColTws, true);
  w.trade_loop()->order_entry().RefreshEnabledAccounts();
  Run(500);
  MarketTo(limit + 0.25);
  Run(1000);
  ASSERT_EQ(EsPosition(1), 0.0) << Dump();
  EXPECT_EQ(EsPosition(2), 2.0) << Dump();
  EXPECT_TRUE(w.controls().Find(mw::kLongExit)->enabled);
  MarketTo(limit - 0.25);  // the rest of account 3's entry
  MarketTo(limit + 1.0);
  Run(2000);
  EXPECT_GT(EsPosition(3), part) << Dump();
  ExpectFlatOrCovered(3);
  Press(mw::kLongExit);
  Run(3000);
  ExpectFlatWithNothingWorking(3);
}

// The buttons follow the console's answer, not the click: an entry every
// console refused leaves the buttons flat, a close every console refused
// leaves them long (the trader can close again).
struct RefusalButtonsCase {
  const char* name;
  bool close;  // long 2 first, then Long Exit; else Long Entry from flat
};

class RefusalButtons : public NeverBare,
                       public ::testing::WithParamInterface<RefusalButtonsCase> {};

TEST_P(RefusalButtons, FollowTheConsole) {
  const bool close = GetParam().close;
  CKestrunDlg& w = Open(2);
  if (close) {
    Press(mw::kLongEntry);
    Run(3000);
    ASSERT_EQ(EsPosition(1), 2.0) << Dump();
  }
  for (int n = 1; n <= 2; ++n) Console(n).RejectNextOrder("Order size exceeds the limit");
  Press(close ? mw::kLongExit : mw::kLongEntry);
  Run(3000);
  EXPECT_EQ(EsPosition(1), close ? 2.0 : 0.0) << Dump();
  EXPECT_EQ(w.controls().Find(mw::kLongExit)->enabled, close);
  EXPECT_EQ(w.controls().Find(mw::kLongEntry)->enabled, !close);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusalButtons,
                         ::testing::Values(RefusalButtonsCase{"AnEntry", false},
                                           RefusalButtonsCase{"AClose", true}),
                         CaseName());

// A reverse on the side already held (its button enabled after a reconnect,
// say) closes nothing, and then must not add: Reverse Long while long 2 had
// bought 4.
TEST_F(NeverBare, AReverseThatClosesNothingAddsNothing) {
  CKestrunDlg& w = Open(2);
  Press(mw::kLongEntry);
  Run(3000);
  for (int n = 1; n <= 2; ++n) ASSERT_EQ(EsPosition(n), 2.0) << n << Dump();
  w.trade_loop()->order_entry().OnActionButton(ActionButton::ReverseLong);
  Run(4000);
  for (int n = 1; n <= 2; ++n) {
    EXPECT_EQ(EsPosition(n), 2.0) << n << Dump();
    EXPECT_TRUE(
        Shown(Format("TWS%i: the reverse closed nothing, so its new entry was not sent either", n)))
        << Dump();
  }
  ExpectFlatOrCovered(2);
}

// A priced Reverse rests its closing step: the position keeps its stop for
// all of it meanwhile; once the market comes, the account is short with
// its own stop and the old pair is gone.
TEST_F(NeverBare, APricedReverseKeepsTheStopWhileItsCloseRests) {
  CKestrunDlg& w = Open(1);
  Press(mw::kLongEntry);
  Run(3000);
  ASSERT_EQ(EsPosition(1), 2.0) << Dump();
  const double target =
      w.trade_loop()->account(TwsIndex::Tws1).ticket(OrderKind::Limit1).limitPrice;
  ASSERT_TRUE(w.controls().Pick(mw::kOrderType, "LMT"));
  w.trade_loop()->shared().entryLimitPriceText = Format("%.2f", target - 0.5);
  Press(mw::kReverseShort);
  Run(1000);
  ASSERT_EQ(EsPosition(1), 2.0) << Dump();
  EXPECT_EQ(EsStopCover(1), 2.0) << Dump();
  EXPECT_EQ(Count("TWS1: LONG 2 ES"), 0) << Dump();  // no alarm while it rests
  MarketTo(target - 0.5);
  Run(3000);
  EXPECT_EQ(EsPosition(1), -2.0) << Dump();
  ExpectFlatOrCovered(1);
  EXPECT_EQ(EsWorking(1), 2) << Dump();  // the new pair only
}

}  // namespace
}  // namespace kestrun
