/*
 * Fetches a four-byte time value from a server over TCP without blocking past its limits on
 * connecting and receiving. The resolved addresses are tried in turn under one shared connect
 * deadline, and the first that connects gives the final answer, good or bad. Sockets are
 * non-blocking, so each wait goes through poll with the time still left.
 */
#include "platform/TimeServer.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>

namespace kestrun {
namespace {

using Outcome = TimeServerAnswer::Outcome;
using SteadyClock = std::chrono::steady_clock;

// Owns one descriptor and closes it on scope exit, so each failed address is closed before the
// next is tried. Copying is barred because two owners would close it twice.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Never negative, since poll takes a negative time-out as waiting without end.
int RemainingMs(SteadyClock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

// Waits for `events` on the socket until the deadline; false on time-out or failure.
bool WaitFor(int fd, short events, SteadyClock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int ready = ::poll(&p, 1, RemainingMs(deadline));
    if (ready > 0) return true;
    if (ready == 0) return false;
    // A signal only restarts the wait, with the time left computed anew, so interruptions do not
    // extend the deadline.
    if (errno != EINTR) return false;
  }
}

bool ConnectBefore(int fd, const addrinfo& to, SteadyClock::time_point deadline) {
  if (::connect(fd, to.ai_addr, to.ai_addrlen) == 0) return true;
  // After either error the connection attempt goes on in the background, so its end is awaited
  // below.
  if (errno != EINPROGRESS && errno != EINTR) return false;
  if (!WaitFor(fd, POLLOUT, deadline)) return false;
  // A socket turns writable when connecting fails as well as when it succeeds; SO_ERROR tells
  // which.
  int error = 0;
  socklen_t size = sizeof error;
  return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

TimeServerAnswer ReceiveFourBytes(int fd, int timeout_ms) {
  const SteadyClock::time_point deadline =
      SteadyClock::now() + std::chrono::milliseconds(timeout_ms);
  unsigned char bytes[4] = {};
  std::size_t got = 0;
  // The four bytes may come in pieces; fewer than four before the server
  // closes or goes silent is no time at all.
  while (got < sizeof bytes) {
    if (!WaitFor(fd, POLLIN, deadline)) return TimeServerAnswer{Outcome::CannotReceive, 0};
    const ssize_t n = ::recv(fd, bytes + got, sizeof bytes - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
      return TimeServerAnswer{Outcome::CannotReceive, 0};
    }
  }
  // The most significant byte comes first: 0, 0, 1, 2 reads as 258. Widening before the shift
  // keeps a high first byte out of the sign bit of an int.
  const std::uint32_t seconds = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                                (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
  return TimeServerAnswer{Outcome::Received, seconds};
}

}  // namespace

TimeServerAnswer AskTimeServer(const std::string& host, const TimeServerLimits& limits) {
  // An empty name would mean this machine to the resolver; here it means no server.
  if (host.empty()) return TimeServerAnswer{Outcome::CannotConnect, 0};
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(limits.port);
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr) {
    return TimeServerAnswer{Outcome::CannotConnect, 0};
  }
  const std::unique_ptr<addrinfo, void (*)(addrinfo*)> addresses(found, ::freeaddrinfo);

  const SteadyClock::time_point deadline =
      SteadyClock::now() + std::chrono::milliseconds(limits.connect_timeout_ms);
  bool made_a_socket = false;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    const Socket socket(
        ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
    if (socket.fd() < 0) continue;
    made_a_socket = true;
    if (!ConnectBefore(socket.fd(), *a, deadline)) {
      // Once the shared deadline has passed, further addresses are not tried; a quick refusal
      // moves on to the next.
      if (RemainingMs(deadline) == 0) break;
      continue;
    }
    return ReceiveFourBytes(socket.fd(), limits.receive_timeout_ms);
  }
  // CannotCreateSocket is reported only if no address yielded a socket.
  return TimeServerAnswer{made_a_socket ? Outcome::CannotConnect : Outcome::CannotCreateSocket, 0};
}

}  // namespace kestrun
