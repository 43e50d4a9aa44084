// The account book against the simulated consoles: what a console reports
// about its working orders and position, through a trader's round trip, a
// modification, another client's orders, and a lost link the console moved on
// without.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/trading/exits_world.h"
#include "trading/AccountBook.h"

namespace kestrun {
namespace {

using testing::ExitsWorld;
namespace mw = main_window;

std::vector<int> WorkingIds(const AccountBook& book) {
  std::vector<int> ids;
  for (const BookOrder* o : book.WorkingOrders()) ids.push_back(o->order_id);
  return ids;
}

// Every working order the console holds for client 0, by id.
std::vector<int> ConsoleWorkingIds(ExitsWorld& w, int n) {
  std::vector<int> ids;
  for (const sim::SimOrder* o : w.console(n).engine().WorkingOrders(0))
    ids.push_back(o->request.order_id);
  return ids;
}

TEST(AccountBook, HoldsTheExitsTheConsoleWorksWithEveryTicketField) {
  ExitsWorld w(2, /*partial_fills=*/true);
  w.controls.SetText(mw::kOrderSize, "3");
  w.entry.OnActionButton(ActionButton::LongEntry);
  w.Pump();
  w.Quote(6000.00, 6000.25, 6000.25);  // the rest of each entry fills; exits grow to 3

  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    const AccountBook& book = w.books[static_cast<std::size_t>(n - 1)];
    const AccountSlot& a = w.slot(n);
    EXPECT_EQ(WorkingIds(book), ConsoleWorkingIds(w, n));
    EXPECT_FALSE(book.IsWorking(a.entryOrderId));
    ASSERT_NE(book.Find(a.entryOrderId), nullptr);
    EXPECT_EQ(book.Find(a.entryOrderId)->status, "Filled");

    const BookOrder* stop = book.Find(a.stopOrderId[1]);
    const BookOrder* limit = book.Find(a.limitOrderId[1]);
    ASSERT_NE(stop, nullptr);
    ASSERT_NE(limit, nullptr);
    const sim::SimOrder* at_console = w.AtConsole(n, a.stopOrderId[1]);
    EXPECT_EQ(stop->action, "SELL");
    EXPECT_EQ(stop->order_type, "STP");
    EXPECT_EQ(stop->total_quantity, 3);
    EXPECT_EQ(stop->remaining, 3);
    EXPECT_EQ(stop->aux_price, at_console->request.aux_price);
    EXPECT_EQ(stop->oca_group, ExitPairGroupName(a.entryOrderId, 1));
    EXPECT_EQ(stop->perm_id, at_console->perm_id);
    EXPECT_EQ(book.FindByPermId(stop->perm_id), stop);
    EXPECT_EQ(limit->order_type, "LMT");
    EXPECT_EQ(limit->limit_price, w.AtConsole(n, a.limitOrderId[1])->request.limit_price);
    EXPECT_EQ(limit->oca_group, stop->oca_group);

    const BookPosition p = book.PositionIn("ES", "202612");
    EXPECT_TRUE(p.known);
    EXPECT_EQ(p.quantity, 3);
    EXPECT_EQ(p.average_cost, a.avgFillPrice);
    EXPECT_FALSE(book.PositionIn("NQ").known);
  }

