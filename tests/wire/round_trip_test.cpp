/*
 * Sends messages through one side's encoder and the other side's decoder and checks that what
 * comes out equals what went in. Client requests are either cut into small chunks and passed
 * through a FrameSplitter to a visitor, or decoded directly by type. Server messages go through a
 * fixture that keeps each encoded frame alive while the decoded message is inspected. Other tests
 * feed hand-built field lists to the server decoder, to fix how unset, missing and unsupported
 * fields are read. Two tests also pin the number of fields a frame carries.
 */
#include <deque>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "broker/wire/ClientDecode.h"
#include "broker/wire/ClientEncode.h"
#include "broker/wire/Frame.h"
#include "broker/wire/ServerDecode.h"
#include "broker/wire/ServerEncode.h"
#include "tests/wire/WireTestUtil.h"

namespace kestrun::wire {
namespace {

using testing::Body;
using testing::BodyOf;

// Shared base contract for the request tests. It leaves strike and primary_exchange alone, so a
// test that wants them on the wire sets them on its own copy.
Contract Es() {
  Contract c;
  c.symbol = "ES";
  c.security_type = "FUT";
  c.expiry = "202412";
  c.multiplier = "50";
  c.exchange = "GLOBEX";
  c.currency = "USD";
  return c;
}

// An order with nearly every attribute filled in, so that a field the encoder or decoder drops or
// shifts shows up in a whole-struct comparison. transmit is false here; tests that need the other
// value change their copy.
PlaceOrderRequest Trail() {
  PlaceOrderRequest o;
  o.order_id = 1002;
  o.contract = Es();
  o.action = "SELL";
  o.total_quantity = 2;
  o.order_type = "TRAIL";
  o.aux_price = 2.5;
  o.trail_stop_price = 4490.25;
  o.time_in_force = "GTC";
  o.oca_group = "OCA_1001_1";
  o.oca_type = 1;
  o.account = "DU1111111";
  o.open_close = "C";
  o.origin = 1;
  o.order_ref = "exit";
  o.transmit = false;
  o.parent_id = 1001;
  o.block_order = true;
  o.sweep_to_fill = true;
  o.display_size = 1;
  o.trigger_method = 7;
  o.outside_rth = true;
  o.hidden = true;
  return o;
}

// Encodes with the client, decodes with the server, through a splitter fed
// in small chunks; the visitor gets back exactly what was sent.
#define KESTRUN_CATCH(Type, Method)                           \
  struct Catch##Type : ClientMessageVisitor {                 \
    std::vector<Type> got;                                    \
    void Method(const Type& r) override { got.push_back(r); } \
  }

// Defines CatchPlaceOrderRequest, which copies each decoded order into `got`. The copy lets the
// order be compared after the decode call has returned.
KESTRUN_CATCH(PlaceOrderRequest, OnPlaceOrder);

// Callers name both template arguments, because Catcher appears only in the body and cannot be
// deduced. A frame of 10 bytes is appended as pieces starting at 0, 3, 6 and 9, the last one byte
// long, since substr clips the count at the end.
template <typename Request, typename Catcher>
void ExpectClientRoundTrip(const Request& request) {
  const std::string frame = Encode(request);
  FrameSplitter s;
  Catcher c;
  for (std::size_t i = 0; i < frame.size(); i += 3) {
    s.Append(std::string_view(frame).substr(i, 3));
    // Drains the splitter after each piece. Any status other than Frame ends the inner loop,
    // including the ordinary case where more bytes are needed. If no frame ever came out, the size
    // check after the loops would fail.
    for (FrameView f = s.Next(); f.status == FrameStatus::Frame; f = s.Next()) {
      const DecodeResult r = DecodeClientMessage(f.body, c);
      ASSERT_TRUE(r.ok()) << r.Describe();
    }
  }
  // Must be an ASSERT: front() on an empty vector is undefined, and this leaves the function
  // first. It also catches a message delivered twice.
  ASSERT_EQ(c.got.size(), 1u);
  EXPECT_TRUE(c.got.front() == request);
}

TEST(ClientToServer, EveryOrderAttributeSurvives) {
  ExpectClientRoundTrip<PlaceOrderRequest, CatchPlaceOrderRequest>(Trail());
  // The second order uses limit_price and aux_price together and sets trail_stop_price to unset,
  // so the unset marker itself has to cross the wire. With transmit now true, both values of that
  // flag are covered by the two calls.
  PlaceOrderRequest lit = Trail();
  lit.order_type = "LIT";
  lit.limit_price = 4520.0;
  lit.aux_price = 4519.75;
  lit.trail_stop_price = kUnsetDouble;
  lit.transmit = true;
  ExpectClientRoundTrip<PlaceOrderRequest, CatchPlaceOrderRequest>(lit);
}

// Unlike the order test, this one skips the splitter and the visitor: the request type picks the
// Decode overload at compile time, so only the field layout of each message is under test.
TEST(ClientToServer, EveryRequestSurvives) {
  // Decode each request with its own decoder and compare.
  auto check = [](const auto& request) {
    // decay_t strips the const reference from the deduced type, giving a default-built object to
    // decode into. A field the decoder forgets keeps its default and fails the comparison,
    // provided the request was given some other value.
    std::decay_t<decltype(request)> back;
    // The encoded frame is a temporary that is gone by the comparison below, so this works only
    // for requests that own their strings. The server messages need the fixture further down
    // instead.
    const DecodeResult r = Decode(BodyOf(Encode(request)), back);
    EXPECT_TRUE(r.ok()) << r.Describe();
    EXPECT_TRUE(back == request) << r.message;
  };
  MarketDataRequest md;
  md.ticker_id = 1;
  md.contract = Es();
  md.contract.primary_exchange = "CME";
  md.generic_tick_list = "233,236";
  md.snapshot = true;
  ContractDetailsRequest cd;
  cd.request_id = 5;
  cd.contract = Es();
  cd.contract.strike = 4500.5;
  cd.include_expired = true;
  MarketDepthRequest depth;
  depth.ticker_id = 2;
  depth.contract = Es();
  depth.rows = 8;
  depth.smart_depth = true;
  ExecutionsRequest ex;
  ex.request_id = 3;
  // Filled by position, starting with client_id. Reordering the members of the filter means
  // reordering these values too.
  ex.filter = {7, "DU1111111", "20240115 09:30:00 EST", "ES", "FUT", "GLOBEX", "BUY"};
  check(StartApiRequest{7, ""});
  check(CancelOrderRequest{1001, ""});
  check(md);
  check(CancelMarketDataRequest{1});
  check(cd);
  check(depth);
  check(CancelMarketDepthRequest{2, true});
  check(OpenOrdersRequest{});
  check(AllOpenOrdersRequest{});
  check(ex);
  check(AccountUpdatesRequest{true, "DU2222222"});
  check(ManagedAccountsRequest{});
  check(NewsBulletinsRequest{true});
  check(CancelNewsBulletinsRequest{});
  check(ServerLogLevelRequest{4});
  check(AdvisorDataRequest{2});
  // The XML holds quotes and a newline, which must come back unchanged as part of one field.
  check(ReplaceAdvisorDataRequest{1, "<?xml version=\"1.0\"?>\n<ListOfGroups/>", 9});
  check(IdsRequest{1});
  check(CurrentTimeRequest{});
  check(PositionsRequest{});
  check(CancelPositionsRequest{});
}

// The body a client that leaves every unset value empty would send (ints and
// bools included), or that writes the broker's max values instead.
std::string PlaceOrderWithUnsetAs(const std::string& int_unset, const std::string& double_unset) {
  // Starts from 115 empty fields and fills in a plain market order for one ES future. The indexes
  // are positions in the body, counted from the message id at 0.
  std::vector<std::string> f(115);
  f[0] = "3";
  f[1] = "1001";
  f[3] = "ES";
  f[4] = "FUT";
  f[5] = "202412";
  f[9] = "GLOBEX";
  f[16] = "BUY";
  f[17] = "1";
  f[18] = "MKT";
  f[27] = "1";
  // Positions that take the double spelling. This list and the int list below share no index with
  // each other or with the fields set above, so neither loop overwrites another value.
  for (int i :
       {19, 20, 51, 52, 55, 57, 58, 59, 60, 61, 63, 66, 69, 70, 73, 92, 93, 94, 95, 96, 101}) {
    f[static_cast<std::size_t>(i)] = double_unset;
  }
  for (int i : {25, 28, 31, 32, 47, 64, 68, 71, 72, 97, 109, 110, 111}) {
    f[static_cast<std::size_t>(i)] = int_unset;
  }
  return Body(f);
}

// The three spellings are empty fields, the largest int with a rounded largest double, and the
// largest int with the exact one. The rounded 1.797693135e+308 lies above the largest double,
// 1.7976931348623157e308, so an ordinary parse overflows; the decoder has to read it as unset and
// not as a fault.
TEST(ServerDecoder, ReadsUnsetValuesInEveryClientsSpelling) {
  for (const auto& [ints, doubles] :
       std::vector<std::pair<std::string, std::string>>{{"", ""},
                                                        {"2147483647", "1.797693135e+308"},
                                                        {"2147483647", "1.7976931348623157E308"}}) {
    PlaceOrderRequest o;
    const DecodeResult r = Decode(PlaceOrderWithUnsetAs(ints, doubles), o);
    ASSERT_TRUE(r.ok()) << r.Describe() << " ints '" << ints << "' doubles '" << doubles << "'";
    EXPECT_EQ(o.order_type, "MKT");
    EXPECT_EQ(o.total_quantity, 1.0);
    // Prices keep an unset state that callers can test for, while the ints below come back as
    // plain 0 in all three spellings, also when 2147483647 was sent.
    EXPECT_TRUE(IsUnset(o.limit_price));
    EXPECT_TRUE(IsUnset(o.aux_price));
    EXPECT_TRUE(IsUnset(o.trail_stop_price));
    EXPECT_EQ(o.parent_id, 0);
    EXPECT_EQ(o.oca_type, 0);
    EXPECT_EQ(o.display_size, 0);
    EXPECT_EQ(o.origin, 0);
    EXPECT_TRUE(o.transmit);
    EXPECT_FALSE(o.hidden);
  }
  // Empty ints and bools elsewhere read as 0 / false.
  ExecutionsRequest ex;
  // Three leading numbers, then seven empty fields, as many as the filter has members.
  ASSERT_TRUE(Decode(Body({"7", "3", "1", "", "", "", "", "", "", ""}), ex).ok());
  EXPECT_EQ(ex.filter.client_id, 0);
  ContractDetailsRequest cd;
  ASSERT_TRUE(Decode(Body({"9", "8", "1", "", "ES", "FUT", "", "", "", "", "GLOBEX", "", "", "", "",
                           "", "", "", ""}),
                     cd)
                  .ok());
  EXPECT_FALSE(cd.include_expired);
  // An empty strike reads as 0, unlike the order prices above, which stay unset.
  EXPECT_EQ(cd.contract.strike, 0.0);
}

TEST(ServerDecoder, RefusesGroupsItCannotReadAndShortOrders) {
  // With empty spellings the body ends in a run of empty fields, so the two characters cut off
  // below are field ends and not text. The decoder then runs out of fields and has to report
  // Missing.
  std::string body = PlaceOrderWithUnsetAs("", "");
  PlaceOrderRequest o;
  EXPECT_EQ(Decode(body.substr(0, body.size() - 2), o).fault, FieldFault::Missing);
  std::vector<std::string> f = testing::SplitFields(body);
  f[90] = "1";  // one order condition
  // The order is reused after the failed decode above, which is fine because only the result is
  // looked at from here on.
  const DecodeResult r = Decode(Body(f), o);
  EXPECT_TRUE(r.malformed());
  EXPECT_EQ(r.fault, FieldFault::Unsupported);
  EXPECT_EQ(r.message, "placeOrder");
  // A visitor that overrides nothing. Message 62 has to yield Skipped, a status of its own, so
  // that a caller can tell a message passed over from a broken one.
  struct None : ClientMessageVisitor {};
  None none;
  EXPECT_EQ(DecodeClientMessage(Body({"62", "1"}), none).status, DecodeStatus::Skipped);
}

// Server encoders to client decoder. The frame is kept: decoded views point
// into it.
class ServerToClient : public ::testing::Test {
 protected:
  // Only the result type is named at the call; the type of `sent` is deduced. The frame is stored
  // before it is decoded, so that the views in the returned message stay valid until the test
  // ends.
  template <typename Message>
  Message ServerRoundTrip(const auto& sent) {
    frames_.push_back(Encode(sent));
    Message back{};
    const DecodeResult r = Decode(BodyOf(frames_.back()), back);
    // EXPECT and not ASSERT, because gtest's fatal checks can only be used in functions returning
    // void.
    EXPECT_TRUE(r.ok()) << r.Describe();
    return back;
  }

