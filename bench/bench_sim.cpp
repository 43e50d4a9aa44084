// Market-data fan-out of the simulated console: three clients on three
// consoles subscribed to the same instrument (ticks and depth), the market
// stepped in batches as in fast mode. Counts the frames written, in
// messages per second over all three clients.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "broker/wire/ClientEncode.h"
#include "broker/wire/Frame.h"
#include "platform/Transport.h"
#include "platform/testing/FakeTime.h"
#include "sim/SimulatedConsoles.h"

namespace {

using namespace kestrun;

// A connection that only counts the frames it is given.
class CountingConnection final : public ServerConnection {
 public:
  void Send(std::string_view bytes) override {
    while (!bytes.empty()) {
      if (pending_header_ < 4) {
        header_[pending_header_++] = static_cast<unsigned char>(bytes.front());
        bytes.remove_prefix(1);
        if (pending_header_ == 4) {
          body_left_ = (std::uint32_t{header_[0]} << 24) | (std::uint32_t{header_[1]} << 16) |
                       (std::uint32_t{header_[2]} << 8) | header_[3];
          ++frames;
        }
        continue;
      }
      const std::size_t take = std::min<std::size_t>(body_left_, bytes.size());
      bytes.remove_prefix(take);
      body_left_ -= static_cast<std::uint32_t>(take);
      if (body_left_ == 0) pending_header_ = 0;
    }
  }
  void Close() override {}
  std::string PeerAddress() const override { return "127.0.0.1"; }
  std::size_t Unsent() const override { return 0; }

  std::uint64_t frames = 0;

 private:
  unsigned char header_[4] = {};
  int pending_header_ = 0;
  std::uint32_t body_left_ = 0;
};

void BM_MarketDataFanOut(benchmark::State& state) {
  const bool with_depth = state.range(0) != 0;
  testing::FakeClock clock;
  testing::FakeTimers timers(clock);
  sim::SimConfig config;
  config.fast_mode = true;
  config.bulletin_period_ms = 0;
  CountingConnection conns[3];  // outlive the consoles, which close them at their end
  sim::SimulatedConsoles consoles(config, clock, timers);
  const auto& front = consoles.catalogue().at(0);  // ES front month
  for (int i = 0; i < 3; ++i) {
    sim::Console& console = consoles.console(i);
    console.OnConnectionOpened(conns[i]);
    std::string bytes(wire::kApiPrefix);
    wire::AppendFrame(bytes, "v176");
    wire::Append(bytes, wire::StartApiRequest{1, ""});
    wire::MarketDataRequest md;
    md.ticker_id = 1;
    md.contract.symbol = front.symbol;
    md.contract.security_type = front.sec_type;
    md.contract.expiry = front.contract_month;
    md.contract.exchange = front.exchange;
    wire::Append(bytes, md);
    if (with_depth) {
      wire::MarketDepthRequest depth;
      depth.ticker_id = 2;
      depth.contract = md.contract;
      depth.rows = 10;
      wire::Append(bytes, depth);
    }
    console.OnConnectionBytes(conns[i], bytes);
  }
  std::uint64_t before = 0;
  for (auto& c : conns) before += c.frames;
  for (auto _ : state) consoles.StepMarket(200);  // one fast-mode timer tick
  std::uint64_t after = 0;
  for (auto& c : conns) after += c.frames;
  state.counters["messages"] =
      benchmark::Counter(static_cast<double>(after - before), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MarketDataFanOut)->Arg(0)->Arg(1)->ArgName("depth")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
