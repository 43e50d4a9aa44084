#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "broker/wire/ClientDecode.h"
#include "tests/wire/WireTestUtil.h"

namespace kestrun::wire {
namespace {

using testing::Body;
using namespace std::string_view_literals;

// Records what the decoder delivered.
struct Recorder : ServerMessageVisitor {
  std::vector<std::string> calls;
  TickPriceMessage tick_price;
  TickSizeMessage tick_size;
  MarketDepthMessage depth;
  std::string depth_maker;
  ErrorMessage error;
  OpenOrderMessage open_order;
  OrderStatusMessage status;
  ContractDetailsMessage details;
  ExecutionMessage execution;
  PortfolioMessage portfolio;
  std::string accounts;

  void OnTickPrice(const TickPriceMessage& m) override {
    calls.push_back("tickPrice");
    tick_price = m;
  }
  void OnTickSize(const TickSizeMessage& m) override {
    calls.push_back("tickSize");
    tick_size = m;
  }
  void OnMarketDepth(const MarketDepthMessage& m) override {
    calls.push_back("depth");
    depth = m;
    depth_maker = m.market_maker;
  }
  void OnError(const ErrorMessage& m) override {
    calls.push_back("error");
    error = m;
  }
  void OnOpenOrder(const OpenOrderMessage& m) override {
    calls.push_back("openOrder");
    open_order = m;
  }
  void OnOrderStatus(const OrderStatusMessage& m) override {
    calls.push_back("orderStatus");
    status = m;
  }
  void OnContractDetails(const ContractDetailsMessage& m) override {
    calls.push_back("contractData");
    details = m;
  }
  void OnExecution(const ExecutionMessage& m) override {
    calls.push_back("execDetails");
    execution = m;
  }
  void OnPortfolio(const PortfolioMessage& m) override {
    calls.push_back("portfolio");
    portfolio = m;
  }
  void OnManagedAccounts(const ManagedAccountsMessage& m) override {
    calls.push_back("managedAccounts");
    accounts = m.accounts;
  }
};

// An openOrder as a console sends it for a trailing stop: 128 fields, unset
// doubles written as the broker's max value.
std::vector<std::string> RecordedOpenOrder() {
  const std::string max = "1.7976931348623157E308";
  const std::string imax = "2147483647";
  std::vector<std::string> f = {"5",      "1002",       "0",
                                "ES",     "FUT",        "202412",
                                "0",      "",           "50",
                                "GLOBEX", "USD",        "ESZ4",
                                "ES",     "SELL",       "2",
                                "TRAIL",  max,          "2.5",
                                "DAY",    "OCA_1001_1", "DU1111111",
                                "",       "0",          "exit",
                                "7",      "1234567890", "0",
                                "0",      "0",          "",
                                "",       "",           "",
                                "",       "",           "",
                                "",       "",           max,
                                "",       "0",          "",
                                "-1",     "0",          max,
                                max,      max,          max,
                                max,      "0",          "0",
                                "0",      "0",          imax,
                                "1",      "0",          "0",
                                max,      "1001",       "0",
                                max,      imax,         "",
                                max,      "0",          imax,
                                "4490.5", max,          max,
                                imax,     "",           "0",
                                "0",      "0",          imax,
                                imax,     max,          "",
                                "0",      "",           "",
                                "0",      "0",          "",
                                "0",      "0",          "PreSubmitted"};
  for (int i = 87; i <= 95; ++i) f.push_back("");
  const std::vector<std::string> tail = {
      "", "", "", "",  "",  "0", "0", "0", "",   max,  "4491.25", max,  max,  max, max, "0",
      "", "", "", max, "0", "0", "0", "",  imax, imax, "0",       imax, imax, max, max, max};
  f.insert(f.end(), tail.begin(), tail.end());
  return f;
}

TEST(ClientDecoder, DecodesRecordedMarketDataFrames) {
  Recorder r;
  EXPECT_TRUE(DecodeServerMessage("1\0"
                                  "6\0"
                                  "1\0"
                                  "1\0"
                                  "4512.25\0"
                                  "3\0"
                                  "1\0"sv,
                                  r)
                  .ok());
  EXPECT_TRUE(DecodeServerMessage("2\0"
                                  "6\0"
                                  "1\0"
                                  "8\0"
                                  "12345\0"sv,
                                  r)
                  .ok());
  EXPECT_TRUE(DecodeServerMessage("12\0"
                                  "1\0"
                                  "1\0"
                                  "0\0"
                                  "0\0"
                                  "1\0"
                                  "4511.75\0"
                                  "40\0"sv,
                                  r)
                  .ok());
  EXPECT_EQ(r.tick_price.ticker_id, 1);
  EXPECT_EQ(r.tick_price.tick_type, 1);
  EXPECT_EQ(r.tick_price.price, 4512.25);
  EXPECT_EQ(r.tick_price.size, 3.0);
  EXPECT_EQ(r.tick_price.attr_mask, 1);
  EXPECT_EQ(r.tick_size.tick_type, 8);
  EXPECT_EQ(r.tick_size.size, 12345.0);
  EXPECT_FALSE(r.depth.level2);
  EXPECT_EQ(r.depth.side, 1);
  EXPECT_EQ(r.depth.price, 4511.75);
  EXPECT_EQ(r.depth.size, 40.0);

  EXPECT_TRUE(DecodeServerMessage("13\0"
                                  "1\0"
                                  "1\0"
                                  "2\0"
                                  "NSDQ\0"
                                  "1\0"
                                  "0\0"
                                  "150.01\0"
                                  "300\0"
                                  "1\0"sv,
                                  r)
                  .ok());
  EXPECT_TRUE(r.depth.level2);
  EXPECT_EQ(r.depth_maker, "NSDQ");
  EXPECT_EQ(r.depth.position, 2);
  EXPECT_EQ(r.depth.operation, 1);
  EXPECT_TRUE(r.depth.smart_depth);
}

TEST(ClientDecoder, DecodesHandshakeReply) {
  ServerHelloMessage hello;
  ASSERT_TRUE(Decode("176\0"
                     "20240115 09:30:12 EST\0"sv,
                     hello)
                  .ok());
  EXPECT_EQ(hello.server_version, 176);
  EXPECT_EQ(hello.connection_time, "20240115 09:30:12 EST");
}

TEST(ClientDecoder, UnescapesErrorTextsAndKeepsTheJson) {
  Recorder r;
  const std::string body =
      Body({"4", "2", "1001", "201", "Order rejected - reason:Pr\\u00e9avis \\ud83d\\ude00 \\u",
            "{\"reason\":\"\\u00fc\"}"});
  ASSERT_TRUE(DecodeServerMessage(body, r).ok());
  EXPECT_EQ(r.error.id, 1001);
  EXPECT_EQ(r.error.code, 201);
  EXPECT_EQ(r.error.text,
            "Order rejected - reason:Pr\xC3\xA9"
            "avis \xF0\x9F\x98\x80 \\u");
  EXPECT_EQ(r.error.advanced_order_reject_json, "{\"reason\":\"\xC3\xBC\"}");
  // Farm notices have id -1 and are ordinary errMsg frames.
  ASSERT_TRUE(DecodeServerMessage(
                  Body({"4", "2", "-1", "2104", "Market data farm connection is OK:usfarm", ""}), r)
                  .ok());
  EXPECT_EQ(r.error.id, -1);
  EXPECT_EQ(r.error.code, 2104);
}

TEST(ClientDecoder, DecodesRecordedOpenOrderOfATrailingStop) {
  Recorder r;
  const auto fields = RecordedOpenOrder();
  ASSERT_EQ(fields.size(), 128u);
  ASSERT_TRUE(DecodeServerMessage(Body(fields), r).ok());
  const OpenOrderMessage& m = r.open_order;
  EXPECT_EQ(m.order.order_id, 1002);
  EXPECT_EQ(m.order.contract.symbol, "ES");
  EXPECT_EQ(m.order.contract.local_symbol, "ESZ4");
  EXPECT_EQ(m.order.action, "SELL");
  EXPECT_EQ(m.order.total_quantity, 2.0);
  EXPECT_EQ(m.order.order_type, "TRAIL");
  EXPECT_TRUE(IsUnset(m.order.limit_price));
  EXPECT_EQ(m.order.aux_price, 2.5);
  EXPECT_EQ(m.order.oca_group, "OCA_1001_1");
  EXPECT_EQ(m.order.oca_type, 1);
  EXPECT_EQ(m.order.parent_id, 1001);
  EXPECT_EQ(m.order.account, "DU1111111");
  EXPECT_EQ(m.order.order_ref, "exit");
  EXPECT_EQ(m.client_id, 7);
  EXPECT_EQ(m.perm_id, 1234567890);
  EXPECT_EQ(m.status, "PreSubmitted");
  // The later copy of the trail stop is the console's current one.
  EXPECT_EQ(m.order.trail_stop_price, 4491.25);
  EXPECT_EQ(m.order.time_in_force, "DAY");
}

TEST(ClientDecoder, OpenOrderWithConditionalGroupsStaysInStep) {
  auto f = RecordedOpenOrder();
  // Insert, back to front: an algo with one parameter, a hedge, two combo
  // legs, a delta-neutral order. Status must still be found.
  f[83] = "Adaptive";
  f.insert(f.begin() + 84, {"1", "adaptivePriority", "Normal"});
  f[77] = "D";
  f.insert(f.begin() + 78, "0.5");
  f[71] = "2";
  f.insert(f.begin() + 72, 16, "0");
  f[62] = "LMT";
  f.insert(f.begin() + 63, 8, "");
  Recorder r;
  const DecodeResult result = DecodeServerMessage(Body(f), r);
  ASSERT_TRUE(result.ok()) << result.Describe();
  EXPECT_EQ(r.open_order.status, "PreSubmitted");
  EXPECT_EQ(r.open_order.order.trail_stop_price, 4491.25);
}

TEST(ClientDecoder, DecodesRecordedOrderStatusContractAndExecution) {
  Recorder r;
  ASSERT_TRUE(DecodeServerMessage(Body({"3", "1001", "Filled", "2", "0", "4512.25", "1234567890",
                                        "0", "4512.25", "7", "", "0"}),
                                  r)
                  .ok());
  EXPECT_EQ(r.status.status, "Filled");
  EXPECT_EQ(r.status.filled, 2);
  EXPECT_EQ(r.status.remaining, 0);
  EXPECT_EQ(r.status.average_fill_price, 4512.25);

  ASSERT_TRUE(DecodeServerMessage(Body({"10",
                                        "5",
                                        "ES",
                                        "FUT",
                                        "20241220 08:30",
                                        "0",
                                        "",
                                        "GLOBEX",
                                        "USD",
                                        "ESZ4",
                                        "ES",
                                        "ES",
                                        "495512563",
                                        "0.25",
                                        "50",
                                        "ACTIVETIM,LIT,LMT,MIT,MKT,STP,TRAIL",
                                        "GLOBEX",
                                        "1",
                                        "0",
                                        "E-mini S&P 500",
                                        "",
                                        "202412",
                                        "",
                                        "",
                                        "",
                                        "US/Central",
                                        "20241219:1700-20241220:1600",
                                        "20241220:0830-20241220:1600",
                                        "",
                                        "",
                                        "1",
                                        "CUSIP",
                                        "123",
                                        "1",
                                        "",
                                        "",
                                        "26",
                                        "20241220",
                                        "",
                                        "1",
                                        "1",
                                        "1"}),
                                  r)
                  .ok());
  EXPECT_EQ(r.details.request_id, 5);
  EXPECT_EQ(r.details.expiry, "20241220");
  EXPECT_EQ(r.details.contract_id, 495512563);
  EXPECT_EQ(r.details.min_tick, 0.25);
  EXPECT_EQ(r.details.multiplier, "50");
  EXPECT_EQ(r.details.price_magnifier, 1);
  EXPECT_EQ(r.details.order_types, "ACTIVETIM,LIT,LMT,MIT,MKT,STP,TRAIL");

  ASSERT_TRUE(DecodeServerMessage(Body({"11",
                                        "-1",
                                        "1001",
                                        "495512563",
                                        "ES",
                                        "FUT",
                                        "202412",
                                        "0",
                                        "",
                                        "50",
                                        "GLOBEX",
                                        "USD",
                                        "ESZ4",
                                        "ES",
                                        "0000e0d5.6571c3a2.01.01",
                                        "20240115 09:31:02 EST",
                                        "DU1111111",
                                        "CME",
                                        "BOT",
                                        "2",
                                        "4512.25",
                                        "1234567890",
                                        "7",
                                        "0",
                                        "2",
                                        "4512.25",
                                        "entry",
                                        "",
                                        "",
                                        "",
                                        "1"}),
                                  r)
                  .ok());
  EXPECT_EQ(r.execution.request_id, -1);
  EXPECT_EQ(r.execution.order_id, 1001);
  EXPECT_EQ(r.execution.exchange, "CME");
  EXPECT_EQ(r.execution.side, "BOT");
  EXPECT_EQ(r.execution.shares, 2);
  EXPECT_EQ(r.execution.price, 4512.25);
  EXPECT_EQ(r.execution.time, "20240115 09:31:02 EST");
  EXPECT_EQ(r.execution.cumulative_quantity, 2);

  ASSERT_TRUE(DecodeServerMessage(Body({"7",
                                        "8",
                                        "495512563",
                                        "ES",
                                        "FUT",
                                        "202412",
                                        "0",
                                        "",
                                        "50",
                                        "GLOBEX",
                                        "USD",
                                        "ESZ4",
                                        "ES",
                                        "-2",
                                        "4510.5",
                                        "-451050",
                                        "225625.5",
                                        "-50",
                                        "1.7976931348623157E308",
                                        "DU2222222"}),
                                  r)
                  .ok());
  EXPECT_EQ(r.portfolio.position, -2);
  EXPECT_EQ(r.portfolio.exchange, "GLOBEX");
  EXPECT_EQ(r.portfolio.realized_pnl, 0.0);
  EXPECT_EQ(r.portfolio.account_name, "DU2222222");
  EXPECT_EQ(r.portfolio.con_id, 495512563);
  EXPECT_EQ(r.portfolio.trading_class, "ES");
}

// Quantities beyond an int are held at the largest one either side, the
// same on both, so that the program can negate any position it is told.
// A position an int cannot hold (or the unset marker) is no position: it is
// marked unreadable rather than taken for flat or for the largest size.
TEST(ClientDecode, PositionsBeyondAnIntAreNotReadable) {
  for (const auto& [text, want] :
       {std::pair{"-1000000000000", 0}, std::pair{"-2147483648", 0}, std::pair{"1e12", 0},
        std::pair{"1e40", 0}, std::pair{"2147483647", 0}, std::pair{"-2147483646", -2147483646},
        std::pair{"3", 3}}) {
    SCOPED_TRACE(text);
    Recorder r;
    ASSERT_TRUE(DecodeServerMessage(
                    Body({"7",   "8",    "1",  "ES", "FUT", "202412", "0", "",  "50", "CME",
                          "USD", "ESZ4", "ES", text, "1",   "1",      "1", "0", "0",  "DU1"}),
                    r)
                    .ok());
    EXPECT_EQ(r.portfolio.position, want);
    EXPECT_EQ(r.portfolio.position_readable, want != 0);
  }
}

struct MalformedCase {
  const char* name;
  std::string body;
  std::string_view message;
  FieldFault fault;
  int field;
};

TEST(ClientDecoder, MalformedFramesNameTheMessageAndReachNoHandler) {
  const MalformedCase cases[] = {
      {"text in ticker id", Body({"1", "6", "ES", "1", "4512.25", "3", "0"}), "tickPrice",
       FieldFault::NotANumber, 2},
      {"comma price", Body({"1", "6", "1", "1", "4512,25", "3", "0"}), "tickPrice",
       FieldFault::NotANumber, 4},
      {"cut short", Body({"2", "6", "1"}), "tickSize", FieldFault::Missing, 3},
      {"last NUL missing",
       std::string("9\0"
                   "1\0"
                   "10",
                   6),
       "nextValidId", FieldFault::Missing, 2},
      {"open order cut short", Body({"5", "1002", "0", "ES"}), "openOrder", FieldFault::Missing, 4},
      {"hostile leg count",
       [] {
         auto f = RecordedOpenOrder();
         f[71] = "2000000000";
         return Body(f);
       }(),
       "openOrder", FieldFault::OutOfRange, 71},
      {"text in message id", Body({"x1", "6"}), "", FieldFault::NotANumber, 0},
  };
  for (const MalformedCase& c : cases) {
    Recorder r;
    const DecodeResult result = DecodeServerMessage(c.body, r);
    EXPECT_TRUE(result.malformed()) << c.name;
    EXPECT_EQ(result.message, c.message) << c.name;
    EXPECT_EQ(result.fault, c.fault) << c.name;
    EXPECT_EQ(result.field_index, c.field) << c.name;
    EXPECT_TRUE(r.calls.empty()) << c.name;
  }
  Recorder r;
  EXPECT_EQ(DecodeServerMessage(Body({"1", "6", "ES", "1", "4512.25", "3", "0"}), r).Describe(),
            "malformed tickPrice message: field 2 is not a number");
}

// The market data the stream is made of is read by a quicker path when its
// fields are plain; in every spelling the answer is the one the message's
// own decoder gives: the same values bit for bit, the same fault.
TEST(ClientDecoder, MarketDataReadsAsItsOwnDecoderReadsIt) {
  const auto bits = [](double d) { return std::bit_cast<std::uint64_t>(d); };
  const std::vector<std::string> numbers = {"0",
                                            "7",
                                            "42",
                                            "-3",
                                            "-0",
                                            "000123",
                                            "6059.25",
                                            "-0.0",
                                            "0.1",
                                            "2.675",
                                            "",
                                            "+5",
                                            "1e3",
                                            "NaN",
                                            "12.",
                                            ".5",
                                            "x",
                                            "123456789",
                                            "1234567890",
                                            "2147483647",
                                            "9223372036854775807",
                                            "1.7976931348623157E308",
                                            "999999999999999",
                                            "9999999999999999",
                                            "0.000000000000001",
                                            "5999.5",
                                            "99",
                                            "10",
                                            "123",
                                            "1234567",
                                            "12345678",
                                            "1234.567",
                                            "1.2.3",
                                            "1..2",
                                            ".",
                                            ":",
                                            "/",
                                            "9:",
                                            "\xB0",
                                            "1\xC0",
                                            "5.\x8A\x31"};
  for (const std::string& n : numbers) {
    for (int at = 0; at < 7; ++at) {
      std::vector<std::string> price = {"1", "6", "1", "1", "6000.25", "5", "0"};
      std::vector<std::string> size = {"2", "6", "1", "0", "5"};
      std::vector<std::string> depth = {"12", "1", "1", "0", "0", "1", "5999.75", "12"};
      price[static_cast<std::size_t>(1 + at % 6)] = n;
      size[static_cast<std::size_t>(1 + at % 4)] = n;
      depth[static_cast<std::size_t>(1 + at)] = n;
      for (const std::vector<std::string>* fields : {&price, &size, &depth}) {
        std::string body = Body(*fields);
        // Whole, cut before the last NUL, with a field more, and with a
        // long field more (every field then has eight bytes ahead of it).
        for (const std::string& b : {body, body.substr(0, body.size() - 1), body + "9" + '\0',
                                     body + "123456789" + '\0'}) {
          SCOPED_TRACE(::testing::PrintToString(b));
          Recorder quick;
          const DecodeResult got = DecodeServerMessage(b, quick);
          DecodeResult want;
          if (fields == &price) {
            TickPriceMessage m;
            want = Decode(b, m);
            if (want.ok()) {
              ASSERT_EQ(quick.calls, std::vector<std::string>{"tickPrice"});
              EXPECT_EQ(quick.tick_price.ticker_id, m.ticker_id);
              EXPECT_EQ(quick.tick_price.tick_type, m.tick_type);
              EXPECT_EQ(bits(quick.tick_price.price), bits(m.price));
              EXPECT_EQ(bits(quick.tick_price.size), bits(m.size));
              EXPECT_EQ(quick.tick_price.attr_mask, m.attr_mask);
            }
          } else if (fields == &size) {
            TickSizeMessage m;
            want = Decode(b, m);
            if (want.ok()) {
              ASSERT_EQ(quick.calls, std::vector<std::string>{"tickSize"});
              EXPECT_EQ(quick.tick_size.ticker_id, m.ticker_id);
              EXPECT_EQ(quick.tick_size.tick_type, m.tick_type);
              EXPECT_EQ(bits(quick.tick_size.size), bits(m.size));
            }
          } else {
            MarketDepthMessage m;
            want = Decode(b, m);
            if (want.ok()) {
              ASSERT_EQ(quick.calls, std::vector<std::string>{"depth"});
              EXPECT_EQ(quick.depth.ticker_id, m.ticker_id);
              EXPECT_EQ(quick.depth.position, m.position);
              EXPECT_EQ(quick.depth.operation, m.operation);
              EXPECT_EQ(quick.depth.side, m.side);
              EXPECT_EQ(bits(quick.depth.price), bits(m.price));
              EXPECT_EQ(bits(quick.depth.size), bits(m.size));
              EXPECT_FALSE(quick.depth.level2);
            }
          }
          if (!want.ok()) {
            EXPECT_TRUE(quick.calls.empty());
          }
          EXPECT_EQ(got.status, want.status);
          EXPECT_EQ(got.message_id, want.message_id);
          EXPECT_EQ(got.message, want.message);
          EXPECT_EQ(got.fault, want.fault);
          EXPECT_EQ(got.field_index, want.field_index);
        }
      }
    }
  }
}

TEST(ClientDecoder, UnknownIdsAreSkipped) {
  Recorder r;
  const DecodeResult result = DecodeServerMessage(Body({"21", "6", "1", "10", "0.2"}), r);
  EXPECT_EQ(result.status, DecodeStatus::Skipped);
  EXPECT_EQ(result.message_id, 21);
  EXPECT_EQ(DecodeServerMessage(Body({"100", "1001", "555"}), r).status, DecodeStatus::Skipped);
  EXPECT_TRUE(r.calls.empty());
}

// Bodies cut anywhere and byte noise: each gets an answer the link can act
// on (read, skipped, or malformed with a reason), and nothing is delivered
// from a body that is not whole.
TEST(ClientDecoder, ArbitraryBytesNeverCrash) {
  struct Case {
    std::string body;
    bool whole;  // a complete message
  };
  const std::vector<Case> cases = {
      {Body(RecordedOpenOrder()), true},
      {Body({"4", "2", "1", "201", "\\ud83d", ""}), true},
      {Body({"10", "5", "ES", "FUT", "", "0", "", "", "", "", ""}), false},  // contract details cut
  };
  for (const Case& c : cases) {
    const std::string& b = c.body;
    SCOPED_TRACE(b.substr(0, 2));
    {
      Recorder whole;
      const DecodeResult result = DecodeServerMessage(b, whole);
      EXPECT_EQ(result.ok(), c.whole);
      EXPECT_EQ(whole.calls.size(), c.whole ? 1u : 0u);
    }
    for (std::size_t n = 0; n < b.size(); ++n) {
      Recorder r;
      const DecodeResult result = DecodeServerMessage(std::string_view(b).substr(0, n), r);
      if (result.ok()) {
        // A cut that still reads whole (trailing optional fields) delivers once.
        EXPECT_EQ(r.calls.size(), 1u) << n;
        continue;
      }
      EXPECT_TRUE(r.calls.empty()) << n;
      if (result.malformed()) {
        EXPECT_FALSE(result.Describe().empty()) << n;
      }
    }
  }
  std::string noise;
  for (int i = 0; i < 512; ++i) noise.push_back(static_cast<char>((i * 37) & 0xFF));
  Recorder r;
  const DecodeResult result = DecodeServerMessage(noise, r);
  EXPECT_FALSE(result.ok());
  EXPECT_TRUE(r.calls.empty());
}

}  // namespace
}  // namespace kestrun::wire
