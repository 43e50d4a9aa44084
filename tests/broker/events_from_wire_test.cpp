// The link's open-order event from a decoded openOrder: the quantity in whole
// units, unset prices as 0, the console's current trail stop kept.

#include <gtest/gtest.h>

#include "broker/EventsFromWire.h"
#include "broker/wire/Fields.h"

namespace kestrun {
namespace {

TEST(EventsFromWire, AnOpenOrderGivesItsUnitsAndPricesAsTheProgramReadsThem) {
  wire::OpenOrderMessage m;
  m.order.order_id = 1002;
  m.order.contract.symbol = "ES";
  m.order.action = "SELL";
  m.order.total_quantity = 2.0;
  m.order.order_type = "TRAIL";
  m.order.limit_price = wire::kUnsetDouble;
  m.order.aux_price = 2.5;
  m.order.trail_stop_price = 4491.25;
  m.order.time_in_force = "DAY";
  m.status = "PreSubmitted";
  m.perm_id = 1234567890;

  const OpenOrderEvent e = ToEvent(m);
  EXPECT_EQ(e.order_id, 1002);
  EXPECT_EQ(e.symbol, "ES");
  EXPECT_EQ(e.quantity, 2);
  EXPECT_EQ(e.limit_price, 0.0);
  EXPECT_EQ(e.aux_price, 2.5);
  EXPECT_EQ(e.trail_stop_price, 4491.25);
  EXPECT_EQ(e.time_in_force, "DAY");
  EXPECT_EQ(e.status, "PreSubmitted");
  EXPECT_EQ(e.perm_id, 1234567890);

  m.order.total_quantity = 2.6;
  m.order.trail_stop_price = wire::kUnsetDouble;
  EXPECT_EQ(ToEvent(m).quantity, 3);
  EXPECT_EQ(ToEvent(m).trail_stop_price, 0.0);
}

}  // namespace
}  // namespace kestrun