  // The limit target fills: its partner is cancelled through the group and
  // the account is flat, in the book as at the console.
  const int stop_id = w.slot(1).stopOrderId[1];
  const int limit_id = w.slot(1).limitOrderId[1];
  w.Quote(6010.00, 6010.25, 6010.00);
  const AccountBook& book = w.books[0];
  EXPECT_EQ(book.Find(limit_id)->status, "Filled");
  EXPECT_EQ(book.Find(stop_id)->status, "Cancelled");
  EXPECT_TRUE(book.WorkingOrders().empty());
  EXPECT_EQ(book.PositionIn("ES").quantity, 0);
}

TEST(AccountBook, TellsItsObserversAndFollowsAModification) {
  ExitsWorld w(1);
  AccountBook& book = w.books[0];
  int told = 0;
  book.AddObserver([&] { ++told; });
  const std::uint64_t before = book.version();

  const int id = w.slot(1).nextOrderId;
  w.link(1).placeOrder(id,
                       ContractDescription{"ES", "FUT", "202612", 0.0, "", "", "CME", "", "USD"},
                       Order{OrderSide::Buy, 2, OrderType::Limit, 5990.0, 0.0});
  w.Pump();
  ASSERT_TRUE(book.IsWorking(id));
  EXPECT_EQ(book.Find(id)->remaining, 2);
  EXPECT_GT(told, 0);
  EXPECT_GT(book.version(), before);

  w.link(1).placeOrder(id,
                       ContractDescription{"ES", "FUT", "202612", 0.0, "", "", "CME", "", "USD"},
                       Order{OrderSide::Buy, 5, OrderType::Limit, 5991.0, 0.0});
  w.Pump();
  EXPECT_EQ(book.Find(id)->total_quantity, 5);
  EXPECT_EQ(book.Find(id)->remaining, 5);
  EXPECT_EQ(book.Find(id)->limit_price, 5991.0);

  w.link(1).cancelOrder(id);
  w.Pump();
  EXPECT_FALSE(book.IsWorking(id));
  EXPECT_TRUE(book.WorkingOrders().empty());
}

TEST(AccountBook, LeavesOutTheOrdersOfOtherClients) {
  ExitsWorld w(1);
  // A second program on the same console, client id 7, rests a bid.
  CTws other(TwsIndex::Tws2, w.network.MakeTransport(), w.timers, w.clock, w.events);
  other.connect("", 7496, 7);
  w.Pump();
  other.placeOrder(1, ContractDescription{"ES", "FUT", "202612", 0.0, "", "", "CME", "", "USD"},
                   Order{OrderSide::Buy, 1, OrderType::Limit, 5900.0, 0.0});
  w.Pump();
  w.link(1).requestAllOpenOrders();
  w.Pump();
  EXPECT_TRUE(w.books[0].WorkingOrders().empty());
  EXPECT_TRUE(w.books[0].synced());
}

TEST(AccountBook, AfterALostLinkOnlyWhatTheConsoleListsIsWorking) {
  ExitsWorld w(1);
  AccountBook& book = w.books[0];
  const int first = w.slot(1).nextOrderId;
  for (int id : {first, first + 1}) {
    w.link(1).placeOrder(id,
                         ContractDescription{"ES", "FUT", "202612", 0.0, "", "", "CME", "", "USD"},
                         Order{OrderSide::Buy, 1, OrderType::Limit, 5980.0 + id - first, 0.0});
  }
  w.Pump();
  ASSERT_EQ(WorkingIds(book), (std::vector<int>{first, first + 1}));

  w.console(1).DropConnections();
  w.Pump();
  EXPECT_FALSE(book.linkUp());
  EXPECT_FALSE(book.synced());
  // While the link is down the console loses one of them.
  w.console(1).engine().Cancel(sim::OrderKey{0, first});
  w.link(1).connect("", 7496, 0);
  // The restore asks for the open orders once the link is up: until their
  // answer is complete, the book is not synced.
  while (!book.linkUp() && w.network.Pump(1) > 0) {
  }
  EXPECT_TRUE(book.linkUp());
  EXPECT_FALSE(book.synced());  // nothing listed yet
  w.Pump();
  w.link(1).requestOpenOrders();
  w.Pump();
  EXPECT_TRUE(book.synced());
  EXPECT_EQ(WorkingIds(book), (std::vector<int>{first + 1}));
  EXPECT_TRUE(book.Find(first)->gone);
  EXPECT_EQ(WorkingIds(book), ConsoleWorkingIds(w, 1));
}

// The traded contract's position is its own: the same symbol as a stock, an
// option on it or another month are other contracts of the account.
TEST(AccountBook, TheTradedContractsPositionLeavesOtherContractsOut) {
  AccountBook book;
  book.OnLinkUp(0);
  const auto report = [&](const char* symbol, const char* type, const char* expiry, int qty) {
    PortfolioEvent p;
    p.symbol = symbol;
    p.security_type = type;
    p.expiry = expiry;
    p.position = qty;
    book.OnPortfolio(p);
  };
  report("ES", "FUT", "20270319", -2);
  report("ES", "FUT", "20270618", 5);
  report("ES", "FOP", "20270319", 7);
  report("ES", "STK", "", 100);
  report("AAPL", "STK", "", 300);
  ContractDescription es;
  es.symbol = "ES";
  es.securityType = "FUT";
  es.expiry = "202703";
  EXPECT_EQ(book.PositionIn(es).quantity, -2);
  es.expiry = "20270618";
  EXPECT_EQ(book.PositionIn(es).quantity, 5);
  ContractDescription stock;
  stock.symbol = "AAPL";
  stock.securityType = "STK";
  stock.expiry = "202703";  // a stock's expiry field is ignored
  EXPECT_EQ(book.PositionIn(stock).quantity, 300);
  stock.symbol = "MSFT";
  EXPECT_FALSE(book.PositionIn(stock).known);
}

TEST(AccountBook, PositionMovesWithLiveFillsOnlyAndKeepsItsAverage) {
  AccountBook book;
  book.OnLinkUp(0);
  PortfolioEvent p;
  p.symbol = "ES";
  p.expiry = "20261218";
  p.position = 2;
  p.multiplier = "50";
  p.average_cost = 6000.0 * 50;  // the console's cost of a future holds its multiplier
  book.OnPortfolio(p);
  EXPECT_DOUBLE_EQ(book.PositionIn("ES", "202612").average_cost, 6000.0);

  ExecutionEvent e;
  e.request_id = -1;
  e.symbol = "ES";
  e.expiry = "20261218";
  e.execution_id = "x1";
  e.side = "BOT";
  e.shares = 2;
  e.price = 6002.0;
  book.OnExecution(e);
  book.OnExecution(e);  // the same execution again moves nothing
  EXPECT_EQ(book.PositionIn("ES", "202612").quantity, 4);
  EXPECT_DOUBLE_EQ(book.PositionIn("ES", "202612").average_cost, 6001.0);

  ExecutionEvent replay = e;  // an executions request repeats an old fill
  replay.request_id = 5;
  replay.execution_id = "x0";
  book.OnExecution(replay);
  EXPECT_EQ(book.PositionIn("ES").quantity, 4);

  e.execution_id = "x2";
  e.side = "SLD";
  e.shares = 5;
  e.price = 6003.0;
  book.OnExecution(e);  // through flat to short 1 at the fill's price
  EXPECT_EQ(book.PositionIn("ES").quantity, -1);
  EXPECT_DOUBLE_EQ(book.PositionIn("ES").average_cost, 6003.0);
  EXPECT_FALSE(book.PositionIn("ES", "202703").known);
}

// A long day: done orders beyond the kept number go, oldest first; working
// ones always stay.
TEST(AccountBook, ForgetsOnlyTheOldestDoneOrders) {
  AccountBook book;
  book.OnLinkUp(0);
  const auto report = [&](int id, const char* status) {
    OrderStatusEvent e;
    e.order_id = id;
    e.status = status;
    e.remaining = 1;
    book.OnOrderStatus(e);
  };
  report(1, "Submitted");  // works all day
  const int last = 2 + 3 * static_cast<int>(AccountBook::kDoneOrdersKept);
  for (int id = 2; id <= last; ++id) report(id, "Cancelled");
  EXPECT_TRUE(book.IsWorking(1));
  EXPECT_EQ(book.Find(2), nullptr);
  ASSERT_NE(book.Find(last), nullptr);
  EXPECT_EQ(book.Find(last)->status, "Cancelled");
  std::size_t kept = 0;
  for (int id = 2; id <= last; ++id) kept += book.Find(id) != nullptr ? 1 : 0;
  EXPECT_EQ(kept, AccountBook::kDoneOrdersKept);
  EXPECT_EQ(book.WorkingOrders().size(), 1u);
}

}  // namespace
}  // namespace kestrun
