/*
 * Plays the server end of a connection for tests. Bytes gather per connection until the prefix is
 * complete, then are cut into frames: the first is the version text, later ones are requests
 * decoded back into this object's own handlers. The mode decides where the exchange stops or
 * breaks off.
 */
#include "tests/broker/FakeConsole.h"

#include "broker/wire/ClientDecode.h"

namespace kestrun::testing {

void FakeConsole::SendRawAll(std::string_view bytes) {
  for (auto& [connection, session] : sessions_) connection->Send(bytes);
}

// The map is emptied before the first Close, so a close notification that erases its session
// cannot disturb this loop.
void FakeConsole::HangUpAll() {
  auto sessions = std::move(sessions_);
  sessions_.clear();
  for (auto& [connection, session] : sessions) connection->Close();
}

void FakeConsole::OnConnectionOpened(ServerConnection& connection) {
  sessions_[&connection] = Session{};
  ++opened;
}

void FakeConsole::OnConnectionClosed(ServerConnection& connection) {
  sessions_.erase(&connection);
  ++closed_by_client;
}

void FakeConsole::OnConnectionBytes(ServerConnection& connection, std::string_view bytes) {
  auto it = sessions_.find(&connection);
  // A connection that was hung up has no session, and its late bytes are ignored.
  if (it == sessions_.end()) return;
  Session& s = it->second;
  s.buffer.append(bytes);
  if (!s.prefix_seen) {
    if (s.buffer.size() < wire::kApiPrefix.size()) return;
    hello_bytes.assign(s.buffer, 0, wire::kApiPrefix.size());
    if (s.buffer.compare(0, wire::kApiPrefix.size(), wire::kApiPrefix) != 0) {
      saw_malformed = true;
      return;
    }
    s.buffer.erase(0, wire::kApiPrefix.size());
    s.prefix_seen = true;
  }
  // One delivery may hold several frames or part of one; an incomplete tail waits in the buffer
  // for more bytes.
  for (;;) {
    const wire::FrameView frame = wire::SplitFrame(s.buffer);
    if (frame.status != wire::FrameStatus::Frame) {
      if (frame.status == wire::FrameStatus::BadLength) saw_malformed = true;
      return;
    }
    // Copied because the erase below changes the buffer the body was cut from.
    const std::string body(frame.body);
    s.buffer.erase(0, frame.consumed);
    if (!s.version_seen) {
      s.version_seen = true;
      version_text = body;
      switch (mode) {
        case Mode::Stall:
          return;
        case Mode::HangUp:
          // Closes every connection, not just this one, and ends the life of `s`, hence the
          // immediate return.
          HangUpAll();
          return;
        default:
          break;
      }
      wire::ServerHelloMessage hello;
      hello.server_version = server_version;
      hello.connection_time = connection_time;
      connection.Send(wire::Encode(hello));
      continue;
    }
    message_ids.push_back(wire::PeekMessageId(body));
    // OnStartApi answers through current_, which is set only while a request is being decoded.
    current_ = &connection;
    const wire::DecodeResult r = wire::DecodeClientMessage(body, *this);
    current_ = nullptr;
    if (r.malformed()) saw_malformed = true;
    // A handler may have erased this session, and another pass would then use a dangling `s`.
    if (sessions_.find(&connection) == sessions_.end()) return;  // hung up
  }
}

void FakeConsole::OnStartApi(const wire::StartApiRequest& r) {
  start_api.push_back(r);
  ServerConnection& c = *current_;
  if (mode == Mode::ClientIdInUse) {
    wire::ErrorMessage e;
    e.id = -1;
    e.code = 326;
    e.text = "Unable to connect as the client id is already in use. Retry with a unique client id.";
    c.Send(wire::Encode(e));
    // Erased before Close, so the loop in OnConnectionBytes finds the session gone and stops.
    sessions_.erase(&c);
    c.Close();
    return;
  }
  if (mode == Mode::HelloOnly) return;
  wire::ManagedAccountsMessage m;
  m.accounts = accounts;
  c.Send(wire::Encode(m));
  if (mode == Mode::NoNextId) return;
  wire::NextValidIdMessage n;
  n.order_id = next_valid_id;
  c.Send(wire::Encode(n));
  wire::ErrorMessage farm;
  farm.id = -1;
  farm.code = 2104;
  farm.text = "Market data farm connection is OK:usfarm";
  c.Send(wire::Encode(farm));
}

}  // namespace kestrun::testing
