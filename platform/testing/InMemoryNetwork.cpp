#include "platform/testing/InMemoryNetwork.h"

#include <algorithm>

namespace kestrun::testing {

// One connected pair. Either side may close; the other then sees its close
// event when the queue is pumped, and nothing sent after a close arrives.
struct InMemoryNetwork::Link : ServerConnection {
  InMemoryNetwork* net = nullptr;
  StreamServer* server = nullptr;
  TransportEvents* client = nullptr;
  bool open = true;
  bool opened = false;  // the server has seen it open
  bool server_closed = false;
  int port = 0;
  std::size_t unsent = 0;  // sent by the server, not yet delivered to the client
  bool fail_write = false;

  void Send(std::string_view bytes) override {
    if (!open) return;
    if (fail_write) {
      open = false;
      auto self = Self();
      net->Post([self] {
        if (self->client != nullptr) self->client->OnClosed();
      });
      server->OnConnectionClosed(*this);
      return;
    }
    std::string copy(bytes);
    unsent += copy.size();
    auto self = Self();
    // Bytes sent before the server's own Close still arrive, as on a socket
    // (a console sends error 326 and then hangs up); the client's Close
    // clears `client` and stops them.
    net->Post(port, [self, copy = std::move(copy)] {
      self->unsent -= copy.size();
      if (self->client != nullptr) self->client->OnReceived(copy);
    });
  }
  void Close() override {
    if (!open) return;
    open = false;
    server_closed = true;
    auto self = Self();
    net->Post(port, [self] {
      if (self->client != nullptr) self->client->OnClosed();
    });
  }
  std::string PeerAddress() const override { return "127.0.0.1"; }
  std::size_t Unsent() const override { return unsent; }

  std::shared_ptr<Link> Self() {
    for (auto& l : net->links_) {
      if (l.get() == this) return l;
    }
    return nullptr;
  }
};

class InMemoryTransport final : public Transport {
 public:
  explicit InMemoryTransport(InMemoryNetwork& net) : net_(net) {}
  ~InMemoryTransport() override { Close(); }

  void SetEvents(TransportEvents* events) override {
    events_ = events;
    if (link_) link_->client = events;
  }

  void Connect(std::string_view host, int port) override {
    Close();
    const std::string h(host);
    auto* events = events_;
    if (!InMemoryNetwork::IsLocalHost(h)) {
      net_.Post(port, [events, h] {
        if (events) events->OnConnectFailed(TransportError::HostNotFound, "Host not found: " + h);
      });
      return;
    }
    StreamServer* server = net_.ServerAt(port);
    if (server == nullptr) {
      net_.Post(port, [events] {
        if (events) events->OnConnectFailed(TransportError::Refused, "Connection refused");
      });
      return;
    }
    auto link = std::make_shared<InMemoryNetwork::Link>();
    link->net = &net_;
    link->server = server;
    link->client = events_;
    link->port = port;
    net_.links_.push_back(link);
    link_ = link;
    net_.Post(port, [link] {
      if (!link->open) return;
      link->opened = true;
      link->server->OnConnectionOpened(*link);
      if (link->open && link->client) link->client->OnConnected();
    });
  }

  void Send(std::string_view bytes) override {
    if (!link_ || !link_->open) return;
    auto link = link_;
    std::string copy(bytes);
    // Bytes sent before the client's own Close still arrive, as a socket's
    // graceful close delivers them; the server's Close stops them.
    net_.Post(link->port, [link, copy = std::move(copy)] {
      if (link->opened && !link->server_closed) link->server->OnConnectionBytes(*link, copy);
    });
  }

  void Close() override {
    if (!link_) return;
    auto link = std::move(link_);
    link_.reset();
    link->client = nullptr;
    if (!link->open) return;
    link->open = false;
    net_.Post(link->port, [link] { link->server->OnConnectionClosed(*link); });
  }

  bool IsOpen() const override { return link_ && link_->open; }

 private:
  InMemoryNetwork& net_;
  TransportEvents* events_ = nullptr;
  std::shared_ptr<InMemoryNetwork::Link> link_;
};

InMemoryNetwork::InMemoryNetwork() = default;
InMemoryNetwork::~InMemoryNetwork() {
  for (auto& l : links_) {
    l->open = false;
    l->client = nullptr;
  }
}

void InMemoryNetwork::Listen(int port, StreamServer& server) { servers_[port] = &server; }
void InMemoryNetwork::StopListening(int port) { servers_.erase(port); }

void InMemoryNetwork::FailServerWrites(int port) {
  for (auto& l : links_) {
    if (l->port == port && l->open) l->fail_write = true;
  }
}

StreamServer* InMemoryNetwork::ServerAt(int port) {
  auto it = servers_.find(port);
  return it == servers_.end() ? nullptr : it->second;
}

std::unique_ptr<Transport> InMemoryNetwork::MakeTransport() {
  return std::make_unique<InMemoryTransport>(*this);
}

std::size_t InMemoryNetwork::Pump(std::size_t max_events) {
  std::size_t n = 0;
  while (!queue_.empty() && n < max_events) {
    auto event = std::move(queue_.front().event);
    queue_.pop_front();
    event();
    ++n;
  }
  ForgetClosedLinks();
  return n;
}

bool InMemoryNetwork::DeliverOne(std::uint64_t pick) {
  if (queue_.empty()) return false;
  std::vector<int> ports;
  for (const Queued& q : queue_) {
    if (std::find(ports.begin(), ports.end(), q.port) == ports.end()) ports.push_back(q.port);
  }
  const int port = ports[pick % ports.size()];
  const auto it = std::find_if(queue_.begin(), queue_.end(),
                               [port](const Queued& q) { return q.port == port; });
  auto event = std::move(it->event);
  queue_.erase(it);
  event();
  ForgetClosedLinks();
  return true;
}

// Links closed on both sides with nothing of theirs queued.
void InMemoryNetwork::ForgetClosedLinks() {
  std::erase_if(links_,
                [](const std::shared_ptr<Link>& l) { return !l->open && l.use_count() == 1; });
}

bool InMemoryNetwork::IsLocalHost(const std::string& host) {
  return host.empty() || host == "localhost" || host == "127.0.0.1";
}

}  // namespace kestrun::testing
