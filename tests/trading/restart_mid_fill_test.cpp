// Killed while the entry was filling, restarted with "No": the exits come
// back with their tickets as the console holds them, so the next fill of
// the entry grows them with a complete, valid modification.

#include <gtest/gtest.h>

#include <string>

#include "tests/trading/exits_world.h"
#include "trading/OrderIdRestore.h"

namespace kestrun {
namespace {

using testing::ExitsWorld;
namespace cat = catalogue;

void ConsoleWorks(ExitsWorld& w, int id, const std::string& action, int quantity,
                  const std::string& type, double limit_price, double aux_price,
                  const std::string& group) {
  sim::OrderRequest r;
  r.order_id = id;
  r.instrument = w.es;
  r.action = action;
  r.quantity = quantity;
  r.order_type = type;
  r.limit_price = limit_price;
  r.aux_price = aux_price;
  r.oca_group = group;
  r.oca_type = 1;
  r.tif = "DAY";
  w.console(1).engine().Place(r);
}

TEST(RestartMidFill, GrowthAfterARestartSendsCompleteExits) {
  ExitsWorld w(1);
  const int entry = w.slot(1).nextOrderId;
  const int stop = entry + 1;
  const int limit = entry + 2;
  // What the killed run left: an entry of 4 still working, exits for the 2
  // that had filled, and their ids in the store.
  ConsoleWorks(w, entry, "BUY", 4, "LMT", 5000.0, sim::kNoPrice, EntryGroupName(entry));
  ConsoleWorks(w, stop, "SELL", 2, "STP", sim::kNoPrice, 5990.0, ExitPairGroupName(entry, 1));
  ConsoleWorks(w, limit, "SELL", 2, "LMT", 6010.0, sim::kNoPrice, ExitPairGroupName(entry, 1));
  CRegistry& reg = w.LastOrders();
  reg.WriteString("LastAction", "BUY");
  reg.WriteInt(cat::LastOrderId(TwsIndex::Tws1), entry);
  reg.WriteInt(cat::LastStopOrderId(1, TwsIndex::Tws1), stop);
  reg.WriteInt(cat::LastLimitOrderId(1, TwsIndex::Tws1), limit);

  OrderIdRestore restore(w.context, {});
  w.prompter.Answer(PromptAnswer::No);
  restore.OnNextValidId(TwsIndex::Tws1, w.slot(1).nextOrderId);
  w.Pump();
  restore.OnOpenOrdersListed(TwsIndex::Tws1);
  ASSERT_EQ(w.slot(1).stopOrderId[1], stop);
  ASSERT_EQ(w.slot(1).limitOrderId[1], limit);

  // The entry fills further: 4 of 4.
  w.Report(1, entry, "Filled", 4, 0, 6000.0, 6000.0);
  const sim::SimOrder* s = w.AtConsole(1, stop);
  const sim::SimOrder* l = w.AtConsole(1, limit);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(l, nullptr);
  EXPECT_TRUE(s->IsWorking());
  EXPECT_TRUE(l->IsWorking());
  EXPECT_EQ(s->request.quantity, 4.0);
  EXPECT_EQ(s->request.action, "SELL");
  EXPECT_EQ(s->request.order_type, "STP");
  EXPECT_EQ(s->request.aux_price, 5990.0);
  EXPECT_EQ(s->request.oca_group, ExitPairGroupName(entry, 1));
  EXPECT_EQ(l->request.quantity, 4.0);
  EXPECT_EQ(l->request.limit_price, 6010.0);
  EXPECT_EQ(l->request.oca_group, ExitPairGroupName(entry, 1));
  for (const std::string& e : w.events.errors) ADD_FAILURE() << e;
}

}  // namespace
}  // namespace kestrun
