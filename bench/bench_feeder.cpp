// A stamped market feed in front of a console: the program connects here,
// the feeder passes the whole conversation through to a quiet console
// behind it (kestrun-sim at its slow pace: handshake, contract details,
// orders, fills, account), and in place of that console's own market data
// for the ticker and the book the program subscribed it sends ticks and
// depth of its own at a set rate. Every millisecond's batch ends with a
// tickString (tick type 45) carrying the batch's send time, the steady clock
// in nanoseconds, so a reader on the same machine (bench_load) can tell how
// old the quote it paints is.
//
//   kestrun-sim --ports 41900 &
//   bench_feeder --listen=41901 --upstream=41900 --rate=2000000 --seconds=20 &
//   bench_load --console=41901 --ladder --seconds=10
//
// The prices start at the console's own bid, so orders placed through the
// feeder meet a market near theirs. What the socket does not take waits in
// the feeder up to a bound; beyond it a batch is dropped and counted, so the
// report says what was offered (written to the socket), not what was meant.
// The report goes to standard error at the end.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "broker/wire/Fields.h"
#include "broker/wire/Frame.h"
#include "broker/wire/MessageIds.h"

namespace {

using namespace kestrun;
using SteadyClock = std::chrono::steady_clock;

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch())
      .count();
}

struct Options {
  int listen_port = 0;
  int upstream_port = 0;
  std::int64_t rate = 100'000;   // tick messages a second
  std::int64_t depth_rate = -1;  // depth messages a second; -1: 0.4 of the ticks
  double seconds = 60.0;         // the feeder ends after this long
  std::size_t max_queued = 8u << 20;
};

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    auto value = [&a](std::string_view name) -> const char* {
      return a.substr(0, name.size()) == name ? a.data() + name.size() : nullptr;
    };
    if (const char* v = value("--listen=")) {
      o.listen_port = std::atoi(v);
    } else if (const char* u = value("--upstream=")) {
      o.upstream_port = std::atoi(u);
    } else if (const char* r = value("--rate=")) {
      o.rate = std::atoll(r);
    } else if (const char* d = value("--depth-rate=")) {
      o.depth_rate = std::atoll(d);
    } else if (const char* s = value("--seconds=")) {
      o.seconds = std::atof(s);
    } else {
      return false;
    }
  }
  if (o.depth_rate < 0) o.depth_rate = o.rate * 2 / 5;
  return o.listen_port > 0 && o.listen_port <= 65535 && o.upstream_port > 0 &&
         o.upstream_port <= 65535 && o.rate >= 0 && o.rate <= 10'000'000 &&
         o.depth_rate <= 10'000'000 && o.seconds > 0 && o.seconds <= 3600;
}

// Bytes waiting for one socket.
struct Outbox {
  std::string bytes;
  std::size_t head = 0;
  std::size_t size() const { return bytes.size() - head; }
  // Writes what the socket takes; false when the peer is gone.
  bool WriteTo(int fd) {
    while (size() > 0) {
      const ssize_t n = ::send(fd, bytes.data() + head, size(), MSG_NOSIGNAL);
      if (n > 0) {
        head += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n < 0 && errno == EINTR) continue;
      return false;
    }
    if (head == bytes.size()) {
      bytes.clear();
      head = 0;
    } else if (head > (1u << 20)) {
      bytes.erase(0, head);
      head = 0;
    }
    return true;
  }
};

// The first two fields of a frame body: the message id, then the version or
// the first value; `field(n)` the n-th field (0 = the id).
std::string_view Field(std::string_view body, int n) {
  for (int i = 0; i < n; ++i) {
    const std::size_t nul = body.find('\0');
    if (nul == std::string_view::npos) return {};
    body.remove_prefix(nul + 1);
  }
  const std::size_t nul = body.find('\0');
  return nul == std::string_view::npos ? std::string_view{} : body.substr(0, nul);
}
int IntField(std::string_view body, int n) {
  return std::atoi(std::string(Field(body, n)).c_str());
}

