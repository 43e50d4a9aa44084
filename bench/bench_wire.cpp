// Protocol codec throughput: a recorded stream of mixed market-data frames
// (price, size, depth) through the frame splitter and the decoder, and the
// encoding of placeOrder. The allocs_per_msg counter must stay at 0 once warm.

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include <benchmark/benchmark.h>

#include "broker/wire/ClientDecode.h"
#include "broker/wire/ClientEncode.h"
#include "broker/wire/Frame.h"
#include "broker/wire/ServerEncode.h"

namespace {

// Counts heap allocations made by the measured loops.
std::atomic<long long> allocation_count{0};

}  // namespace

// Replaces the global operator new for the whole program, so allocations inside the library and
// the codec are counted along with the benchmark's own. Relaxed ordering is enough because the
// counter is just a total and orders no other memory.
void* operator new(std::size_t size) {
  allocation_count.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like exhausted memory here, so a request for zero
  // bytes asks for one.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// The replaced operator new allocates with malloc, so free is the match; the
// compiler cannot see that.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
// The compiler may pick this sized form when it knows the object's size, so it has to release with
// free as well.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace kestrun::wire {
namespace {

// What a busy futures feed looks like: quotes, sizes and a ten-level book.
std::string RecordedMarketData(int messages) {
  std::string stream;
  double price = 4512.25;
  for (int i = 0; i < messages; ++i) {
    // Messages rotate through five shapes by i % 5, which makes the stream the same on every run.
    switch (i % 5) {
      case 0:
        Append(stream, TickPriceMessage{1, 1 + (i % 3), price, 3.0 + (i % 7), 1});
        break;
      case 1:
        Append(stream, TickSizeMessage{1, (i % 2) ? 0 : 3, 10.0 + (i % 40)});
        break;
      case 2:
        // For i = 2 the price is 4512.25, so this row has position 2, side 0, price 4512.25 - 0.50
        // = 4511.75 and size 22.
        Append(
            stream,
            MarketDepthMessage{
                2, i % 10, {}, 1, i % 2, price - 0.25 * (i % 10), 20.0 + (i % 90), false, false});
        break;
      case 3:
        Append(stream, TickSizeMessage{1, 8, 123456.0 + i});
        break;
      default:
        // This case places its rows above the price: i = 4 gives position 4, side 1, price 4513.25
        // and size 19.
        Append(stream, MarketDepthMessage{2,
                                          i % 10,
                                          {},
                                          1,
                                          (i + 1) % 2,
                                          price + 0.25 * (i % 10),
                                          15.0 + (i % 60),
                                          false,
                                          false});
        break;
    }
    // The price swings between two values: 4512.25 at i = 0, 4512.00 at i = 1, then 4512.25 again.
    price += (i % 2) ? 0.25 : -0.25;
  }
  return stream;
}

// Summing decoded fields gives the decoder's output a use, so the compiler can't discard the work
// being measured.
struct Sink : ServerMessageVisitor {
  double checksum = 0.0;
  long long messages = 0;
  void OnTickPrice(const TickPriceMessage& m) override {
    checksum += m.price;
    ++messages;
  }
  void OnTickSize(const TickSizeMessage& m) override {
    checksum += m.size;
    ++messages;
  }
  void OnMarketDepth(const MarketDepthMessage& m) override {
    checksum += m.price + m.size;
    ++messages;
  }
};

void BM_DecodeMarketDataStream(benchmark::State& state) {
  constexpr int kMessages = 10000;
  constexpr std::size_t kReadBytes = 4096;  // one socket read
  const std::string stream = RecordedMarketData(kMessages);
  FrameSplitter splitter;
  Sink sink;
  long long allocations = 0;
  long long measured_messages = 0;
  bool warm = false;
  for (auto _ : state) {
    const long long before = allocation_count.load(std::memory_order_relaxed);
    // Chunks cut frames at arbitrary points, so the splitter must hold an unfinished frame until
    // the next Append. The last chunk may be shorter, since substr stops at the end. The stream
    // ends on a whole frame, so the next pass starts at a frame boundary.
    for (std::size_t at = 0; at < stream.size(); at += kReadBytes) {
      splitter.Append(std::string_view(stream).substr(at, kReadBytes));
      for (FrameView f = splitter.Next(); f.status == FrameStatus::Frame; f = splitter.Next()) {
        const DecodeResult r = DecodeServerMessage(f.body, sink);
        if (!r.ok()) state.SkipWithError("decode failed");
      }
    }
    // The first pass lets buffers grow to their working size and is left out of the allocation
    // figures, though its time still counts.
    if (warm) {
      allocations += allocation_count.load(std::memory_order_relaxed) - before;
      measured_messages += kMessages;
    }
    warm = true;
  }
  benchmark::DoNotOptimize(sink.checksum);
  state.SetItemsProcessed(state.iterations() * kMessages);
  state.SetBytesProcessed(state.iterations() * static_cast<long long>(stream.size()));
  // With a single iteration nothing was measured after warming up, and the zero check avoids
  // dividing by zero.
  state.counters["allocs_per_msg"] =
      measured_messages ? static_cast<double>(allocations) / static_cast<double>(measured_messages)
                        : 0.0;
}
BENCHMARK(BM_DecodeMarketDataStream);

void BM_EncodePlaceOrder(benchmark::State& state) {
  PlaceOrderRequest order;
  order.order_id = 1001;
  order.contract.symbol = "ES";
  order.contract.security_type = "FUT";
  order.contract.expiry = "202412";
  order.contract.multiplier = "50";
  order.contract.exchange = "CME";
  order.action = "SELL";
  order.total_quantity = 2;
  order.order_type = "TRAIL";
  order.aux_price = 2.5;
  order.trail_stop_price = 4490.25;
  order.oca_group = "OCA_1001_1";
  order.oca_type = 1;
  std::string out;
  for (auto _ : state) {
    // clear keeps the string's capacity, so later passes reuse the buffer rather than measuring
    // its growth.
    out.clear();
    Append(out, order);
    benchmark::DoNotOptimize(out.data());
    // A new id each pass keeps the input from being constant across iterations.
    ++order.order_id;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncodePlaceOrder);

}  // namespace
}  // namespace kestrun::wire

BENCHMARK_MAIN();
