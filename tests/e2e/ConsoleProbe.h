#pragma once

// Asks a console on loopback which orders are working, as a client of its
// own: hello, startApi with its own client id, reqAllOpenOrders, then every
// openOrder until openOrderEnd. Blocking socket with a deadline; the wire
// encoders and decoders are the program's own.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "broker/wire/ClientDecode.h"
#include "broker/wire/ClientEncode.h"
#include "broker/wire/Frame.h"
#include "broker/wire/MessageIds.h"
#include "tests/e2e/ChildProcess.h"

namespace kestrun::e2e {

struct WorkingOrder {
  int client_id = 0;
  int order_id = 0;
  auto operator<=>(const WorkingOrder&) const = default;
};

struct ProbeResult {
  bool ok = false;
  std::string error;
  std::set<WorkingOrder> orders;
};

class Socket {
 public:
  Socket() = default;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }

  bool Connect(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  bool SendAll(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // The next whole frame's body; empty when the link closed, broke or the
  // deadline passed.
  std::string NextFrame(Deadline deadline) {
    for (;;) {
      const wire::FrameView f = splitter_.Next();
      if (f.status == wire::FrameStatus::Frame) return std::string(f.body);
      if (f.status == wire::FrameStatus::BadLength) return {};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return {};
      pollfd p{fd_, POLLIN, 0};
      const int ready = poll(&p, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return {};
      char buffer[8192];
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return {};
      splitter_.Append(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
  }

 private:
  int fd_ = -1;
  wire::FrameSplitter splitter_;
};

inline ProbeResult WorkingOrdersAt(int port, int client_id, Deadline deadline) {
  ProbeResult result;
  Socket socket;
  if (!socket.Connect(port)) {
    result.error = "cannot connect to port " + std::to_string(port);
    return result;
  }
  if (!socket.SendAll(wire::EncodeClientHello())) {
    result.error = "cannot send the hello";
    return result;
  }
  if (socket.NextFrame(deadline).empty()) {  // the server's version and time
    result.error = "no server hello";
    return result;
  }
  if (!socket.SendAll(wire::Encode(wire::StartApiRequest{client_id, ""})) ||
      !socket.SendAll(wire::Encode(wire::AllOpenOrdersRequest{}))) {
    result.error = "cannot send the requests";
    return result;
  }
  for (;;) {
    const std::string body = socket.NextFrame(deadline);
    if (body.empty()) {
      result.error = "no openOrderEnd before the deadline or the link closed";
      return result;
    }
    const int id = wire::PeekMessageId(body);
    if (id == wire::Number(wire::ServerMessageId::OpenOrderEnd)) break;
    if (id == wire::Number(wire::ServerMessageId::OpenOrder)) {
      wire::OpenOrderMessage m{};
      if (!wire::Decode(body, m).ok()) {
        result.error = "an openOrder that does not decode";
        return result;
      }
      result.orders.insert(WorkingOrder{m.client_id, m.order.order_id});
    }
  }
  result.ok = true;
  return result;
}

// What a console holds for its account: the position in each symbol and
// every working order with its side, type, quantity, group, parent and
// what it has filled.
struct HeldOrder {
  int order_id = 0;
  int parent_id = 0;
  std::string action;
  std::string order_type;
  int quantity = 0;
  std::string oca_group;
  int filled = 0;
};
struct ConsoleState {
  bool ok = false;
  std::string error;
  std::map<std::string, int> positions;  // by symbol
  std::vector<HeldOrder> orders;
};

inline ConsoleState ConsoleStateAt(int port, int client_id, Deadline deadline) {
  ConsoleState result;
  Socket socket;
  if (!socket.Connect(port) || !socket.SendAll(wire::EncodeClientHello()) ||
      socket.NextFrame(deadline).empty()) {
    result.error = "cannot reach the console at port " + std::to_string(port);
    return result;
  }
  if (!socket.SendAll(wire::Encode(wire::StartApiRequest{client_id, ""})) ||
      !socket.SendAll(wire::Encode(wire::AllOpenOrdersRequest{})) ||
      !socket.SendAll(wire::Encode(wire::PositionsRequest{}))) {
    result.error = "cannot send the requests";
    return result;
  }
  bool orders_done = false;
  bool positions_done = false;
  std::map<int, int> filled;  // by order id, from the order statuses
  while (!orders_done || !positions_done) {
    const std::string body = socket.NextFrame(deadline);
    if (body.empty()) {
      result.error = "no end of the orders and positions before the deadline";
      return result;
    }
    const int id = wire::PeekMessageId(body);
    if (id == wire::Number(wire::ServerMessageId::OpenOrderEnd)) orders_done = true;
    if (id == wire::Number(wire::ServerMessageId::PositionEnd)) positions_done = true;
    if (id == wire::Number(wire::ServerMessageId::OpenOrder)) {
      wire::OpenOrderMessage m{};
      if (!wire::Decode(body, m).ok()) continue;
      result.orders.push_back(
          HeldOrder{m.order.order_id, m.order.parent_id, m.order.action, m.order.order_type,
                    wire::QuantityToInt(m.order.total_quantity), m.order.oca_group, 0});
    }
    if (id == wire::Number(wire::ServerMessageId::OrderStatus)) {
      wire::OrderStatusMessage m{};
      if (wire::Decode(body, m).ok()) filled[m.order_id] = m.filled;
    }
    if (id == wire::Number(wire::ServerMessageId::PositionData)) {
      wire::PositionMessage m{};
      if (!wire::Decode(body, m).ok()) continue;
      result.positions[std::string(m.symbol)] += wire::QuantityToInt(m.position);
    }
  }
  for (HeldOrder& o : result.orders) {
    const auto f = filled.find(o.order_id);
    if (f != filled.end()) o.filled = f->second;
  }
  result.ok = true;
  return result;
}

// How a console treats the children of a parent that has filled in part.
enum class PartlyFilledParent {
  HoldsChildren,   // nothing works until the parent has filled completely
  ReleasesInTurn,  // the children's groups take what the parent filled in turn
};

struct Cover {
  int position = 0;                // of the symbol, signed
  int covered = 0;                 // contracts a working stop of the closing side would close
  int bare = 0;                    // contracts no working stop would close
  int over = 0;                    // stops beyond the position: they would open the other side
  bool part_filled_entry = false;  // a parent with children has filled in part
};

// What the working stops of the closing side cover. The stops of one group
// reduce one another, so a group covers as much as its largest live stop;
// a stop held for a parent that still works covers nothing, unless the
// console releases children with their parent's fills, as much as its group
// takes of what the parent filled.
inline Cover CoverAt(const ConsoleState& state, const std::string& symbol,
                     PartlyFilledParent reading) {
  Cover cover;
  const auto p = state.positions.find(symbol);
  cover.position = p == state.positions.end() ? 0 : p->second;
  const std::string closing = cover.position > 0 ? "SELL" : "BUY";
  std::map<int, const HeldOrder*> working;
  for (const HeldOrder& o : state.orders) working[o.order_id] = &o;
  // A parent's filled quantity, taken by its children's groups in the order sent.
  std::map<int, std::map<std::string, int>> allowance;  // parent -> group -> contracts
  const auto group_of = [](const HeldOrder& o) {
    return o.oca_group.empty() ? "#" + std::to_string(o.order_id) : "=" + o.oca_group;
  };
  for (const auto& [id, parent] : working) {
    int left = parent->filled;
    std::vector<std::pair<std::string, int>> groups;
    for (const auto& [child_id, child] : working) {
      if (child->parent_id != id) continue;
      if (parent->filled > 0) cover.part_filled_entry = true;
      auto g = std::find_if(groups.begin(), groups.end(),
                            [&](const auto& e) { return e.first == group_of(*child); });
      if (g == groups.end()) {
        groups.emplace_back(group_of(*child), child->quantity);
      } else {
        g->second = std::max(g->second, child->quantity);
      }
    }
    for (const auto& [group, share] : groups) {
      const int taken = std::min(share, left);
      left -= taken;
      allowance[id][group] = taken;
    }
  }
  std::map<std::string, int> groups;  // group -> its largest live stop
  for (const HeldOrder& o : state.orders) {
    if (cover.position == 0) break;
    if ((o.order_type != "STP" && o.order_type != "TRAIL") || o.action != closing) continue;
    int live = o.quantity - o.filled;
    if (o.parent_id != 0 && working.count(o.parent_id) != 0) {
      live = reading == PartlyFilledParent::HoldsChildren
                 ? 0
                 : std::min(live, allowance[o.parent_id][group_of(o)]);
    }
    int& group = groups[group_of(o)];
    group = std::max(group, live);
  }
  for (const auto& [group, live] : groups) cover.covered += live;
  const int size = std::abs(cover.position);
  cover.bare = std::max(0, size - cover.covered);
  cover.over = std::max(0, cover.covered - size);
  return cover;
}

}  // namespace kestrun::e2e
