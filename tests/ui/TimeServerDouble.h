#pragma once

// A Time protocol server of the test's own on loopback: it accepts one
// connection and answers it as told (four bytes, fewer, none, or not at all
// until released).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace kestrun::testing {

class TimeServerDouble {
 public:
  enum class Reply {
    FourBytes,     // the time, then close
    FourInPieces,  // the time two bytes at a time, then close
    TwoBytes,      // half the time, then close
    Nothing,       // close at once
    Silent,        // keep the connection open and send nothing until Release()
  };

  TimeServerDouble(Reply reply, std::uint32_t seconds_since_1900)
      : reply_(reply), seconds_(seconds_since_1900) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = 0;  // the system picks a free port
    ::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at);
    ::listen(listener_, 4);
    socklen_t size = sizeof at;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size);
    port_ = ntohs(at.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~TimeServerDouble() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  TimeServerDouble(const TimeServerDouble&) = delete;
  TimeServerDouble& operator=(const TimeServerDouble&) = delete;

  int port() const { return port_; }
  // A silent server now sends the four bytes.
  void Release() { released_ = true; }
  bool accepted() const { return accepted_; }

  // A loopback port nothing listens on.
  static int ClosedPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at);
    socklen_t size = sizeof at;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&at), &size);
    ::close(s);
    return ntohs(at.sin_port);
  }

 private:
  void Serve() {
    int client = -1;
    while (!stop_ && client < 0) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 10) > 0) client = ::accept(listener_, nullptr, nullptr);
    }
    if (client < 0) return;
    accepted_ = true;
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(seconds_ >> 24), static_cast<unsigned char>(seconds_ >> 16),
        static_cast<unsigned char>(seconds_ >> 8), static_cast<unsigned char>(seconds_)};
    switch (reply_) {
      case Reply::FourBytes:
        ::send(client, bytes, 4, MSG_NOSIGNAL);
        break;
      case Reply::FourInPieces:
        ::send(client, bytes, 2, MSG_NOSIGNAL);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ::send(client, bytes + 2, 2, MSG_NOSIGNAL);
        break;
      case Reply::TwoBytes:
        ::send(client, bytes, 2, MSG_NOSIGNAL);
        break;
      case Reply::Nothing:
        break;
      case Reply::Silent:
        while (!stop_ && !released_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (released_) ::send(client, bytes, 4, MSG_NOSIGNAL);
        break;
    }
    ::close(client);
  }

  Reply reply_;
  std::uint32_t seconds_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> released_{false};
  std::atomic<bool> accepted_{false};
  std::thread thread_;
};

}  // namespace kestrun::testing
