// The account book's cost per report as the day grows: a status report and
// the working-orders read that a check runs after it, with N working orders
// and a long tail of done ones. A report grows with log N; the read with the
// working orders it lists, never with the done ones.

#include <benchmark/benchmark.h>

#include "trading/AccountBook.h"

namespace kestrun {
namespace {

OrderStatusEvent Status(int id, const char* status) {
  OrderStatusEvent e;
  e.order_id = id;
  e.status = status;
  e.remaining = 1;
  return e;
}

// Orders that end one after another, with `working` orders resting.
void BM_StatusReportsThroughADay(benchmark::State& state) {
  const int working = static_cast<int>(state.range(0));
  AccountBook book;
  book.OnLinkUp(0);
  for (int id = 1; id <= working; ++id) book.OnOrderStatus(Status(id, "Submitted"));
  int next = working + 1;
  for (auto _ : state) {
    book.OnOrderStatus(Status(next, "Submitted"));
    book.OnOrderStatus(Status(next, "Cancelled"));
    ++next;
  }
  state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(BM_StatusReportsThroughADay)->Arg(10)->Arg(1000)->Arg(100000);

// The read a check after each report makes.
void BM_WorkingOrdersRead(benchmark::State& state) {
  const int working = static_cast<int>(state.range(0));
  AccountBook book;
  book.OnLinkUp(0);
  for (int id = 1; id <= working; ++id) book.OnOrderStatus(Status(id, "Submitted"));
  for (int id = working + 1; id <= working + 2000; ++id)
    book.OnOrderStatus(Status(id, "Cancelled"));
  for (auto _ : state) benchmark::DoNotOptimize(book.WorkingOrders());
  state.SetComplexityN(working);
}
BENCHMARK(BM_WorkingOrdersRead)->Arg(10)->Arg(100)->Arg(1000)->Complexity();

}  // namespace
}  // namespace kestrun

BENCHMARK_MAIN();