 private:
  // A deque, because push_back leaves its existing elements where they are. A vector could move
  // them when it grows, and a short string keeps its characters inside the object, so views into
  // earlier frames would dangle.
  std::deque<std::string> frames_;
};

TEST_F(ServerToClient, MarketDataAndSmallMessagesSurvive) {
  const auto tp = ServerRoundTrip<TickPriceMessage>(TickPriceMessage{1, 2, 4512.75, 7, 3});
  EXPECT_EQ(tp.price, 4512.75);
  EXPECT_EQ(tp.size, 7.0);
  EXPECT_EQ(tp.attr_mask, 3);
  // An unset size has to arrive as unset and not as 0 or a huge number.
  EXPECT_TRUE(IsUnset(ServerRoundTrip<TickSizeMessage>(TickSizeMessage{1, 0, kUnsetDouble}).size));
  MarketDepthMessage l2{1, 3, "ARCA", 2, 0, 150.25, 300, true, true};
  const auto d = ServerRoundTrip<MarketDepthMessage>(l2);
  EXPECT_EQ(d.market_maker, "ARCA");
  EXPECT_EQ(d.operation, 2);
  EXPECT_TRUE(d.level2 && d.smart_depth);
  EXPECT_EQ(ServerRoundTrip<NextValidIdMessage>(NextValidIdMessage{1001}).order_id, 1001);
  const auto hello =
      ServerRoundTrip<ServerHelloMessage>(ServerHelloMessage{176, "20240115 09:30:12 EST"});
  EXPECT_EQ(hello.server_version, 176);
  const auto news =
      ServerRoundTrip<NewsBulletinMessage>(NewsBulletinMessage{9, 2, "Exchange closed", "CME"});
  EXPECT_EQ(news.type, 2);
  EXPECT_EQ(news.message, "Exchange closed");
  const auto fa = ServerRoundTrip<AdvisorDataMessage>(AdvisorDataMessage{1, "<a>\n<b/>\n</a>"});
  EXPECT_EQ(fa.xml, "<a>\n<b/>\n</a>");
  EXPECT_EQ(ServerRoundTrip<ReplaceAdvisorDataEndMessage>(ReplaceAdvisorDataEndMessage{9, "ok"})
                .request_id,
            9);
  const auto pos = ServerRoundTrip<PositionMessage>(PositionMessage{
      "DU1", 5, "ES", "FUT", "202412", 0, "", "50", "GLOBEX", "USD", "ESZ4", "ES", -3, 4500.5});
  EXPECT_EQ(pos.position, -3.0);
  EXPECT_EQ(pos.average_cost, 4500.5);
  EXPECT_EQ(ServerRoundTrip<CurrentTimeMessage>(CurrentTimeMessage{1705329012}).time_s, 1705329012);
}

TEST_F(ServerToClient, ErrorTextsAreEscapedAndComeBackWhole) {
  // The literal is split after \xA9 because a hex escape takes every hex digit that follows, and
  // the "a" of "avis" is one.
  ErrorMessage e{1001, 201,
                 "Order rejected - reason:Pr\xC3\xA9"
                 "avis \xF0\x9F\x98\x80",
                 "{\"a\":1}"};
  const std::string frame = Encode(e);
  // Non-ASCII characters travel as UTF-16 escapes. C3 A9 is U+00E9 and gives one escape. F0 9F 98
  // 80 is U+1F600, which needs a surrogate pair: 0x1F600 - 0x10000 = 0xF600, whose upper bits 0x3D
  // give d83d and whose lower ten bits 0x200 give de00.
  EXPECT_NE(frame.find("Pr\\u00e9avis \\ud83d\\ude00"), std::string::npos);
  EXPECT_TRUE(ServerRoundTrip<ErrorMessage>(e) == e);
}

// A literal backslash in a text must not read as the start of an escape:
// every text survives encoding and decoding, and encoding again.
TEST_F(ServerToClient, ErrorTextsWithBackslashesComeBackWhole) {
  const char* const texts[] = {
      "\\u\\u0044009",    // the fuzzer's find
      "\\u0044",          // reads like an escape of 'D'
      "C:\\JTS\\u1\\",    // a path
      "\\\\u00e9",        // two backslashes, then what looks like an escape
      "\\",               // a lone backslash at the end
      "\\ud83d\\ude00",   // an escaped surrogate pair, written out
      "caf\xC3\xA9 \\u",  // non-ASCII next to a backslash
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    // The same text goes into both fields, so each of them is checked for escaping.
    const ErrorMessage e{-1, 2104, text, text};
    const ErrorMessage back = ServerRoundTrip<ErrorMessage>(e);
    EXPECT_EQ(back.text, text);
    EXPECT_EQ(back.advanced_order_reject_json, text);
    // Equal frames show that a decoded message can be sent on without gaining or losing
    // backslashes.
    EXPECT_EQ(Encode(back), Encode(e));
  }
}

TEST_F(ServerToClient, OpenOrderCarriesTheOrderBack) {
  OpenOrderMessage sent;
  sent.order = Trail();
  sent.order.transmit = true;  // openOrder has no transmit flag
  sent.status = "PreSubmitted";
  sent.client_id = 7;
  sent.perm_id = 1234567890;
  const std::vector<std::string> fields = testing::FrameFields(Encode(sent));
  // Pins the wire layout. A field added or dropped in both encoder and decoder would still survive
  // the round trip, but it would change this count.
  EXPECT_EQ(fields.size(), 128u);
  const auto back = ServerRoundTrip<OpenOrderMessage>(sent);
  EXPECT_TRUE(back == sent);
}

TEST_F(ServerToClient, EventsSurvive) {
  OrderStatusMessage st;
  st.order_id = 1001;
  st.status = "Submitted";
  st.filled = 1;
  st.remaining = 1;
  st.average_fill_price = 4512.25;
  st.perm_id = 99;
  st.parent_id = 1000;
  st.last_fill_price = 4512.25;
  st.client_id = 7;
  const auto st2 = ServerRoundTrip<OrderStatusMessage>(st);
  // tie builds tuples of references, so one check compares the listed members pairwise. A new
  // field must be added to both ties, at the same place, to be covered.
  EXPECT_EQ(std::tie(st2.order_id, st2.status, st2.filled, st2.remaining, st2.average_fill_price,
                     st2.perm_id, st2.parent_id, st2.last_fill_price, st2.client_id),
            std::tie(st.order_id, st.status, st.filled, st.remaining, st.average_fill_price,
                     st.perm_id, st.parent_id, st.last_fill_price, st.client_id));

  ExecutionMessage ex;
  ex.order_id = 1001;
  ex.request_id = -1;
  ex.symbol = "ES";
  ex.security_type = "FUT";
  ex.expiry = "202412";
  ex.exchange = "GLOBEX";
  ex.execution_id = "0001.01";
  ex.time = "20240115 09:31:02 EST";
  ex.account = "DU1111111";
  ex.side = "SLD";
  ex.shares = 2;
  ex.price = 4511.5;
  ex.perm_id = 99;
  ex.client_id = 7;
  ex.cumulative_quantity = 2;
  ex.average_price = 4511.5;
  const auto ex2 = ServerRoundTrip<ExecutionMessage>(ex);
  EXPECT_EQ(
      std::tie(ex2.order_id, ex2.request_id, ex2.symbol, ex2.exchange, ex2.execution_id, ex2.time,
               ex2.account, ex2.side, ex2.shares, ex2.price, ex2.cumulative_quantity),
      std::tie(ex.order_id, ex.request_id, ex.symbol, ex.exchange, ex.execution_id, ex.time,
               ex.account, ex.side, ex.shares, ex.price, ex.cumulative_quantity));

  PortfolioMessage pf;
  pf.symbol = "ES";
  pf.security_type = "FUT";
  pf.expiry = "202412";
  pf.multiplier = "50";
  pf.exchange = "GLOBEX";
  pf.currency = "USD";
  pf.local_symbol = "ESZ4";
  pf.position = -2;
  pf.market_price = 4510.5;
  // Position times price times multiplier: -2 * 4510.5 * 50 = -451050.
  pf.market_value = -451050;
  pf.average_cost = 225625.5;
  pf.unrealized_pnl = -50;
  pf.account_name = "DU2222222";
  const auto pf2 = ServerRoundTrip<PortfolioMessage>(pf);
  EXPECT_EQ(std::tie(pf2.symbol, pf2.exchange, pf2.local_symbol, pf2.position, pf2.market_price,
                     pf2.average_cost, pf2.unrealized_pnl, pf2.account_name),
            std::tie(pf.symbol, pf.exchange, pf.local_symbol, pf.position, pf.market_price,
                     pf.average_cost, pf.unrealized_pnl, pf.account_name));

  ContractDetailsMessage cd;
  cd.request_id = 5;
  cd.symbol = "ES";
  cd.security_type = "FUT";
  cd.expiry = "20241220";
  cd.exchange = "GLOBEX";
  cd.currency = "USD";
  cd.local_symbol = "ESZ4";
  cd.market_name = "ES";
  cd.trading_class = "ES";
  cd.contract_id = 495512563;
  cd.min_tick = 0.25;
  cd.multiplier = "50";
  cd.order_types = "LIT,LMT,MIT,MKT,STP,TRAIL";
  cd.valid_exchanges = "GLOBEX";
  const std::string frame = Encode(cd);
  // Fixes the field count of the frame, as the open order test does for its own message.
  EXPECT_EQ(testing::FrameFields(frame).size(), 40u);
  const auto cd2 = ServerRoundTrip<ContractDetailsMessage>(cd);
  EXPECT_EQ(std::tie(cd2.request_id, cd2.expiry, cd2.contract_id, cd2.min_tick, cd2.multiplier,
                     cd2.order_types, cd2.price_magnifier),
            std::tie(cd.request_id, cd.expiry, cd.contract_id, cd.min_tick, cd.multiplier,
                     cd.order_types, cd.price_magnifier));
}

TEST_F(ServerToClient, EndMarkersAndAccountMessagesDispatch) {
  // Notes one line per callback, in the order of arrival. Texts are copied into strings of their
  // own, since the message is only on loan during the call.
  struct Ends : ServerMessageVisitor {
    std::vector<std::string> seen;
    void OnOpenOrderEnd(const OpenOrderEndMessage&) override { seen.push_back("openOrderEnd"); }
    void OnExecutionsEnd(const ExecutionsEndMessage& m) override {
      seen.push_back("execDetailsEnd " + std::to_string(m.request_id));
    }
    void OnContractDetailsEnd(const ContractDetailsEndMessage& m) override {
      seen.push_back("contractDataEnd " + std::to_string(m.request_id));
    }
    void OnAccountValue(const AccountValueMessage& m) override {
      seen.push_back(std::string(m.key) + "=" + std::string(m.value));
    }
    void OnAccountTime(const AccountTimeMessage& m) override {
      seen.push_back(std::string(m.time));
    }
    void OnAccountDownloadEnd(const AccountDownloadEndMessage& m) override {
      seen.push_back("end " + std::string(m.account));
    }
    void OnManagedAccounts(const ManagedAccountsMessage& m) override {
      seen.push_back(std::string(m.accounts));
    }
    void OnPositionEnd(const PositionEndMessage&) override { seen.push_back("positionEnd"); }
    void OnCommissionReport(const CommissionReportMessage& m) override {
      seen.push_back("commission " + std::string(m.execution_id));
    }
  };
  // All frames are put back to back and handed to the splitter in one piece, the opposite of the
  // small chunks used for client orders. It has to find each boundary by itself.
  std::string stream;
  Append(stream, OpenOrderEndMessage{});
  Append(stream, ExecutionsEndMessage{3});
  Append(stream, ContractDetailsEndMessage{5});
  Append(stream, AccountValueMessage{"NetLiquidation", "100000.00", "USD", "DU1"});
  Append(stream, AccountTimeMessage{"09:31"});
  Append(stream, AccountDownloadEndMessage{"DU1"});
  Append(stream, ManagedAccountsMessage{"DU1,DU2"});
  Append(stream, PositionEndMessage{});
  Append(stream, CommissionReportMessage{"0001.01", 2.1, "USD", kUnsetDouble, kUnsetDouble, 0});
  FrameSplitter s;
  s.Append(stream);
  Ends ends;
  for (FrameView f = s.Next(); f.status == FrameStatus::Frame; f = s.Next()) {
    EXPECT_TRUE(DecodeServerMessage(f.body, ends).ok());
  }
  // Comparing the whole list checks three things at once: each message reached its own callback,
  // none was lost or repeated, and the order was kept.
  EXPECT_EQ(ends.seen,
            (std::vector<std::string>{"openOrderEnd", "execDetailsEnd 3", "contractDataEnd 5",
                                      "NetLiquidation=100000.00", "09:31", "end DU1", "DU1,DU2",
                                      "positionEnd", "commission 0001.01"}));
}

}  // namespace
}  // namespace kestrun::wire