// ES-like prices on a quarter-point grid, written from whole ticks.
void AppendPrice(wire::FieldWriter& w, std::int64_t ticks) {
  char text[32];
  const std::int64_t whole = ticks / 4;
  static constexpr const char* kFractions[4] = {"", ".25", ".5", ".75"};
  std::snprintf(text, sizeof text, "%lld%s", static_cast<long long>(whole), kFractions[ticks % 4]);
  w.String(text);
}

class Feed {
 public:
  explicit Feed(std::uint64_t seed) : random_(seed) {}

  int ticker = -1;        // the program's market-data ticker id
  int depth_ticker = -1;  // its book's
  int rows = 10;          // the rows it asked for
  std::optional<std::int64_t> bid_ticks;
  bool book_sent = false;

  // One tick message (price ticks carry their size, as the console sends them).
  void AppendTick(std::string& out) {
    const int step = static_cast<int>(cycle_++ % 10);
    if (step == 2 && (random_() & 7) == 0) *bid_ticks += (random_() & 1) ? 1 : -1;
    const std::int64_t bid = *bid_ticks;
    const std::int64_t ask = bid + 1;
    const int size = 1 + static_cast<int>(random_() % 40);
    switch (step) {
      case 0:
      case 3:
      case 9:
        Size(out, 0, size);
        break;
      case 1:
      case 5:
        Size(out, 3, size);
        break;
      case 2:
        Price(out, 1, bid, size, 1);
        break;
      case 4:
        Price(out, 2, ask, size, 1);
        break;
      case 6:
        last_ = (random_() & 1) ? bid : ask;
        Price(out, 4, last_, 1 + size % 5, 0);
        break;
      case 7:
        Size(out, 5, 1 + size % 5);
        break;
      default:
        volume_ += 1 + size % 5;
        Size(out, 8, static_cast<int>(volume_));
        break;
    }
  }

  // One depth message: the book's ten rows a side around the quote.
  void AppendDepth(std::string& out) {
    const int row = static_cast<int>(depth_cycle_ % static_cast<std::uint64_t>(rows));
    const int side = static_cast<int>((depth_cycle_ / static_cast<std::uint64_t>(rows)) % 2);
    ++depth_cycle_;
    const std::int64_t price = side == 1 ? *bid_ticks - row : *bid_ticks + 1 + row;
    Depth(out, row, 1, side, price, 1 + static_cast<int>(random_() % 200));
  }

  void AppendBook(std::string& out) {
    for (int side = 0; side < 2; ++side) {
      for (int row = 0; row < rows; ++row) {
        const std::int64_t price = side == 1 ? *bid_ticks - row : *bid_ticks + 1 + row;
        Depth(out, row, 0, side, price, 10 + row);
      }
    }
    book_sent = true;
  }

  void AppendStamp(std::string& out, std::int64_t ns) {
    const std::size_t start = wire::BeginFrame(out);
    wire::FieldWriter w(out);
    w.Int(wire::Number(wire::ServerMessageId::TickString)).Int(6).Int(ticker).Int(45);
    w.String(std::to_string(ns));
    wire::EndFrame(out, start);
  }

 private:
  void Price(std::string& out, int type, std::int64_t ticks, int size, int attr) {
    const std::size_t start = wire::BeginFrame(out);
    wire::FieldWriter w(out);
    w.Int(wire::Number(wire::ServerMessageId::TickPrice)).Int(6).Int(ticker).Int(type);
    AppendPrice(w, ticks);
    w.Int(size).Int(attr);
    wire::EndFrame(out, start);
  }
  void Size(std::string& out, int type, int size) {
    const std::size_t start = wire::BeginFrame(out);
    wire::FieldWriter(out)
        .Int(wire::Number(wire::ServerMessageId::TickSize))
        .Int(6)
        .Int(ticker)
        .Int(type)
        .Int(size);
    wire::EndFrame(out, start);
  }
  void Depth(std::string& out, int row, int operation, int side, std::int64_t ticks, int size) {
    const std::size_t start = wire::BeginFrame(out);
    wire::FieldWriter w(out);
    w.Int(wire::Number(wire::ServerMessageId::MarketDepth))
        .Int(1)
        .Int(depth_ticker)
        .Int(row)
        .Int(operation)
        .Int(side);
    AppendPrice(w, ticks);
    w.Int(size);
    wire::EndFrame(out, start);
  }

