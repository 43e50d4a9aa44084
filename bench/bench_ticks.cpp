// Core tick processing: a recorded mixed stream of price and size ticks
// through the tick processor into the quote list model, in events a second.
// The goal is at least 2 million a second, so a fast feed never queues up.
// The same stream through the market recorder (switched on, writing its
// gzip file) shows what recording costs a tick. BM_RecordedDay plays a day
// the program recorded instead (bench_ticks --recording=FILE; by default the
// sample day kept with the tests), with its recorded gaps.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "config/AppliedSettings.h"
#include "kit/ReportList.h"
#include "marketdata/MarketState.h"
#include "marketdata/QuoteList.h"
#include "marketdata/TickProcessor.h"
#include "platform/testing/FakeTime.h"
#include "record/MarketRecording.h"
#include "status/StatusReporter.h"
#include "ui/MarketRecorder.h"

namespace {

using namespace kestrun;

class NullStatus final : public StatusReporter {
 public:
  void AddStatusLine(std::string_view, StatusKind) override { ++lines; }
  void WriteLog(std::string_view) override {}
  void WriteTradeLog(std::string_view) override {}
  std::int64_t lines = 0;
};

struct TickEvent {
  bool price = false;
  int type = 0;
  double value = 0.0;
  int gap_ms = 0;  // time since the previous event
};

// A day's feed in miniature: a random walk of ES on its 0.25 grid, quotes
// changing more often than trades, sizes on every side, a few highs, lows
// and day-volume ticks, a few hundred events a second.
std::vector<TickEvent> RecordStream(std::size_t count) {
  std::mt19937 rng(20261217);
  std::uniform_int_distribution<int> pick(0, 99);
  std::uniform_int_distribution<int> size(1, 50);
  std::uniform_int_distribution<int> gap(0, 6);
  std::int64_t mid_ticks = 4 * 4500;
  std::vector<TickEvent> out;
  out.reserve(count);
  while (out.size() < count) {
    const int r = pick(rng);
    if (r < 10) mid_ticks += (r < 5) ? 1 : -1;
    const double bid = static_cast<double>(mid_ticks) * 0.25;
    const double ask = bid + 0.25;
    TickEvent e;
    e.gap_ms = gap(rng);
    if (r < 25) {
      e = {true, tick_type::kBid, bid, e.gap_ms};
    } else if (r < 50) {
      e = {true, tick_type::kAsk, ask, e.gap_ms};
    } else if (r < 60) {
      e = {true, tick_type::kLast, (r & 1) ? bid : ask, e.gap_ms};
    } else if (r < 72) {
      e = {false, tick_type::kBidSize, static_cast<double>(size(rng)), e.gap_ms};
    } else if (r < 84) {
      e = {false, tick_type::kAskSize, static_cast<double>(size(rng)), e.gap_ms};
    } else if (r < 95) {
      e = {false, tick_type::kLastSize, static_cast<double>(size(rng) / 10 + 1), e.gap_ms};
    } else if (r < 97) {
      e = {false, tick_type::kVolume, static_cast<double>(100000 + size(rng)), e.gap_ms};
    } else if (r < 98) {
      e = {true, tick_type::kHigh, ask + 10, e.gap_ms};
    } else {
      e = {true, tick_type::kLow, bid - 10, e.gap_ms};
    }
    out.push_back(e);
  }
  return out;
}

// The recorded day bench_ticks --recording=FILE plays (default: the sample
// committed with the tests).
std::string g_recording_path = KESTRUN_SAMPLE_RECORDING;

// A recorded day's price and size ticks as a stream, with their recorded gaps.
std::vector<TickEvent> StreamFromRecording(const std::string& path, std::string& error) {
  std::vector<TickEvent> out;
  const std::optional<record::Recording> day = record::ReadRecording(path, &error);
  if (!day) return out;
  std::int64_t previous_ms = -1;
  for (const record::RecordedEvent& e : day->events) {
    if (e.kind == record::EventKind::Depth) continue;
    TickEvent t;
    t.price = e.kind == record::EventKind::Price;
    t.type = e.type;
    t.value = t.price ? e.price : static_cast<double>(e.size);
    t.gap_ms = previous_ms < 0 ? 0 : static_cast<int>(e.at_ms - previous_ms);
    previous_ms = e.at_ms;
    out.push_back(t);
  }
  if (out.empty()) error = "no price or size tick in " + path;
  return out;
}

void PlayTickStream(benchmark::State& state, const std::vector<TickEvent>& stream) {
  MarketState market;
  market.tickSize = 0.25;
  AppliedSettings settings;
  ReportList quote_list;
  SetUpQuoteList(quote_list, 500);
  // The shell's observer: it only marks the window dirty.
  std::int64_t changes = 0;
  quote_list.AddObserver([&changes] { ++changes; });
  NullStatus status;
  testing::FakeClock clock;
  TickProcessor::Seams seams;
  std::int64_t end_of_day_checks = 0;
  seams.check_end_of_day = [&end_of_day_checks](const LocalTime&) { ++end_of_day_checks; };
  TickProcessor ticks(market, settings, quote_list, status, clock, std::move(seams));

  std::int64_t events = 0;
  for (auto _ : state) {
    for (const TickEvent& e : stream) {
      clock.AdvanceMs(e.gap_ms);
      if (e.price) {
        ticks.ProcessPriceTick(e.type, e.value);
      } else {
        ticks.ProcessSizeTick(e.type, static_cast<int>(e.value));
      }
    }
    events += static_cast<std::int64_t>(stream.size());
  }
  benchmark::DoNotOptimize(market.last);
  state.SetItemsProcessed(events);
  state.counters["changes_per_event"] =
      benchmark::Counter(static_cast<double>(changes) / static_cast<double>(events));
  state.counters["minute_checks"] = benchmark::Counter(static_cast<double>(end_of_day_checks),
                                                       benchmark::Counter::kAvgIterations);
}
void BM_TickStream(benchmark::State& state) { PlayTickStream(state, RecordStream(1 << 16)); }
BENCHMARK(BM_TickStream)->Unit(benchmark::kMillisecond);

// The same path fed a recorded day of the market instead of the random walk.
void BM_RecordedDay(benchmark::State& state) {
  std::string error;
  const std::vector<TickEvent> stream = StreamFromRecording(g_recording_path, error);
  if (stream.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  PlayTickStream(state, stream);
}
BENCHMARK(BM_RecordedDay)->Unit(benchmark::kMillisecond);

class NullFeed final : public MarketDataEvents {
 public:
  void tickPrice(int, int, double price, int) override { sum += price; }
  void tickSize(int, int, int size) override { sum += size; }
  void marketDepth(int, int, int, int, double, int) override {}
  double sum = 0.0;
};

void BM_RecordedTickStream(benchmark::State& state) {
  const std::vector<TickEvent> stream = RecordStream(1 << 16);
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / "kestrun-bench-record";
  fs::remove_all(folder);
  testing::FakeClock clock;
  clock.Set(2027, 3, 5, 9, 30);
  NullStatus status;
  NullFeed feed;
  MarketRecorder::Seams seams;
  seams.contract = [] {
    ContractDescription c;
    c.symbol = "ES";
    c.securityType = "FUT";
    c.expiry = "202703";
    c.exchange = "CME";
    return c;
  };
  seams.tick_size = [] { return 0.25; };
  MarketRecorder recorder(feed, clock, status, folder.string(), std::move(seams));
  recorder.SetOn(state.range(0) != 0);
  std::int64_t events = 0;
  for (auto _ : state) {
    for (const TickEvent& e : stream) {
      clock.AdvanceMs(e.gap_ms);
      if (e.price) {
        recorder.tickPrice(1, e.type, e.value, 0);
      } else {
        recorder.tickSize(1, e.type, static_cast<int>(e.value));
      }
    }
    events += static_cast<std::int64_t>(stream.size());
  }
  benchmark::DoNotOptimize(feed.sum);
  state.SetItemsProcessed(events);
  recorder.SetOn(false);
  std::error_code ec;
  if (!recorder.path().empty()) {
    state.counters["file_bytes_per_event"] = benchmark::Counter(
        static_cast<double>(fs::file_size(recorder.path(), ec)) / static_cast<double>(events));
  }
  fs::remove_all(folder, ec);
}
// 0: recording off (the pass-through alone); 1: on.
BENCHMARK(BM_RecordedTickStream)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // --recording=FILE: the recorded day BM_RecordedDay plays.
  int kept = 0;
  for (int i = 0; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (i > 0 && a.substr(0, 12) == "--recording=") {
      g_recording_path = std::string(a.substr(12));
      continue;
    }
    argv[kept++] = argv[i];
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
