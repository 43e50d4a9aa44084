// Click to wire: a Long Entry on three linked accounts, from the button
// handler until it returns (the three placeOrder frames handed to the
// transport, every id written to the settings store first, the log lines
// written). Clicks alternate Long Entry and Short Entry, so every click
// stores new values (action, ids, groups), as a trader's clicks do. On the
// in-memory store (the code's own cost) and on a settings file with the
// logs beside it (what the disk adds).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>

#include "status/LogFiles.h"
#include "tests/trading/TradingWorld.h"

namespace kestrun {
namespace {

// A folder of its own in the temporary folder (TMPDIR), removed at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::error_code ec;
    path_ = std::filesystem::temp_directory_path(ec) /
            ("kestrun-bench-click-" + std::to_string(getpid()));
    std::filesystem::remove_all(path_, ec);
    std::filesystem::create_directories(path_, ec);
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

void Clicks(benchmark::State& state, testing::TradingWorld& world) {
  world.ConnectAll();
  world.Run(1000);
  world.SetQuote(6000.0, 6000.25);
  bool long_entry = true;
  for (auto _ : state) {
    world.entry.OnActionButton(long_entry ? ActionButton::LongEntry : ActionButton::ShortEntry);
    state.PauseTiming();
    long_entry = !long_entry;
    // The consoles read the frames and answer; the lines are dropped.
    world.network.Pump();
    world.status.Clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 3);
}

void BM_LongEntryOnThreeAccounts(benchmark::State& state) {
  testing::TradingWorld world(3);
  Clicks(state, world);
}
BENCHMARK(BM_LongEntryOnThreeAccounts)->Unit(benchmark::kMicrosecond);

// Put TMPDIR on the disk the trader's settings and logs live on for a fair
// figure.
void BM_LongEntryOnThreeAccountsFileStore(benchmark::State& state) {
  const ScratchFolder folder;
  std::ostringstream err;
  auto store = RegistryStore::OpenFile(folder.File("registry.sqlite"), err);
  if (store->IsFallback()) {
    state.SkipWithError(err.str().c_str());
    return;
  }
  testing::TradingWorld world(3, std::move(store));
  LogFiles logs(world.clock);
  logs.SetFolders(folder.File("log") + "/", folder.File("trade") + "/");
  std::filesystem::create_directory(folder.File("log"));
  std::filesystem::create_directory(folder.File("trade"));
  logs.Init("Bench");
  world.status.also_log = [&logs](std::string_view text, testing::RecordingStatus::LogKind kind) {
    if (kind == testing::RecordingStatus::LogKind::Trade) {
      logs.WriteTradeLog(text);
    } else {
      logs.WriteLog(text);
    }
  };
  Clicks(state, world);
}
BENCHMARK(BM_LongEntryOnThreeAccountsFileStore)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestrun

BENCHMARK_MAIN();
