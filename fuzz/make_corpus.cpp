// Writes the seed inputs of the fuzz targets: well-formed messages of every
// kind from the codec's own encoders, a few whole conversations, and the
// classic faults (text for a number, a frame cut short, a bad length).
//
//   fuzz_make_corpus <folder>   writes <folder>/server/*.bin and <folder>/client/*.bin
//
// Each seed starts with the byte that seeds the chunk cuts (WireHarness.h).

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "broker/wire/ClientEncode.h"
#include "broker/wire/Fields.h"
#include "broker/wire/Frame.h"
#include "broker/wire/ServerEncode.h"

namespace {

using namespace kestrun;

struct Seed {
  std::string name;
  std::string stream;
};

wire::Contract Future() {
  wire::Contract c;
  c.symbol = "ES";
  c.security_type = "FUT";
  c.expiry = "202406";
  c.exchange = "CME";
  c.currency = "USD";
  c.multiplier = "50";
  return c;
}

wire::PlaceOrderRequest Order(std::string_view type) {
  wire::PlaceOrderRequest o;
  o.order_id = 12;
  o.contract = Future();
  o.action = "BUY";
  o.total_quantity = 2;
  o.order_type = type;
  if (type == "LMT" || type == "LIT") o.limit_price = 5012.25;
  if (type != "MKT" && type != "LMT") o.aux_price = 5010.5;
  o.oca_group = "oca7";
  o.oca_type = 1;
  o.account = "DU1000001";
  return o;
}

std::vector<Seed> ServerSeeds() {
  std::vector<Seed> seeds;
  auto add = [&seeds](std::string name, auto... messages) {
    std::string s;
    (wire::Append(s, messages), ...);
    seeds.push_back({std::move(name), std::move(s)});
  };
  add("tick_price", wire::TickPriceMessage{1, 1, 5012.25, 3, 1});
  add("tick_size", wire::TickSizeMessage{1, 0, 12});
  add("tick_string", wire::TickStringMessage{1, 45, "1718000000"});
  add("tick_generic", wire::TickGenericMessage{1, 49, 0});
  add("tick_req_params", wire::TickReqParamsMessage{1, 0.25, "9c0001", 3});
  add("market_data_type", wire::MarketDataTypeMessage{1, 1});
  add("snapshot_end", wire::TickSnapshotEndMessage{1});
  wire::OrderStatusMessage status;
  status.order_id = 12;
  status.status = "Filled";
  status.filled = 2;
  status.average_fill_price = 5012.25;
  status.perm_id = 1000001;
  status.last_fill_price = 5012.25;
  add("order_status", status);
  wire::ErrorMessage error;
  error.id = 12;
  error.code = 201;
  error.text = "Order rejected - reason: caf\xC3\xA9";
  add("err_msg", error);
  wire::OpenOrderMessage open;
  open.order = Order("TRAIL");
  open.status = "Submitted";
  open.perm_id = 1000002;
  add("open_order", open, wire::OpenOrderEndMessage{});
  add("next_valid_id", wire::NextValidIdMessage{100});
  add("managed_accounts", wire::ManagedAccountsMessage{"DU1000001,DU1000002"});
  wire::PortfolioMessage portfolio;
  portfolio.symbol = "ES";
  portfolio.security_type = "FUT";
  portfolio.expiry = "20240621";
  portfolio.position = -3;
  portfolio.market_price = 5012.25;
  portfolio.account_name = "DU1000001";
  add("portfolio", portfolio,
      wire::AccountValueMessage{"NetLiquidation", "1000000", "USD", "DU1000001"},
      wire::AccountTimeMessage{"09:31"}, wire::AccountDownloadEndMessage{"DU1000001"});
  wire::ContractDetailsMessage details;
  details.request_id = 3;
  details.symbol = "ES";
  details.security_type = "FUT";
  details.expiry = "20240621";
  details.exchange = "CME";
  details.min_tick = 0.25;
  details.multiplier = "50";
  details.order_types = "LMT,MKT,STP,TRAIL";
  details.valid_exchanges = "CME";
  add("contract_details", details, wire::ContractDetailsEndMessage{3});
  wire::ExecutionMessage execution;
  execution.order_id = 12;
  execution.request_id = -1;
  execution.symbol = "ES";
  execution.execution_id = "0000e0d5.1";
  execution.time = "20240102  09:31:00";
  execution.side = "BOT";
  execution.shares = 2;
  execution.price = 5012.25;
  add("execution", execution, wire::ExecutionsEndMessage{4},
      wire::CommissionReportMessage{"0000e0d5.1", 4.5, "USD", wire::kUnsetDouble,
                                    wire::kUnsetDouble, 0});
  wire::MarketDepthMessage depth;
  depth.ticker_id = 2;
  depth.price = 5012.5;
  depth.size = 7;
  wire::MarketDepthMessage depth_l2 = depth;
  depth_l2.level2 = true;
  depth_l2.market_maker = "CME";
  add("market_depth", depth, depth_l2);
  add("news", wire::NewsBulletinMessage{1, 1, "Exchange notice", "CME"});
  add("advisor", wire::AdvisorDataMessage{1, "<ListOfGroups/>"},
      wire::ReplaceAdvisorDataEndMessage{5, "done"});
  wire::PositionMessage position;
  position.account = "DU1000001";
  position.symbol = "ES";
  position.security_type = "FUT";
  position.position = 2;
  position.average_cost = 250612.5;
  add("position", position, wire::PositionEndMessage{}, wire::CurrentTimeMessage{1704205860});

  // Faults, each after one good frame.
  std::string good;
  wire::Append(good, wire::NextValidIdMessage{1});
  std::string text_for_number = good;
  wire::AppendFrame(text_for_number, std::string_view("1\0"
                                                      "6\0"
                                                      "1\0"
                                                      "1\0"
                                                      "abc\0"
                                                      "2\0"
                                                      "0\0",
                                                      20));
  seeds.push_back({"text_for_number", text_for_number});
  std::string cut = good;
  wire::AppendFrame(cut, std::string_view("3\0"
                                          "12\0"
                                          "Fil",
                                          9));
  seeds.push_back({"fields_cut_short", cut});
  seeds.push_back({"oversized_length", good + std::string("\x7F\xFF\xFF\xFF", 4) + "xx"});
  seeds.push_back({"zero_length", good + std::string(4, '\0')});
  std::string truncated;
  wire::Append(truncated, wire::TickPriceMessage{1, 2, 5012.5, 4, 0});
  truncated.resize(truncated.size() - 3);
  seeds.push_back({"truncated_frame", good + truncated});
  std::string unknown = good;
  wire::AppendFrame(unknown, std::string_view("999\0"
                                              "1\0",
                                              6));
  seeds.push_back({"unknown_id", unknown});
  return seeds;
}

std::vector<Seed> ClientSeeds() {
  std::vector<Seed> seeds;
  auto add = [&seeds](std::string name, auto... requests) {
    std::string s;
    (wire::Append(s, requests), ...);
    seeds.push_back({std::move(name), std::move(s)});
  };
  std::string version;
  wire::AppendFrame(version, "v100..176");
  wire::StartApiRequest start;
  start.client_id = 3;
  wire::Append(version, start);
  seeds.push_back({"version_start", version});
  for (std::string_view type : {"MKT", "LMT", "STP", "TRAIL", "LIT", "MIT"}) {
    wire::CancelOrderRequest cancel;
    cancel.order_id = 12;
    add("place_" + std::string(type), Order(type), cancel);
  }
  wire::MarketDataRequest market;
  market.ticker_id = 1;
  market.contract = Future();
  wire::CancelMarketDataRequest cancel_market;
  cancel_market.ticker_id = 1;
  add("market_data", market, cancel_market);
  wire::ContractDetailsRequest details;
  details.request_id = 2;
  details.contract = Future();
  add("contract_details", details);
  wire::MarketDepthRequest depth;
  depth.ticker_id = 4;
  depth.contract = Future();
  wire::CancelMarketDepthRequest cancel_depth;
  cancel_depth.ticker_id = 4;
  add("market_depth", depth, cancel_depth);
  wire::ExecutionsRequest executions;
  executions.request_id = 5;
  executions.filter.symbol = "ES";
  wire::AccountUpdatesRequest account;
  account.account = "DU1000001";
  add("reports", wire::OpenOrdersRequest{}, wire::AllOpenOrdersRequest{}, executions, account,
      wire::ManagedAccountsRequest{}, wire::PositionsRequest{}, wire::CancelPositionsRequest{});
  wire::NewsBulletinsRequest news;
  news.all_messages = true;
  wire::ServerLogLevelRequest level;
  level.level = 5;
  wire::AdvisorDataRequest advisor;
  advisor.data_type = 2;
  wire::ReplaceAdvisorDataRequest replace;
  replace.data_type = 1;
  replace.xml = "<ListOfGroups/>";
  replace.request_id = 6;
  add("misc", news, wire::CancelNewsBulletinsRequest{}, level, advisor, replace, wire::IdsRequest{},
      wire::CurrentTimeRequest{});

  std::string text_for_number;
  wire::AppendFrame(text_for_number, std::string_view("4\0"
                                                      "1\0"
                                                      "x\0",
                                                      6));
  seeds.push_back({"text_for_number", text_for_number});
  seeds.push_back({"oversized_length", std::string("\x01\x00\x00\x00", 4) + "xx"});
  std::string truncated = wire::Encode(Order("LMT"));
  truncated.resize(truncated.size() / 2);
  seeds.push_back({"truncated_frame", truncated});
  return seeds;
}

bool WriteSeeds(const std::filesystem::path& folder, const std::vector<Seed>& seeds) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return false;
  char cut_seed = 0;
  for (const Seed& seed : seeds) {
    std::ofstream out(folder / (seed.name + ".bin"), std::ios::binary | std::ios::trunc);
    out.put(cut_seed);
    // Spread over every value: the top bits pick the busy-window modes of RunCtwsStream.
    cut_seed = static_cast<char>(static_cast<unsigned char>(cut_seed) + 37u);
    out << seed.stream;
    if (!out) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_make_corpus <folder>\n");
    return 2;
  }
  const std::filesystem::path folder(argv[1]);
  if (!WriteSeeds(folder / "server", ServerSeeds()) ||
      !WriteSeeds(folder / "client", ClientSeeds())) {
    std::fprintf(stderr, "cannot write the seeds under %s\n", argv[1]);
    return 1;
  }
  return 0;
}
