// The status window's list as it grows: one more line at 1 000, 100 000 and
// 1 000 000 lines (the core: the row put on top, its colours, the column
// width), and the Qt side's catch-up after 100 more lines (the table model
// telling its view what changed, the view laying out and painting). Both
// should cost the same at any length. The list keeps its length: the bottom
// row goes after each new line (in the timing: removing the last row is
// cheap), and after each catch-up (outside it). Memory per line is reported
// as bytes_per_line: the heap grown while the list was filled, over the
// lines added.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>

#include <malloc.h>

#include <cstdlib>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/testing/FakeTime.h"
#include "platform/testing/Scripted.h"
#include "qt/ReportListView.h"
#include "status/StatusLog.h"

namespace kestrun {
namespace {

class NoPositions final : public InfoPositionStore {
 public:
  std::optional<std::pair<int, int>> Load() override { return std::nullopt; }
  void Save(int, int) override {}
};

double HeapBytes() { return static_cast<double>(mallinfo2().uordblks); }

// A line as the trade loop posts them (about 70 characters).
std::string Line(long n) {
  return "TWS1: Order Id " + std::to_string(n) +
         " BUY 2 ES MKT Filled @ 6012.25, remaining 0 (paper)";
}

struct StatusWorld {
  StatusWorld() : log(clock, speaker, host, positions) { log.ShowStatusWindow(); }
  void Fill(long lines, benchmark::State& state) {
    const double before = HeapBytes();
    for (long i = 0; i < lines; ++i) log.AddStatusLine(Line(i), StatusKind::Info);
    state.counters["bytes_per_line"] = (HeapBytes() - before) / static_cast<double>(lines);
  }
  void DropBottomRows(int rows) {
    for (int i = 0; i < rows; ++i) list().DeleteRow(list().RowCount() - 1);
  }
  ReportList& list() { return log.status_window()->list(); }

  testing::FakeClock clock;
  testing::RecordingSpeaker speaker;
  testing::ScriptedWindowHost host;
  NoPositions positions;
  StatusLog log;
};

void BM_StatusLine(benchmark::State& state) {
  StatusWorld world;
  world.Fill(state.range(0), state);
  long n = state.range(0);
  for (auto _ : state) {
    world.log.AddStatusLine(Line(n++), StatusKind::Info);
    world.DropBottomRows(1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StatusLine)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// Made by the first benchmark that needs it (the others measure the list
// alone, without Qt's heap beside it) and ended in main, not in the exit
// handlers: a static one went after the platform it needs and crashed there.
std::unique_ptr<QApplication> g_app;
int g_argc = 1;
char g_name[] = "bench_status";
char* g_argv[] = {g_name, nullptr};

void BM_StatusCatchUpPer100Lines(benchmark::State& state) {
  if (!g_app) g_app = std::make_unique<QApplication>(g_argc, g_argv);
  StatusWorld world;
  qt::ReportListView view(world.list());
  view.resize(500, 300);
  view.show();
  world.Fill(state.range(0), state);
  view.reportModel().Flush();
  QCoreApplication::processEvents();
  long n = state.range(0);
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) world.log.AddStatusLine(Line(n++), StatusKind::Info);
    view.reportModel().Flush();
    QCoreApplication::processEvents();
    state.PauseTiming();
    world.DropBottomRows(100);
    view.reportModel().Flush();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_StatusCatchUpPer100Lines)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrun

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  kestrun::g_app.reset();
  return 0;
}
