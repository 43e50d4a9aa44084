// Click to wire: a Long Entry on three linked accounts, from the button
// handler until the three placeOrder frames are handed to the transport,
// with every id written to the settings store first: in memory (the code's
// own cost) and in a file (with the log synced at every write).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>

#include "tests/trading/TradingWorld.h"

namespace kestrun {
namespace {

void LongEntries(benchmark::State& state, testing::TradingWorld& world) {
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

void BM_LongEntryOnThreeAccounts(benchmark::State& state) {
  testing::TradingWorld world(3);
  LongEntries(state, world);
}
BENCHMARK(BM_LongEntryOnThreeAccounts)->Unit(benchmark::kMicrosecond);

// The settings file goes to the temporary folder (TMPDIR): put that on the
// disk the trader's settings live on for a fair figure.
void BM_LongEntryOnThreeAccountsFileStore(benchmark::State& state) {
  std::error_code ec;
  const std::filesystem::path file = std::filesystem::temp_directory_path(ec) /
                                         ("kestrun-bench-click-" + std::to_string(getpid()) + ".db");
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix, ec);
  std::ostringstream err;
  auto store = RegistryStore::OpenFile(file.string(), err);
  if (store->IsFallback()) {
    state.SkipWithError(err.str().c_str());
    return;
  }
  {
    testing::TradingWorld world(3, std::move(store));
    LongEntries(state, world);
  }
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix, ec);
}
BENCHMARK(BM_LongEntryOnThreeAccountsFileStore)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestrun

BENCHMARK_MAIN();