  std::mt19937_64 random_;
  std::uint64_t cycle_ = 0;
  std::uint64_t depth_cycle_ = 0;
  std::int64_t last_ = 0;
  std::int64_t volume_ = 1000;
};

int Listen(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int ConnectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void NonBlocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

bool IsMarketData(std::string_view body, const Feed& feed) {
  const std::string_view id = Field(body, 0);
  const int ticker = IntField(body, 2);
  if (id == "1" || id == "2" || id == "46" || id == "45")
    return feed.ticker >= 0 && ticker == feed.ticker;
  if (id == "12" || id == "13") return feed.depth_ticker >= 0 && ticker == feed.depth_ticker;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (argc == 1) {
    // `make bench` runs every bench without arguments: this one needs a console.
    std::fprintf(stderr, "bench_feeder: a feed in front of a console; see docs/benchmarks.md\n");
    return 0;
  }
  if (!ParseOptions(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: bench_feeder --listen=PORT --upstream=PORT [--rate=TICKS_PER_S]"
                 " [--depth-rate=DEPTH_PER_S] [--seconds=N]\n");
    return 2;
  }
  const int listener = Listen(o.listen_port);
  if (listener < 0) {
    std::fprintf(stderr, "bench_feeder: cannot listen on %d: %s\n", o.listen_port,
                 std::strerror(errno));
    return 1;
  }
  std::fprintf(stderr, "bench_feeder: listening on 127.0.0.1:%d, console at %d, %lld ticks/s\n",
               o.listen_port, o.upstream_port, static_cast<long long>(o.rate));
  const std::int64_t end_ns = NowNs() + static_cast<std::int64_t>(o.seconds * 1e9);
  pollfd lp{listener, POLLIN, 0};
  while (::poll(&lp, 1, 100) == 0) {
    if (NowNs() > end_ns) return 0;
  }
  const int client = ::accept(listener, nullptr, nullptr);
  const int upstream = ConnectTo(o.upstream_port);
  if (client < 0 || upstream < 0) {
    std::fprintf(stderr, "bench_feeder: no client or no console at %d\n", o.upstream_port);
    return 1;
  }
  NonBlocking(client);
  NonBlocking(upstream);

  Feed feed(7);
  Outbox to_client;
  Outbox to_upstream;
  wire::FrameSplitter from_client;
  wire::FrameSplitter from_upstream;
  std::size_t prefix_left = wire::kApiPrefix.size();
  std::string batch;
  std::int64_t ticks_made = 0;
  std::int64_t depth_made = 0;
  std::int64_t ticks_dropped = 0;
  std::int64_t bytes_to_client = 0;
  std::int64_t feed_start_ns = 0;
  std::int64_t ticks_offered = 0;  // in batches handed to the socket's queue
  std::int64_t depth_offered = 0;
  std::int64_t stamps = 0;
  std::int64_t last_batch_ns = 0;
  char buffer[1 << 16];
  bool open = true;
  while (open && NowNs() < end_ns) {
    pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
    if (to_client.size() > 0) fds[0].events |= POLLOUT;
    if (to_upstream.size() > 0) fds[1].events |= POLLOUT;
    ::poll(fds, 2, 1);
    // The program's requests go through; its subscriptions name the tickers.
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0 && !(n < 0 && errno == EAGAIN)) break;
      if (n > 0) {
        std::string_view in(buffer, static_cast<std::size_t>(n));
        to_upstream.bytes.append(in);
        const std::size_t skip = std::min(prefix_left, in.size());
        prefix_left -= skip;
        in.remove_prefix(skip);
        from_client.Append(in);
        for (wire::FrameView f = from_client.Next(); f.status == wire::FrameStatus::Frame;
             f = from_client.Next()) {
          const std::string_view id = Field(f.body, 0);
          if (id == "1") feed.ticker = IntField(f.body, 2);
          if (id == "2" && IntField(f.body, 2) == feed.ticker) feed.ticker = -1;
          if (id == "10") {
            feed.depth_ticker = IntField(f.body, 2);
            feed.rows = std::clamp(IntField(f.body, 15), 1, 10);  // after the contract's 12 fields
            feed.book_sent = false;
          }
          if (id == "11" && IntField(f.body, 2) == feed.depth_ticker) feed.depth_ticker = -1;
        }
      }
    }
    // The console's answers go through, but its market data for those tickers does not.
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = ::recv(upstream, buffer, sizeof buffer, 0);
      if (n <= 0 && !(n < 0 && errno == EAGAIN)) break;
      if (n > 0) {
        from_upstream.Append(std::string_view(buffer, static_cast<std::size_t>(n)));
        for (wire::FrameView f = from_upstream.Next(); f.status == wire::FrameStatus::Frame;
             f = from_upstream.Next()) {
          if (!feed.bid_ticks && feed.ticker >= 0 && Field(f.body, 0) == "1" &&
              IntField(f.body, 2) == feed.ticker && IntField(f.body, 3) == 1) {
            feed.bid_ticks = static_cast<std::int64_t>(
                std::atof(std::string(Field(f.body, 4)).c_str()) * 4.0 + 0.5);
          }
          if (IsMarketData(f.body, feed)) continue;
          wire::AppendFrame(to_client.bytes, f.body);
        }
      }
    }
    // The feed: what is due since it began, in one batch, stamped.
    if (feed.ticker >= 0 && feed.bid_ticks) {
      const std::int64_t now = NowNs();
      if (feed_start_ns == 0) feed_start_ns = now;
      const double since = static_cast<double>(now - feed_start_ns) / 1e9;
      const auto ticks_due = static_cast<std::int64_t>(since * static_cast<double>(o.rate));
      const auto depth_due =
          feed.depth_ticker >= 0
              ? static_cast<std::int64_t>(since * static_cast<double>(o.depth_rate))
              : depth_made;
      if (now - last_batch_ns >= 1'000'000 && ticks_due > ticks_made) {
        last_batch_ns = now;
        batch.clear();
        if (feed.depth_ticker >= 0 && !feed.book_sent) feed.AppendBook(batch);
        const std::int64_t t = ticks_due - ticks_made;
        const std::int64_t d = depth_due - depth_made;
        // Ticks and depth interleaved, as a console's batch mixes them.
        for (std::int64_t i = 0, j = 0; i < t || j < d;) {
          if (i < t) {
            feed.AppendTick(batch);
            ++i;
          }
          if (j < d && (i >= t || j * t <= i * d)) {
            feed.AppendDepth(batch);
            ++j;
          }
        }
        ticks_made = ticks_due;
        depth_made = std::max(depth_made, depth_due);
        if (to_client.size() > o.max_queued) {
          ticks_dropped += t;
        } else {
          feed.AppendStamp(batch, NowNs());
          to_client.bytes.append(batch);
          ticks_offered += t;
          depth_offered += d;
          ++stamps;
        }
      }
    }
    const std::size_t before = to_client.size();
    if (!to_client.WriteTo(client) || !to_upstream.WriteTo(upstream)) open = false;
    bytes_to_client += static_cast<std::int64_t>(before - to_client.size());
  }
  const double fed_s = feed_start_ns ? static_cast<double>(NowNs() - feed_start_ns) / 1e9 : 0.0;
  std::fprintf(stderr,
               "bench_feeder: fed %.2f s: ticks offered %lld (%.0f /s), depth %lld (%.0f /s), "
               "ticks dropped for a full queue %lld, %lld stamped batches, %.1f MB written, "
               "%zu bytes still queued\n",
               fed_s, static_cast<long long>(ticks_offered),
               fed_s > 0 ? static_cast<double>(ticks_offered) / fed_s : 0.0,
               static_cast<long long>(depth_offered),
               fed_s > 0 ? static_cast<double>(depth_offered) / fed_s : 0.0,
               static_cast<long long>(ticks_dropped), static_cast<long long>(stamps),
               static_cast<double>(bytes_to_client) / 1e6, to_client.size());
  ::close(client);
  ::close(upstream);
  ::close(listener);
  return 0;
}
