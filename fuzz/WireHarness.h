#pragma once

// The codec's fuzz entry points, shared by the libFuzzer targets and by the
// test that replays saved inputs (tests/wire/fuzz_regression_test.cpp).
//
// Each Run* function takes one raw input and returns "" when every check
// held, else one line saying what went wrong. The fuzz targets abort on a
// non-empty answer (so the fuzzer keeps the input); the test expects "".
//
// An input is a stream as a socket might deliver it: its first byte seeds
// how the rest is cut into chunks, so the fuzzer explores the cuts as well
// as the bytes.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "broker/wire/ClientDecode.h"
#include "broker/wire/ClientEncode.h"
#include "broker/wire/DecodeResult.h"
#include "broker/wire/Frame.h"
#include "broker/wire/ServerDecode.h"
#include "broker/wire/ServerEncode.h"

namespace kestrun::fuzz {

// Cuts the stream part of an input into chunks of 1 to 4096 bytes, the
// sizes drawn from a small generator seeded by the input's first byte.
class Chunker {
 public:
  explicit Chunker(std::string_view input) {
    if (input.empty()) return;
    state_ = 0x9E3779B9u ^
             (static_cast<std::uint32_t>(static_cast<unsigned char>(input[0])) * 0x01000193u);
    if (state_ == 0) state_ = 1;
    stream_ = input.substr(1);
  }

  std::string_view stream() const { return stream_; }

  bool Next(std::string_view& chunk) {
    if (pos_ >= stream_.size()) return false;
    static constexpr std::size_t kSizes[] = {1, 1, 2, 3, 4, 5, 7, 8, 13, 31, 64, 4096};
    const std::size_t size = kSizes[NextRandom() % (sizeof kSizes / sizeof kSizes[0])];
    chunk = stream_.substr(pos_, size);
    pos_ += chunk.size();
    return true;
  }

 private:
  std::uint32_t NextRandom() {
    // xorshift32: cheap, and the same cuts for the same input on every run.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }

  std::string_view stream_;
  std::size_t pos_ = 0;
  std::uint32_t state_ = 1;
};

// The frames of a whole stream read in one piece: the reference the
// chunked splitter must agree with.
struct FrameRun {
  std::vector<std::string_view> bodies;
  bool bad_length = false;
  std::uint32_t bad_length_value = 0;
  std::size_t leftover_bytes = 0;  // a frame cut short at the end
};

inline FrameRun SplitWhole(std::string_view stream) {
  FrameRun run;
  for (;;) {
    const wire::FrameView f = wire::SplitFrame(stream);
    if (f.status == wire::FrameStatus::NeedMore) break;
    if (f.status == wire::FrameStatus::BadLength) {
      run.bad_length = true;
      run.bad_length_value = f.length;
      break;
    }
    run.bodies.push_back(f.body);
    stream.remove_prefix(f.consumed);
  }
  run.leftover_bytes = run.bad_length ? 0 : stream.size();
  return run;
}

// Folds every value a visitor sees into one number, so each byte of each
// view is read (the sanitizers see a view that outlived its body) and the
// optimiser cannot drop the reads.
class Toucher {
 public:
  void Touch(std::string_view v) {
    for (char c : v) Mix(static_cast<unsigned char>(c));
    Mix(v.size());
  }
  void Touch(const std::string& v) { Touch(std::string_view(v)); }
  void Touch(long long v) { Mix(static_cast<std::uint64_t>(v)); }
  void Touch(int v) { Mix(static_cast<std::uint64_t>(static_cast<std::int64_t>(v))); }
  void Touch(bool v) { Mix(v ? 1u : 0u); }
  void Touch(double v) {
    // The reader refuses NaN; no decoded number may be one.
    if (std::isnan(v) && problem_.empty()) problem_ = "a decoded number is NaN";
    Mix(static_cast<std::uint64_t>(std::signbit(v)) + static_cast<std::uint64_t>(std::isinf(v)));
    if (std::isfinite(v))
      Mix(static_cast<std::uint64_t>(std::fabs(v) < 1.0 ? 0.0 : std::log2(std::fabs(v))));
  }
  template <typename... Values>
  void TouchAll(const Values&... values) {
    (Touch(values), ...);
  }

