// Decoding a console's stream: a recording of what our simulated console
// sent one linked account in fast mode (prices, sizes, a ten-level book,
// orders with their fills and exits, account and portfolio updates), kept
// compressed in bench/data/console_stream.bin.gz. BM_DecodeRecordedStream
// decodes its frames one by one into a visitor that keeps nothing;
// BM_FrameAndDecodeRecordedStream splits the byte stream into frames first.
// scripts/decode-ratio.sh runs the same recording through a public TWS API
// client for the ratio.
//
// BM_NulIndexFloor is the floor for any decoder of this stream: the offset
// of every NUL separator in the same bytes written to an index, 16 bytes at
// a time (SSE2 compares; memchr elsewhere), touching nothing else.
// BM_DecodeAgainstNulIndex runs the frame-and-decode pass and the index
// pass in turn on the same buffer and reports their ratio;
// BM_ReadPathAgainstNulIndex does the same with the frames read as the
// program reads a console's socket (64 KiB slices, read in place).
//
//   bench_decode [--stream=FILE]   the uncompressed recording (default: the
//                                  committed one, through gzip -dc)
//   bench_decode --record=FILE     records a new one (about 3 MB)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "broker/wire/ClientDecode.h"
#include "broker/wire/Frame.h"
#include "tests/trading/TradingWorld.h"

namespace kestrun {
namespace {

// Hands every byte on and keeps a copy of what came from the console once
// recording is on.
class RecordingTransport final : public Transport, public TransportEvents {
 public:
  RecordingTransport(std::unique_ptr<Transport> inner, std::string& out)
      : inner_(std::move(inner)), out_(out) {
    inner_->SetEvents(this);
  }
  void SetEvents(TransportEvents* events) override { events_ = events; }
  void Connect(std::string_view host, int port) override { inner_->Connect(host, port); }
  void Send(std::string_view bytes) override { inner_->Send(bytes); }
  void Close() override { inner_->Close(); }
  bool IsOpen() const override { return inner_->IsOpen(); }
  void OnConnected() override { events_->OnConnected(); }
  void OnReceived(std::string_view bytes) override {
    if (recording) out_.append(bytes);
    events_->OnReceived(bytes);
  }
  void OnClosed() override { events_->OnClosed(); }
  void OnConnectFailed(TransportError error, std::string_view detail) override {
    events_->OnConnectFailed(error, detail);
  }
  bool recording = false;

