// Click to wire: a Long Entry on three linked accounts, from the button
// handler until the three placeOrder frames are handed to the transport,
// with every id written to the (in-memory) settings store first.

#include <benchmark/benchmark.h>

#include "tests/trading/TradingWorld.h"

namespace kestrun {
namespace {

void BM_LongEntryOnThreeAccounts(benchmark::State& state) {
  testing::TradingWorld world(3);
  world.ConnectAll();
  world.Run(1000);
  world.SetQuote(6000.0, 6000.25);
  for (auto _ : state) {
    world.entry.OnActionButton(ActionButton::LongEntry);
    state.PauseTiming();
    // The consoles read the frames and answer; the lines are dropped.
    world.network.Pump();
    world.status.Clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_LongEntryOnThreeAccounts)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestrun

BENCHMARK_MAIN();
