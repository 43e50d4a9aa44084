// Depth events through the price ladder and the plain depth window, in
// events a second: a console's stream of insert / update / delete row
// operations (made by the simulated console's own book differ from a random
// walk of an ES book) into the window models, with the shell's observer
// counting changes. The goal is at least 1 million a second on one core, so a
// fast book never queues up behind the ladder.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "config/CRegistry.h"
#include "config/Catalogue.h"
#include "config/RegistryStore.h"
#include "marketdata/DepthWindows.h"
#include "platform/testing/FakeTime.h"
#include "platform/testing/Scripted.h"
#include "sim/DepthDiff.h"
#include "status/StatusReporter.h"

namespace {

using namespace kestrun;

constexpr double kTick = 0.25;

class NullStatus final : public StatusReporter {
 public:
  void AddStatusLine(std::string_view, StatusKind) override {}
  void WriteLog(std::string_view) override {}
  void WriteTradeLog(std::string_view) override {}
};

class NullDepthLink final : public DepthLink {
 public:
  void requestMarketDepth(int, const ContractDescription&, int) override {}
  void cancelMarketDepth(int) override {}
};

class FlatTrading final : public LadderTrading {
 public:
  LadderOrderState OrderState() const override { return {}; }
  void ApplyOrderType() override {}
  void ApplyLimitOrderType() override {}
  void SetEntryPriceTexts(std::string_view, std::string_view) override {}
  bool TradeAtPrice(double, bool) override { return false; }
  void OpenExitPriceWindow() override {}
  void RepriceStops(double) override {}
  void RepriceLimit(int, double) override {}
  void FocusMainWindow() override {}
};

struct Event {
  enum Kind { Depth, Bid, Ask, Trade } kind = Depth;
  sim::DepthOp op;
  double price = 0.0;
  int size = 0;
};

// A console's view of a moving ES book, eight rows a side: sizes change
// often, the inside moves now and then and takes rows with it.
std::vector<Event> RecordStream(std::size_t count, bool with_quotes) {
  std::mt19937 rng(20261218);
  std::uniform_int_distribution<int> pick(0, 99);
  std::uniform_int_distribution<int> size(1, 200);
  std::uniform_int_distribution<int> level(0, 7);
  std::int64_t bid_ticks = 4 * 6000;
  std::vector<sim::BookLevel> bids, asks, bid_view, ask_view;
  const auto rebuild = [&] {
    bids.clear();
    asks.clear();
    for (int i = 0; i < 10; ++i) {
      bids.push_back({bid_ticks - i, static_cast<double>(size(rng))});
      asks.push_back({bid_ticks + 1 + i, static_cast<double>(size(rng))});
    }
  };
  rebuild();
  std::vector<Event> out;
  out.reserve(count + 64);
  std::vector<sim::DepthOp> ops;
  while (out.size() < count) {
    const int r = pick(rng);
    bool moved = false;
    if (r < 6) {
      bid_ticks += r < 3 ? 1 : -1;
      // The book shifts by a row; the sizes travel with their prices.
      if (r < 3) {
        bids.insert(bids.begin(), {bid_ticks, static_cast<double>(size(rng))});
        asks.erase(asks.begin());
        asks.push_back({asks.back().price_ticks + 1, static_cast<double>(size(rng))});
      } else {
        asks.insert(asks.begin(), {bid_ticks + 1, static_cast<double>(size(rng))});
        bids.erase(bids.begin());
        bids.push_back({bids.back().price_ticks - 1, static_cast<double>(size(rng))});
      }
      bids.resize(10);
      asks.resize(10);
      moved = true;
    } else {
      auto& side = (r & 1) ? bids : asks;
      side[static_cast<std::size_t>(level(rng))].size = static_cast<double>(size(rng));
    }
    ops.clear();
    sim::DiffBookSide(ask_view, asks, 8, sim::DepthSide::Ask, ops);
    sim::DiffBookSide(bid_view, bids, 8, sim::DepthSide::Bid, ops);
    for (const sim::DepthOp& op : ops) out.push_back(Event{Event::Depth, op, 0.0, 0});
    if (with_quotes && moved) {
      out.push_back(Event{Event::Bid, {}, static_cast<double>(bid_ticks) * kTick, 0});
      out.push_back(Event{Event::Ask, {}, static_cast<double>(bid_ticks + 1) * kTick, 0});
      out.push_back(Event{
          Event::Trade, {}, static_cast<double>(bid_ticks + (r & 1)) * kTick, size(rng) / 20 + 1});
    }
  }
  return out;
}

struct World {
  explicit World(bool advanced)
      : store(RegistryStore::InMemory()),
        registry(*store),
        settings_store(registry, catalogue::SessionKey(1, catalogue::Key::DefaultSettings)),
        timers(clock),
        context{market, settings, link,    settings_store,     status,
                timers, clock,    speaker, clock.MonotonicMs()},
        windows(context, host, trading) {
    market.bid = 6000.00;
    market.ask = 6000.25;
    market.last = 6000.25;
    market.tickSize = kTick;
    market.advancedDepth = advanced;
    windows.OpenDepthWindow(DepthOpening::ByTrader);
  }
  MarketState market;
  AppliedSettings settings;
  NullDepthLink link;
  std::unique_ptr<RegistryStore> store;
  CRegistry registry;
  DepthSettings settings_store;
  NullStatus status;
  testing::FakeClock clock;
  testing::FakeTimers timers;
  testing::RecordingSpeaker speaker;
  testing::ScriptedWindowHost host;
  FlatTrading trading;
  DepthContext context;
  DepthWindows windows;
};

void Play(benchmark::State& state, World& world, const std::vector<Event>& stream,
          ReportList& list) {
  // The shell's observer: it only marks the window dirty.
  std::int64_t changes = 0;
  list.AddObserver([&changes] { ++changes; });
  std::int64_t events = 0;
  for (auto _ : state) {
    for (const Event& e : stream) {
      switch (e.kind) {
        case Event::Depth:
          world.windows.OnMarketDepth(
              1, e.op.position, static_cast<int>(e.op.operation), static_cast<int>(e.op.side),
              static_cast<double>(e.op.price_ticks) * kTick, static_cast<int>(e.op.size));
          break;
        case Event::Bid:
          world.market.bid = e.price;
          world.windows.OnBidChanged(e.price);
          break;
        case Event::Ask:
          world.market.ask = e.price;
          world.windows.OnAskChanged(e.price);
          break;
        case Event::Trade:
          world.market.last = e.price;
          world.windows.OnLast(e.price, palette::kBlack);
          world.windows.OnTrade(e.price, e.size, "1");
          break;
      }
    }
    events += static_cast<std::int64_t>(stream.size());
  }
  state.SetItemsProcessed(events);
  state.counters["changes_per_event"] =
      benchmark::Counter(static_cast<double>(changes) / static_cast<double>(events));
}

void BM_LadderDepth(benchmark::State& state) {
  const std::vector<Event> stream = RecordStream(1 << 16, false);
  World world(true);
  Play(state, world, stream, world.windows.ladder()->list());
  benchmark::DoNotOptimize(world.windows.ladder()->bidBookTotal());
}
BENCHMARK(BM_LadderDepth)->Unit(benchmark::kMillisecond);

// The book with the quotes and trades that move it: re-pricing and activity too.
void BM_LadderFeed(benchmark::State& state) {
  const std::vector<Event> stream = RecordStream(1 << 16, true);
  World world(true);
  Play(state, world, stream, world.windows.ladder()->list());
}
BENCHMARK(BM_LadderFeed)->Unit(benchmark::kMillisecond);

void BM_PlainDepth(benchmark::State& state) {
  const std::vector<Event> stream = RecordStream(1 << 16, false);
  World world(false);
  Play(state, world, stream, world.windows.depthWindow()->bidList());
}
BENCHMARK(BM_PlainDepth)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