 private:
  std::unique_ptr<Transport> inner_;
  std::string& out_;
  TransportEvents* events_ = nullptr;
};

std::size_t CountFrames(std::string_view stream) {
  std::size_t frames = 0;
  for (wire::FrameView f = wire::SplitFrame(stream); f.status == wire::FrameStatus::Frame;
       f = wire::SplitFrame(stream)) {
    stream.remove_prefix(f.consumed);
    ++frames;
  }
  return frames;
}

constexpr std::size_t kRecordBytes = 3'000'000;

// One account on a console in fast mode, with market data and depth, the
// account's updates, and a Long Entry or Long Exit every quarter second.
int Record(const std::string& path) {
  sim::SimConfig config = testing::QuietConsoles();
  config.fast_mode = true;
  testing::TradingWorld w(1, RegistryStore::InMemory(), config);
  std::string stream;
  auto transport = std::make_unique<RecordingTransport>(w.network.MakeTransport(), stream);
  RecordingTransport& recorder = *transport;
  w.links[0] =
      std::make_unique<CTws>(TwsIndex::Tws1, std::move(transport), w.timers, w.clock, w.events);
  w.context.tws[0] = w.links[0].get();
  recorder.recording = false;
  w.ConnectAll();
  recorder.recording = true;  // after the handshake: frames only
  w.Run(500);
  CTws& link = w.link(1);
  std::string expiry;
  for (const sim::Instrument& i : w.consoles.catalogue().all()) {
    if (i.symbol == "ES" && i.IsFuture() && (expiry.empty() || i.contract_month < expiry))
      expiry = i.contract_month;
  }
  w.settings.contract.expiry = expiry;
  link.requestMarketData(1, "ES", "FUT", expiry, 0.0, "", "", "CME", "", "USD");
  link.requestMarketDepth(2, "ES", "FUT", expiry, 0.0, "", "", "CME", "USD", 10);
  w.reports.SubscribeAccountUpdates(TwsIndex::Tws1);
  w.SetQuote(6000.0, 6000.25);
  bool entry = true;
  while (stream.size() < kRecordBytes) {
    w.entry.OnActionButton(entry ? ActionButton::LongEntry : ActionButton::LongExit);
    entry = !entry;
    w.Run(250);
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(stream.data(), static_cast<std::streamsize>(stream.size()));
  std::cout << "recorded " << CountFrames(stream) << " frames, " << stream.size() << " bytes into "
            << path << "\n";
  return file ? 0 : 1;
}

std::string g_stream;

// Keeps nothing: the decoding alone is measured.
class Discard final : public wire::ServerMessageVisitor {};

std::vector<std::string_view> Bodies(std::string_view stream) {
  std::vector<std::string_view> bodies;
  for (wire::FrameView f = wire::SplitFrame(stream); f.status == wire::FrameStatus::Frame;
       f = wire::SplitFrame(stream)) {
    bodies.push_back(f.body);
    stream.remove_prefix(f.consumed);
  }
  return bodies;
}

void BM_DecodeRecordedStream(benchmark::State& state) {
  const std::vector<std::string_view> bodies = Bodies(g_stream);
  Discard sink;
  std::size_t malformed = 0;
  for (auto _ : state) {
    for (std::string_view body : bodies)
      malformed += wire::DecodeServerMessage(body, sink).malformed() ? 1 : 0;
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(bodies.size()));
  state.counters["frames"] = static_cast<double>(bodies.size());
  state.counters["malformed"] = static_cast<double>(malformed);
}
BENCHMARK(BM_DecodeRecordedStream)->Unit(benchmark::kMillisecond);

void BM_FrameAndDecodeRecordedStream(benchmark::State& state) {
  Discard sink;
  std::int64_t frames = 0;
  for (auto _ : state) {
    wire::FrameSplitter splitter;
    splitter.Append(g_stream);
    for (wire::FrameView f = splitter.Next(); f.status == wire::FrameStatus::Frame;
         f = splitter.Next()) {
      benchmark::DoNotOptimize(wire::DecodeServerMessage(f.body, sink));
      ++frames;
    }
  }
  state.SetItemsProcessed(frames);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(g_stream.size()));
}
BENCHMARK(BM_FrameAndDecodeRecordedStream)->Unit(benchmark::kMillisecond);

// The offset of every NUL in `bytes`, in order, into `index` (sized by the
// caller for the worst case and 64 entries more); returns how many. 64
// bytes a time: four 16-byte compares make one bit mask, whose set bits are
// written eight at a time without a branch per bit (the entries past the
// count are written over by the next block).
std::size_t IndexNuls(std::string_view bytes, std::vector<std::uint32_t>& index) {
  std::uint32_t* out = index.data();
  const char* const data = bytes.data();
  const std::size_t size = bytes.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const auto bits = [&](std::size_t at) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    return static_cast<std::uint64_t>(
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, zero))));
  };
  for (; i + 64 <= size; i += 64) {
    std::uint64_t mask = bits(i) | bits(i + 16) << 16 | bits(i + 32) << 32 | bits(i + 48) << 48;
    const int count = __builtin_popcountll(mask);
    const auto base = static_cast<std::uint32_t>(i);
    for (int written = 0; written < count; written += 8) {
      for (int k = 0; k < 8; ++k) {
        out[written + k] =
            base + static_cast<std::uint32_t>(__builtin_ctzll(mask | (std::uint64_t{1} << 63)));
        mask &= mask - 1;
      }
    }
    out += count;
  }
#endif
  while (i < size) {
    const void* hit = std::memchr(data + i, 0, size - i);
    if (hit == nullptr) break;
    i = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
    *out++ = static_cast<std::uint32_t>(i++);
  }
  return static_cast<std::size_t>(out - index.data());
}

