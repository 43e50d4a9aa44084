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

#include <chrono>
#include <set>
#include <string>
#include <string_view>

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

}  // namespace kestrun::e2e
