// Never bare, never more than meant: the trade loop's buttons, the end of
// the day and the consoles' faults through the main window against the
// simulated consoles (partial fills on), each ending checked against what
// every console holds: flat with nothing working, or covered by working
// stops for exactly its position.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ConsolesDay.h"
#include "kit/Format.h"
#include "sim/SimulatedConsoles.h"
#include "trading/EndOfDay.h"
#include "ui/CKestrunDlg.h"

namespace kestrun {
namespace {

namespace mw = main_window;

class NeverBare : public testing::ConsolesDay {
 protected:
  NeverBare() : ConsolesDay(true) {}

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
    [](const ::testing::TestParamInfo<OtherContractCase>& info) {
      return std::string(info.param.name);
    });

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
                         ::testing::Values(MisreportCase{"ShortThree", -3}),
                         [](const ::testing::TestParamInfo<MisreportCase>& info) {
                           return std::string(info.param.name);
                         });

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
                         [](const ::testing::TestParamInfo<SecondCloseCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kestrun