void BM_NulIndexFloor(benchmark::State& state) {
  std::vector<std::uint32_t> index(g_stream.size() + 64);
  std::size_t nuls = 0;
  for (auto _ : state) {
    nuls = IndexNuls(g_stream, index);
    benchmark::DoNotOptimize(index.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(g_stream.size()));
  state.counters["nuls"] = static_cast<double>(nuls);
}
BENCHMARK(BM_NulIndexFloor)->Unit(benchmark::kMillisecond);

// `decode` and the NUL index on the same buffer, in turn, each timed: the
// decoder's time as a multiple of the floor's (the medians over the
// iterations).
template <typename Decode>
void AgainstNulIndex(benchmark::State& state, Decode&& decode) {
  using Clock = std::chrono::steady_clock;
  std::vector<std::uint32_t> index(g_stream.size() + 64);
  std::vector<double> decode_ms;
  std::vector<double> floor_ms;
  for (auto _ : state) {
    const auto start = Clock::now();
    decode();
    const auto middle = Clock::now();
    benchmark::DoNotOptimize(IndexNuls(g_stream, index));
    benchmark::ClobberMemory();
    const auto end = Clock::now();
    decode_ms.push_back(std::chrono::duration<double, std::milli>(middle - start).count());
    floor_ms.push_back(std::chrono::duration<double, std::milli>(end - middle).count());
  }
  const auto median = [](std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const double d = median(decode_ms);
  const double f = median(floor_ms);
  state.counters["decode_ms"] = d;
  state.counters["nul_index_ms"] = f;
  state.counters["decode_per_nul_index"] = f > 0 ? d / f : 0.0;
}

// The decode pass: a new splitter given the whole recording, as
// BM_FrameAndDecodeRecordedStream has it (it copies the 3 MB first).
void BM_DecodeAgainstNulIndex(benchmark::State& state) {
  Discard sink;
  AgainstNulIndex(state, [&] {
    wire::FrameSplitter splitter;
    splitter.Append(g_stream);
    for (wire::FrameView f = splitter.Next(); f.status == wire::FrameStatus::Frame;
         f = splitter.Next()) {
      benchmark::DoNotOptimize(wire::DecodeServerMessage(f.body, sink));
    }
  });
}
BENCHMARK(BM_DecodeAgainstNulIndex)->Unit(benchmark::kMillisecond);

// The decode pass as the program reads a console: the link's splitter lives
// as long as the link and reads each of the socket's slices of up to 64 KiB
// in place (only a frame cut by a slice's end is copied).
void BM_ReadPathAgainstNulIndex(benchmark::State& state) {
  constexpr std::size_t kReadSlice = 64 * 1024;
  Discard sink;
  wire::FrameSplitter splitter;
  AgainstNulIndex(state, [&] {
    const std::string_view stream = g_stream;
    for (std::size_t at = 0; at < stream.size(); at += kReadSlice) {
      const wire::FrameSplitter::Reading reading = splitter.Read(stream.substr(at, kReadSlice));
      for (wire::FrameView f = splitter.Next(); f.status == wire::FrameStatus::Frame;
           f = splitter.Next()) {
        benchmark::DoNotOptimize(wire::DecodeServerMessage(f.body, sink));
      }
    }
    splitter.Reset();  // a recording cut inside a frame starts each pass afresh
  });
}
BENCHMARK(BM_ReadPathAgainstNulIndex)->Unit(benchmark::kMillisecond);

bool Load(const std::string& path) {
  if (!path.empty()) {
    std::ifstream file(path, std::ios::binary);
    g_stream.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return static_cast<bool>(file) || !g_stream.empty();
  }
  const std::string command = "gzip -dc '" KESTRUN_DECODE_FIXTURE "'";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  char buffer[65536];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    g_stream.append(buffer, got);
  return pclose(pipe) == 0 && !g_stream.empty();
}

}  // namespace
}  // namespace kestrun

int main(int argc, char** argv) {
  std::string stream_path;
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a.substr(0, 9) == "--record=") return kestrun::Record(std::string(a.substr(9)));
    if (a.substr(0, 9) == "--stream=") {
      stream_path = a.substr(9);
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (!kestrun::Load(stream_path)) {
    std::cerr << "bench_decode: cannot read the recording\n";
    return 1;
  }
  int rest_count = static_cast<int>(rest.size());
  benchmark::Initialize(&rest_count, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