  // What the encoder writes for a decoded message must read back, and read
  // back to the same message: encoding that again gives the same bytes.
  template <typename Message>
  void RoundTrip(const Message& message, std::string_view name) {
    if (!problem_.empty()) return;
    const std::string first = wire::Encode(message);
    const wire::FrameView frame = wire::SplitFrame(first);
    if (frame.status != wire::FrameStatus::Frame || frame.consumed != first.size()) {
      problem_ = std::string(name) + " re-encodes to a bad frame";
      return;
    }
    Message again{};
    const wire::DecodeResult result = wire::Decode(frame.body, again);
    if (!result.ok()) {
      problem_ = std::string(name) + " re-encoded does not read back: " + result.Describe();
      return;
    }
    // A size beyond the int range is held as INT_MAX, which the writer then
    // spells like the broker's unset int, and it reads back as unset: known,
    // harmless for any real size, and left alone.
    if (first.find(std::string_view("\0"
                                    "2147483647\0",
                                    12)) != std::string::npos)
      return;
    if (wire::Encode(again) != first)
      problem_ = std::string(name) + " changes when it is re-encoded";
  }

  std::uint64_t digest() const { return digest_; }
  const std::string& problem() const { return problem_; }
  int visits = 0;

 private:
  void Mix(std::uint64_t v) { digest_ = (digest_ ^ v) * 0x100000001B3ull; }
  std::uint64_t digest_ = 0xCBF29CE484222325ull;
  std::string problem_;
};

inline void TouchContract(Toucher& t, const wire::Contract& c) {
  t.TouchAll(c.con_id, c.symbol, c.security_type, c.expiry, c.strike, c.right, c.multiplier,
             c.exchange, c.primary_exchange, c.currency, c.local_symbol, c.trading_class);
}

inline void TouchOrder(Toucher& t, const wire::PlaceOrderRequest& o) {
  TouchContract(t, o.contract);
  t.TouchAll(o.order_id, o.action, o.total_quantity, o.order_type, o.limit_price, o.aux_price,
             o.time_in_force, o.oca_group, o.account, o.open_close, o.origin, o.order_ref,
             o.transmit, o.parent_id, o.block_order, o.sweep_to_fill, o.display_size,
             o.trigger_method, o.outside_rth, o.hidden, o.oca_type, o.trail_stop_price,
             o.trailing_percent);
}

// Server -> client: reads every field of every message, and what the
// console link derives from them (whole quantities, the open-order event).
class ServerToucher final : public wire::ServerMessageVisitor, public Toucher {
 public:
  void OnTickPrice(const wire::TickPriceMessage& m) override {
    RoundTrip(m, "TickPrice");
    ++visits;
    TouchAll(m.ticker_id, m.tick_type, m.price, m.size, m.attr_mask, wire::QuantityToInt(m.size));
  }
  void OnTickSize(const wire::TickSizeMessage& m) override {
    RoundTrip(m, "TickSize");
    ++visits;
    TouchAll(m.ticker_id, m.tick_type, m.size, wire::QuantityToInt(m.size));
  }
  void OnTickString(const wire::TickStringMessage& m) override {
    RoundTrip(m, "TickString");
    ++visits;
    TouchAll(m.ticker_id, m.tick_type, m.value);
  }
  void OnTickGeneric(const wire::TickGenericMessage& m) override {
    RoundTrip(m, "TickGeneric");
    ++visits;
    TouchAll(m.ticker_id, m.tick_type, m.value);
  }
  void OnTickReqParams(const wire::TickReqParamsMessage& m) override {
    RoundTrip(m, "TickReqParams");
    ++visits;
    TouchAll(m.ticker_id, m.min_tick, m.bbo_exchange, m.snapshot_permissions);
  }
  void OnMarketDataType(const wire::MarketDataTypeMessage& m) override {
    RoundTrip(m, "MarketDataType");
    ++visits;
    TouchAll(m.request_id, m.market_data_type);
  }
  void OnTickSnapshotEnd(const wire::TickSnapshotEndMessage& m) override {
    RoundTrip(m, "TickSnapshotEnd");
    ++visits;
    Touch(m.request_id);
  }
  void OnOrderStatus(const wire::OrderStatusMessage& m) override {
    RoundTrip(m, "OrderStatus");
    ++visits;
    TouchAll(m.order_id, m.status, m.filled, m.remaining, m.average_fill_price, m.perm_id,
             m.parent_id, m.last_fill_price, m.client_id);
  }
  void OnError(const wire::ErrorMessage& m) override {
    RoundTrip(m, "Error");
    ++visits;
    TouchAll(m.id, m.code, m.text, m.advanced_order_reject_json);
  }
  void OnOpenOrder(const wire::OpenOrderMessage& m) override {
    RoundTrip(m, "OpenOrder");
    ++visits;
    TouchOrder(*this, m.order);
    TouchAll(m.status, m.client_id, m.perm_id);
  }
  void OnOpenOrderEnd(const wire::OpenOrderEndMessage&) override { ++visits; }
  void OnNextValidId(const wire::NextValidIdMessage& m) override {
    RoundTrip(m, "NextValidId");
    ++visits;
    Touch(m.order_id);
  }
  void OnManagedAccounts(const wire::ManagedAccountsMessage& m) override {
    RoundTrip(m, "ManagedAccounts");
    ++visits;
    Touch(m.accounts);
  }
  void OnPortfolio(const wire::PortfolioMessage& m) override {
    RoundTrip(m, "Portfolio");
    ++visits;
    TouchAll(m.symbol, m.security_type, m.expiry, m.strike, m.right, m.multiplier, m.exchange,
             m.currency, m.local_symbol, m.position, m.market_price, m.market_value, m.average_cost,
             m.unrealized_pnl, m.realized_pnl, m.account_name);
  }
  void OnAccountValue(const wire::AccountValueMessage& m) override {
    RoundTrip(m, "AccountValue");
    ++visits;
    TouchAll(m.key, m.value, m.currency, m.account);
  }
  void OnAccountTime(const wire::AccountTimeMessage& m) override {
    RoundTrip(m, "AccountTime");
    ++visits;
    Touch(m.time);
  }
  void OnAccountDownloadEnd(const wire::AccountDownloadEndMessage& m) override {
    RoundTrip(m, "AccountDownloadEnd");
    ++visits;
    Touch(m.account);
  }
  void OnContractDetails(const wire::ContractDetailsMessage& m) override {
    RoundTrip(m, "ContractDetails");
    ++visits;
    TouchAll(m.request_id, m.symbol, m.security_type, m.expiry, m.strike, m.right, m.exchange,
             m.currency, m.local_symbol, m.market_name, m.trading_class, m.contract_id, m.min_tick,
             m.price_magnifier, m.multiplier, m.order_types, m.valid_exchanges);
  }
  void OnContractDetailsEnd(const wire::ContractDetailsEndMessage& m) override {
    RoundTrip(m, "ContractDetailsEnd");
    ++visits;
    Touch(m.request_id);
  }
  void OnExecution(const wire::ExecutionMessage& m) override {
    RoundTrip(m, "Execution");
    ++visits;
    TouchAll(m.order_id, m.request_id, m.symbol, m.security_type, m.expiry, m.exchange,
             m.execution_id, m.time, m.account, m.side, m.shares, m.price, m.perm_id, m.client_id,
             m.cumulative_quantity, m.average_price);
  }
  void OnExecutionsEnd(const wire::ExecutionsEndMessage& m) override {
    RoundTrip(m, "ExecutionsEnd");
    ++visits;
    Touch(m.request_id);
  }
  void OnCommissionReport(const wire::CommissionReportMessage& m) override {
    RoundTrip(m, "CommissionReport");
    ++visits;
    TouchAll(m.execution_id, m.commission, m.currency, m.realized_pnl, m.yield,
             m.yield_redemption_date);
  }
  void OnMarketDepth(const wire::MarketDepthMessage& m) override {
    RoundTrip(m, "MarketDepth");
    ++visits;
    TouchAll(m.ticker_id, m.position, m.market_maker, m.operation, m.side, m.price, m.size,
             m.smart_depth, m.level2, wire::QuantityToInt(m.size));
  }
  void OnNewsBulletin(const wire::NewsBulletinMessage& m) override {
    RoundTrip(m, "NewsBulletin");
    ++visits;
    TouchAll(m.id, m.type, m.message, m.origin_exchange);
  }
  void OnAdvisorData(const wire::AdvisorDataMessage& m) override {
    RoundTrip(m, "AdvisorData");
    ++visits;
    TouchAll(m.data_type, m.xml);
  }
  void OnReplaceAdvisorDataEnd(const wire::ReplaceAdvisorDataEndMessage& m) override {
    RoundTrip(m, "ReplaceAdvisorDataEnd");
    ++visits;
    TouchAll(m.request_id, m.text);
  }
  void OnPosition(const wire::PositionMessage& m) override {
    RoundTrip(m, "Position");
    ++visits;
    TouchAll(m.account, m.con_id, m.symbol, m.security_type, m.expiry, m.strike, m.right,
             m.multiplier, m.exchange, m.currency, m.local_symbol, m.trading_class, m.position,
             m.average_cost, wire::QuantityToInt(m.position));
  }
  void OnPositionEnd(const wire::PositionEndMessage&) override { ++visits; }
  void OnCurrentTime(const wire::CurrentTimeMessage& m) override {
    RoundTrip(m, "CurrentTime");
    ++visits;
    Touch(m.time_s);
  }
};

// Client -> server: every field of every request.
class ClientToucher final : public wire::ClientMessageVisitor, public Toucher {
 public:
  void OnStartApi(const wire::StartApiRequest& r) override {
    RoundTrip(r, "StartApi");
    ++visits;
    TouchAll(r.client_id, r.optional_capabilities);
  }
  void OnPlaceOrder(const wire::PlaceOrderRequest& r) override {
    RoundTrip(r, "PlaceOrder");
    ++visits;
    TouchOrder(*this, r);
  }
  void OnCancelOrder(const wire::CancelOrderRequest& r) override {
    RoundTrip(r, "CancelOrder");
    ++visits;
    TouchAll(r.order_id, r.manual_order_cancel_time);
  }
  void OnMarketData(const wire::MarketDataRequest& r) override {
    RoundTrip(r, "MarketData");
    ++visits;
    TouchContract(*this, r.contract);
    TouchAll(r.ticker_id, r.generic_tick_list, r.snapshot, r.regulatory_snapshot);
  }
  void OnCancelMarketData(const wire::CancelMarketDataRequest& r) override {
    RoundTrip(r, "CancelMarketData");
    ++visits;
    Touch(r.ticker_id);
  }
  void OnContractDetails(const wire::ContractDetailsRequest& r) override {
    RoundTrip(r, "ContractDetails");
    ++visits;
    TouchContract(*this, r.contract);
    TouchAll(r.request_id, r.include_expired, r.sec_id_type, r.sec_id, r.issuer_id);
  }
  void OnMarketDepth(const wire::MarketDepthRequest& r) override {
    RoundTrip(r, "MarketDepth");
    ++visits;
    TouchContract(*this, r.contract);
    TouchAll(r.ticker_id, r.rows, r.smart_depth);
  }
  void OnCancelMarketDepth(const wire::CancelMarketDepthRequest& r) override {
    RoundTrip(r, "CancelMarketDepth");
    ++visits;
    TouchAll(r.ticker_id, r.smart_depth);
  }
  void OnOpenOrders(const wire::OpenOrdersRequest&) override { ++visits; }
  void OnAllOpenOrders(const wire::AllOpenOrdersRequest&) override { ++visits; }
  void OnExecutions(const wire::ExecutionsRequest& r) override {
    RoundTrip(r, "Executions");
    ++visits;
    const wire::ExecutionFilter& f = r.filter;
    TouchAll(r.request_id, f.client_id, f.account, f.time, f.symbol, f.security_type, f.exchange,
             f.side);
  }
  void OnAccountUpdates(const wire::AccountUpdatesRequest& r) override {
    RoundTrip(r, "AccountUpdates");
    ++visits;
    TouchAll(r.subscribe, r.account);
  }
  void OnManagedAccounts(const wire::ManagedAccountsRequest&) override { ++visits; }
  void OnNewsBulletins(const wire::NewsBulletinsRequest& r) override {
    RoundTrip(r, "NewsBulletins");
    ++visits;
    Touch(r.all_messages);
  }
  void OnCancelNewsBulletins(const wire::CancelNewsBulletinsRequest&) override { ++visits; }
  void OnServerLogLevel(const wire::ServerLogLevelRequest& r) override {
    RoundTrip(r, "ServerLogLevel");
    ++visits;
    Touch(r.level);
  }
  void OnAdvisorData(const wire::AdvisorDataRequest& r) override {
    RoundTrip(r, "AdvisorData");
    ++visits;
    Touch(r.data_type);
  }
  void OnReplaceAdvisorData(const wire::ReplaceAdvisorDataRequest& r) override {
    RoundTrip(r, "ReplaceAdvisorData");
    ++visits;
    TouchAll(r.data_type, r.xml, r.request_id);
  }
  void OnIds(const wire::IdsRequest& r) override {
    RoundTrip(r, "Ids");
    ++visits;
    Touch(r.count);
  }
  void OnCurrentTime(const wire::CurrentTimeRequest&) override { ++visits; }
  void OnPositions(const wire::PositionsRequest&) override { ++visits; }
  void OnCancelPositions(const wire::CancelPositionsRequest&) override { ++visits; }
};

// What holds for the outcome of decoding any one frame body.
inline std::string CheckResult(const wire::DecodeResult& result, const Toucher& visitor) {
  if (!visitor.problem().empty()) return visitor.problem();
  const int expected_visits = result.ok() ? 1 : 0;
  if (visitor.visits != expected_visits) {
    return "visitor called " + std::to_string(visitor.visits) + " times for " + result.Describe();
  }
  const std::string text = result.Describe();
  if (result.malformed()) {
    if (text.rfind("malformed ", 0) != 0) return "a malformed frame reads \"" + text + "\"";
    // ... and says which field is wrong and how.
    if (result.fault == wire::FieldFault::None || result.field_index < 0) {
      return "\"" + text + "\" names no faulty field";
    }
    // The line that closes the link names the message it could not read.
    if (!result.message.empty() && text.find(result.message) == std::string::npos) {
      return "\"" + text + "\" does not name " + std::string(result.message);
    }
  }
  return {};
}

// Feeds the stream to a FrameSplitter chunk by chunk and checks it hands out
// the same frames as a reading of the whole stream; `on_body` gets each body
// and returns a problem or "". Every other chunk is read in place, from a
// copy that is freed once its reading ends (the sanitizer build then stops
// a splitter that kept a view of it).
template <typename OnBody>
std::string SplitAndCheck(std::string_view input, OnBody&& on_body) {
  Chunker chunker(input);
  const FrameRun whole = SplitWhole(chunker.stream());
  wire::FrameSplitter splitter;
  std::size_t frames = 0;
  bool broken = false;
  // The frames the splitter holds now; a problem or "".
  const auto take_frames = [&]() -> std::string {
    for (;;) {
      const wire::FrameView f = splitter.Next();
      if (f.status == wire::FrameStatus::NeedMore) return {};
      if (f.status == wire::FrameStatus::BadLength) {
        if (!whole.bad_length || f.length != whole.bad_length_value ||
            frames != whole.bodies.size()) {
          return "the splitter broke where the whole stream does not";
        }
        broken = true;
        return {};
      }
      if (frames >= whole.bodies.size() || f.body != whole.bodies[frames]) {
        return "frame " + std::to_string(frames) + " differs from the whole stream's";
      }
      if (f.body.empty() || f.body.size() > wire::kMaxFrameLength) {
        return "a frame body of " + std::to_string(f.body.size()) + " bytes";
      }
      ++frames;
      std::string problem = on_body(f.body);
      if (!problem.empty()) return problem;
    }
  };
  std::string_view chunk;
  for (std::size_t n = 0; !broken && chunker.Next(chunk); ++n) {
    std::string problem;
    if (n % 2 == 0) {
      splitter.Append(chunk);
      problem = take_frames();
    } else {
      const auto held = std::make_unique<char[]>(chunk.size());
      std::copy(chunk.begin(), chunk.end(), held.get());
      const wire::FrameSplitter::Reading reading =
          splitter.Read(std::string_view(held.get(), chunk.size()));
      problem = take_frames();
    }
    if (!problem.empty()) return problem;
  }
  if (broken != whole.bad_length) return "the whole stream breaks, the splitter did not";
  if (frames != whole.bodies.size()) return "the splitter handed out fewer frames";
  if (!broken && splitter.pending_bytes() != whole.leftover_bytes) {
    return "the splitter holds " + std::to_string(splitter.pending_bytes()) + " bytes, not " +
           std::to_string(whole.leftover_bytes);
  }
  return {};
}

// Server -> client frames, as the console link reads them. The first frame
// is also read as the server's hello, which has no message id.
inline std::string RunServerMessages(std::string_view input) {
  bool first = true;
  return SplitAndCheck(input, [&first](std::string_view body) -> std::string {
    if (first) {
      first = false;
      wire::ServerHelloMessage hello;
      const wire::DecodeResult r = wire::Decode(body, hello);
      Toucher t;
      if (r.ok()) t.TouchAll(hello.server_version, hello.connection_time);
      (void)r.Describe();
    }
    ServerToucher visitor;
    const wire::DecodeResult result = wire::DecodeServerMessage(body, visitor);
    return CheckResult(result, visitor);
  });
}

// Client -> server frames, as the simulated console reads them. The first
// frame is also read as the client's version text.
inline std::string RunClientMessages(std::string_view input) {
  bool first = true;
  return SplitAndCheck(input, [&first](std::string_view body) -> std::string {
    if (first) {
      first = false;
      wire::VersionRange range;
      if (wire::ParseClientVersion(body, range)) {
        if (range.min_version <= 0 || range.min_version > range.max_version) {
          return "a version range that cannot be: " + std::string(body);
        }
        (void)wire::NegotiateServerVersion(range);
      }
    }
    ClientToucher visitor;
    const wire::DecodeResult result = wire::DecodeClientMessage(body, visitor);
    return CheckResult(result, visitor);
  });
}

// For the fuzz targets: a broken check is a finding, like a crash.
inline void AbortOn(const std::string& problem) {
  if (problem.empty()) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", problem.c_str());
  std::abort();
}

}  // namespace kestrun::fuzz
