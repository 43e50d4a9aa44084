#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "broker/wire/ClientEncode.h"
#include "tests/wire/WireTestUtil.h"

namespace kestrun::wire {
namespace {

using testing::FrameFields;
using Fields = std::vector<std::string>;

Contract Es() {
  Contract c;
  c.symbol = "ES";
  c.security_type = "FUT";
  c.expiry = "202412";
  c.multiplier = "50";
  c.exchange = "GLOBEX";
  return c;
}

PlaceOrderRequest Order(std::string type) {
  PlaceOrderRequest o;
  o.order_id = 1001;
  o.contract = Es();
  o.action = "BUY";
  o.total_quantity = 2;
  o.order_type = std::move(type);
  return o;
}

struct OrderCase {
  const char* name;
  PlaceOrderRequest order;
  std::map<int, std::string> expected;  // field index -> text
};

std::vector<OrderCase> OrderCases() {
  std::vector<OrderCase> cases;
  cases.push_back({"MKT", Order("MKT"), {{18, "MKT"}, {19, ""}, {20, ""}, {69, ""}, {70, ""}}});
  {
    auto o = Order("LMT");
    o.limit_price = 4512.25;
    cases.push_back({"LMT", o, {{18, "LMT"}, {19, "4512.25"}, {20, ""}}});
  }
  {
    auto o = Order("STP");
    o.action = "SELL";
    o.aux_price = 4498.75;
    cases.push_back({"STP", o, {{16, "SELL"}, {19, ""}, {20, "4498.75"}}});
  }
  {
    auto o = Order("TRAIL");
    o.aux_price = 2.5;
    o.trail_stop_price = 4490.5;
    cases.push_back({"TRAIL amount", o, {{19, ""}, {20, "2.5"}, {69, "4490.5"}, {70, ""}}});
  }
  {
    auto o = Order("TRAIL");
    o.trailing_percent = 1.5;
    cases.push_back({"TRAIL percent", o, {{20, ""}, {69, ""}, {70, "1.5"}}});
  }
  {
    auto o = Order("LIT");
    o.limit_price = 4520.0;
    o.aux_price = 4519.75;
    cases.push_back({"LIT", o, {{19, "4520"}, {20, "4519.75"}}});
  }
  {
    auto o = Order("MIT");
    o.aux_price = 4505.0;
    cases.push_back({"MIT", o, {{19, ""}, {20, "4505"}}});
  }
  {
    auto o = Order("LMT");
    o.limit_price = 4530.0;
    o.transmit = false;
    o.parent_id = 1000;
    cases.push_back({"transmit off, attached", o, {{27, "0"}, {28, "1000"}}});
  }
  {
    auto o = Order("STP");
    o.aux_price = 4490.0;
    o.oca_group = "OCA_1001_1";
    o.oca_type = 3;
    cases.push_back({"OCA group", o, {{22, "OCA_1001_1"}, {47, "3"}}});
  }
  {
    auto o = Order("LMT");
    o.limit_price = 4512.0;
    o.account = "DU1111111";
    o.time_in_force = "GTC";
    o.order_ref = "entry";
    o.open_close = "O";
    o.origin = 1;
    o.block_order = true;
    o.sweep_to_fill = true;
    o.display_size = 5;
    o.trigger_method = 2;
    o.outside_rth = true;
    o.hidden = true;
    cases.push_back({"extended attributes",
                     o,
                     {{21, "GTC"},
                      {23, "DU1111111"},
                      {24, "O"},
                      {25, "1"},
                      {26, "entry"},
                      {29, "1"},
                      {30, "1"},
                      {31, "5"},
                      {32, "2"},
                      {33, "1"},
                      {34, "1"}}});
  }
  {
    // Prices computed from distances: at most 10 significant digits, so the
    // binary noise of a sum never reaches the console.
    auto o = Order("TRAIL");
    o.action = "SELL";
    o.limit_price = 150.01 + 0.2;  // 150.20999999999998
    o.aux_price = 0.1 + 0.2;       // 0.30000000000000004
    o.trail_stop_price = 0.00001;
    cases.push_back({"price text", o, {{19, "150.21"}, {20, "0.3"}, {69, "0.00001"}}});
  }
  return cases;
}

TEST(PlaceOrderEncoder, WritesTheFullLayoutForEachOrderType) {
  // What every placeOrder carries whatever its type: the contract, the
  // broker's defaults and its unset markers.
  const std::map<int, std::string> common = {{0, "3"},
                                             {1, "1001"},
                                             {2, "0"},
                                             {3, "ES"},
                                             {4, "FUT"},
                                             {5, "202412"},
                                             {6, "0"},
                                             {7, ""},
                                             {8, "50"},
                                             {9, "GLOBEX"},
                                             {10, ""},
                                             {11, ""},
                                             {12, ""},
                                             {13, ""},
                                             {14, ""},
                                             {15, ""},
                                             {17, "2"},
                                             {35, ""},
                                             {36, "0"},
                                             {44, "0"},
                                             {46, "-1"},
                                             {51, ""},
                                             {53, "0"},
                                             {54, "0"},
                                             {55, ""},
                                             {56, "0"},
                                             {62, "0"},
                                             {65, ""},
                                             {78, "0"},
                                             {82, "0"},
                                             {83, ""},
                                             {85, "0"},
                                             {90, "0"},
                                             {92, "1.7976931348623157E308"},
                                             {96, "1.7976931348623157E308"},
                                             {97, ""},
                                             {109, ""},
                                             {112, "0"},
                                             {113, ""},
                                             {114, ""}};
  // Every other field at the broker's default unless a case sets it, so that
  // no two fields can trade places unnoticed.
  const std::string unset = "1.7976931348623157E308";
  std::map<int, std::string> defaults = common;
  for (int i : {21, 22, 23, 24, 26, 37, 38, 39,  40,  41,  42,  43,  45,  48,  49, 52,
                57, 58, 59, 60, 61, 63, 64, 66,  68,  71,  72,  73,  74,  75,  76, 77,
                79, 80, 84, 86, 91, 98, 99, 100, 101, 102, 103, 104, 105, 110, 111}) {
    defaults[i] = "";
  }
  for (int i : {25, 28, 29, 30, 31, 32, 33, 34, 47, 50, 67, 81, 87, 88, 89, 106, 107, 108}) {
    defaults[i] = "0";
  }
  for (int i : {93, 94, 95}) defaults[i] = unset;
  for (const OrderCase& c : OrderCases()) {
    const Fields f = FrameFields(Encode(c.order));
    ASSERT_EQ(f.size(), 115u) << c.name;
    for (const auto& [index, text] : defaults) {
      if (c.expected.count(index)) continue;
      EXPECT_EQ(f[static_cast<std::size_t>(index)], text) << c.name << " field " << index;
    }
    for (const auto& [index, text] : c.expected) {
      EXPECT_EQ(f[static_cast<std::size_t>(index)], text) << c.name << " field " << index;
    }
    if (!c.expected.count(27)) {
      EXPECT_EQ(f[27], "1") << c.name;  // transmit by default
    }
  }
}

TEST(PlaceOrderEncoder, StockContractCarriesItsListingExchange) {
  auto o = Order("MKT");
  o.contract = Contract{};
  o.contract.symbol = "AAPL";
  o.contract.security_type = "STK";
  o.contract.exchange = "SMART";
  o.contract.primary_exchange = "NASDAQ";
  o.contract.currency = "USD";
  o.total_quantity = 100;
  const Fields f = FrameFields(Encode(o));
  EXPECT_EQ(f[9], "SMART");
  EXPECT_EQ(f[10], "NASDAQ");
  EXPECT_EQ(f[11], "USD");
  EXPECT_EQ(f[17], "100");
}

TEST(RequestEncoders, WriteTheLayoutsTheConsoleExpects) {
  const Fields c13 = {"0", "ES", "FUT", "202412", "0", "", "50", "GLOBEX", "", "", "", ""};
  auto with = [](Fields head, const Fields& middle, const Fields& tail) {
    head.insert(head.end(), middle.begin(), middle.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  ExecutionsRequest executions;
  executions.request_id = 7;
  executions.filter.client_id = 3;
  executions.filter.symbol = "ES";
  ContractDetailsRequest details;
  details.request_id = 5;
  details.contract = Es();
  MarketDataRequest market_data;
  market_data.ticker_id = 1;
  market_data.contract = Es();
  MarketDepthRequest depth;
  depth.ticker_id = 2;
  depth.contract = Es();
  depth.rows = 10;
  ReplaceAdvisorDataRequest replace{1, "<ListOfGroups/>", 9};

  const std::vector<std::pair<std::string, Fields>> cases = {
      {Encode(StartApiRequest{7, ""}), {"71", "2", "7", ""}},
      {Encode(CancelOrderRequest{1001, ""}), {"4", "1", "1001", ""}},
      {Encode(market_data), with({"1", "11", "1"}, c13, {"0", "", "0", "0", ""})},
      {Encode(CancelMarketDataRequest{1}), {"2", "2", "1"}},
      {Encode(details), with({"9", "8", "5"}, c13, {"0", "", "", ""})},
      {Encode(depth), with({"10", "5", "2"}, c13, {"10", "0", ""})},
      {Encode(CancelMarketDepthRequest{2, false}), {"11", "1", "2", "0"}},
      {Encode(OpenOrdersRequest{}), {"5", "1"}},
      {Encode(AllOpenOrdersRequest{}), {"16", "1"}},
      {Encode(executions), {"7", "3", "7", "3", "", "", "ES", "", "", ""}},
      {Encode(AccountUpdatesRequest{true, ""}), {"6", "2", "1", ""}},
      {Encode(ManagedAccountsRequest{}), {"17", "1"}},
      {Encode(NewsBulletinsRequest{false}), {"12", "1", "0"}},
      {Encode(CancelNewsBulletinsRequest{}), {"13", "1"}},
      {Encode(ServerLogLevelRequest{5}), {"14", "1", "5"}},
      {Encode(AdvisorDataRequest{3}), {"18", "1", "3"}},
      {Encode(replace), {"19", "1", "1", "<ListOfGroups/>", "9"}},
      {Encode(IdsRequest{1}), {"8", "1", "1"}},
      {Encode(CurrentTimeRequest{}), {"49", "1"}},
      {Encode(PositionsRequest{}), {"61", "1"}},
  };
  for (const auto& [frame, fields] : cases) {
    EXPECT_EQ(FrameFields(frame), fields) << fields.front();
  }
}

TEST(RequestEncoders, AppendAddsWholeFramesToOneBuffer) {
  std::string out;
  Append(out, OpenOrdersRequest{});
  Append(out, CancelMarketDataRequest{4});
  EXPECT_EQ(out, Encode(OpenOrdersRequest{}) + Encode(CancelMarketDataRequest{4}));
}

}  // namespace
}  // namespace kestrun::wire
