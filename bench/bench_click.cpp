// Click to wire: a Long Entry on three linked accounts, from the button
// handler until it returns (the three placeOrder frames handed to the
// transport, every id written to the settings store first, the log lines
// written). Clicks alternate Long Entry and Short Entry, so every click
// stores new values (action, ids, groups), as a trader's clicks do. On the
// in-memory store (the code's own cost) and on a settings file with the
// logs beside it (what the disk adds).
//
// On the file store it also reports, per click, the time from the click to
// each account's placeOrder frame handed to its transport (which writes it
// to the socket at once), the last account's at p50 and p99, beside the
// disk's own floor measured in the same folder just before: one 4 KiB
// append made durable with fdatasync, the least one commit can cost.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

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

using SteadyClock = std::chrono::steady_clock;

double MsSince(SteadyClock::time_point from) {
  return std::chrono::duration<double, std::milli>(SteadyClock::now() - from).count();
}

double Percentile(std::vector<double> v, double fraction) {
  if (v.empty()) return 0.0;
  const auto k = static_cast<std::size_t>(fraction * static_cast<double>(v.size() - 1) + 0.5);
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
  return v[k];
}

// Notes when a placeOrder frame (message id 3) is handed on.
class TimedTransport final : public Transport {
 public:
  TimedTransport(std::unique_ptr<Transport> inner, std::vector<SteadyClock::time_point>& sent)
      : inner_(std::move(inner)), sent_(sent) {}
  void SetEvents(TransportEvents* events) override { inner_->SetEvents(events); }
  void Connect(std::string_view host, int port) override { inner_->Connect(host, port); }
  void Close() override { inner_->Close(); }
  bool IsOpen() const override { return inner_->IsOpen(); }
  void Send(std::string_view bytes) override {
    inner_->Send(bytes);
    if (bytes.size() >= 6 && bytes[4] == '3' && bytes[5] == '\0')
      sent_.push_back(SteadyClock::now());
  }

 private:
  std::unique_ptr<Transport> inner_;
  std::vector<SteadyClock::time_point>& sent_;
};

// The disk's floor in `folder`: 4 KiB appended and made durable, the median of `count`.
double FdatasyncMs(const std::string& file, int count) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return 0.0;
  const std::string page(4096, 'x');
  std::vector<double> ms;
  for (int i = 0; i < count; ++i) {
    const auto start = SteadyClock::now();
    if (::write(fd, page.data(), page.size()) != static_cast<ssize_t>(page.size())) break;
    ::fdatasync(fd);
    ms.push_back(MsSince(start));
  }
  ::close(fd);
  return Percentile(ms, 0.5);
}

void Clicks(benchmark::State& state, testing::TradingWorld& world, double floor_ms = 0.0) {
  // Every account's placeOrder frames timed from the click.
  std::vector<SteadyClock::time_point> sent;
  for (TwsIndex t : kAllTws) {
    const auto i = static_cast<std::size_t>(Slot(t));
    world.links[i] = std::make_unique<CTws>(
        t, std::make_unique<TimedTransport>(world.network.MakeTransport(), sent), world.timers,
        world.clock, world.events);
    world.context.tws[i] = world.links[i].get();
  }
  world.ConnectAll();
  world.Run(1000);
  world.SetQuote(6000.0, 6000.25);
  bool long_entry = true;
  std::vector<double> first_ms;
  std::vector<double> last_ms;
  for (auto _ : state) {
    sent.clear();
    const auto click = SteadyClock::now();
    world.entry.OnActionButton(long_entry ? ActionButton::LongEntry : ActionButton::ShortEntry);
    state.PauseTiming();
    if (!sent.empty()) {
      first_ms.push_back(std::chrono::duration<double, std::milli>(sent.front() - click).count());
      last_ms.push_back(std::chrono::duration<double, std::milli>(sent.back() - click).count());
    }
    // The consoles read the frames and answer; the position is closed
    // again (an entry is never sent against a position); the lines are
    // dropped.
    world.network.Pump();
    world.entry.OnActionButton(long_entry ? ActionButton::LongExit : ActionButton::ShortExit);
    world.network.Pump();
    // A second between clicks, as a trader's: the link paces what it sends
    // (at most 50 messages a second), and without time passing the clicks
    // after the first 25 waited for the pace and sent nothing.
    world.Run(1000);
    long_entry = !long_entry;
    world.status.Clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 3);
  // A click that sent nothing (refused) would time nothing: the share that sent.
  state.counters["clicks_sent"] =
      state.iterations() > 0 ? static_cast<double>(first_ms.size()) / state.iterations() : 0.0;
  state.counters["first_console_p50_ms"] = Percentile(first_ms, 0.5);
  state.counters["last_console_p50_ms"] = Percentile(last_ms, 0.5);
  state.counters["last_console_p99_ms"] = Percentile(last_ms, 0.99);
  if (floor_ms > 0.0) {
    state.counters["fdatasync_p50_ms"] = floor_ms;
    state.counters["last_p50_per_fdatasync"] = Percentile(last_ms, 0.5) / floor_ms;
  }
}

void BM_LongEntryOnThreeAccounts(benchmark::State& state) {
  testing::TradingWorld world(3);
  Clicks(state, world);
}
// A fixed count: the second let pass between clicks is not timed, and the
// benchmark would otherwise run clicks until it had timed enough of them.
BENCHMARK(BM_LongEntryOnThreeAccounts)->Unit(benchmark::kMicrosecond)->Iterations(2000);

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
  Clicks(state, world, FdatasyncMs(folder.File("floor.bin"), 200));
}
BENCHMARK(BM_LongEntryOnThreeAccountsFileStore)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
}  // namespace kestrun

BENCHMARK_MAIN();
