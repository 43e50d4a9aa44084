#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Transport.h"

namespace kestrun::testing {

// A loopback network in memory: servers listen on port numbers, client
// transports connect to them. Nothing is delivered from inside a call; every
// connect, byte chunk and close waits in one queue until the test pumps it,
// so both sides see the same interleaving a socket pair would give.
class InMemoryNetwork {
 public:
  InMemoryNetwork();
  ~InMemoryNetwork();
  InMemoryNetwork(const InMemoryNetwork&) = delete;
  InMemoryNetwork& operator=(const InMemoryNetwork&) = delete;

  void Listen(int port, StreamServer& server);
  void StopListening(int port);
  std::unique_ptr<Transport> MakeTransport();

  // Delivers queued events, including those that deliveries queue, up to a
  // bound; returns how many were delivered.
  std::size_t Pump(std::size_t max_events = 1'000'000);
  bool Idle() const { return queue_.empty(); }
  // Delivers one event as a seeded scheduler picks it: the oldest event of
  // one of the ports that have any waiting (`pick` modulo their count), so
  // each connection keeps its order while different connections interleave
  // in every way a set of sockets could. False when nothing waits.
  bool DeliverOne(std::uint64_t pick);
  std::size_t Waiting() const { return queue_.size(); }

  // Every connection now open to this port: the server's next write on it
  // finds the peer gone, as a write to a reset socket does; the connection
  // closes and the server is told so from inside that write.
  void FailServerWrites(int port);

  // Hosts that resolve: "", "localhost" and "127.0.0.1"; others are unknown.
  static bool IsLocalHost(const std::string& host);

  // Internal plumbing shared with the transport and connection objects.
  struct Link;
  void Post(std::function<void()> event) { Post(0, std::move(event)); }
  // An event of one port's connection: events of a port stay in order.
  void Post(int port, std::function<void()> event) {
    queue_.push_back(Queued{port, std::move(event)});
  }
  StreamServer* ServerAt(int port);

 private:
  void ForgetClosedLinks();

  std::map<int, StreamServer*> servers_;
  struct Queued {
    int port = 0;
    std::function<void()> event;
  };
  std::deque<Queued> queue_;
  std::vector<std::shared_ptr<Link>> links_;
  friend class InMemoryTransport;
};

}  // namespace kestrun::testing
