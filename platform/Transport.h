#pragma once

#include <cstddef>

#include <string>
#include <string_view>

namespace kestrun {

enum class TransportError { Refused, HostNotFound, TimedOut, Other };

class TransportEvents {
 public:
  virtual ~TransportEvents() = default;
  virtual void OnConnected() = 0;
  virtual void OnReceived(std::string_view bytes) = 0;
  // The peer closed the stream or it was lost. Not called for our own Close.
  virtual void OnClosed() = 0;
  virtual void OnConnectFailed(TransportError error, std::string_view detail) = 0;
};

// A client byte stream to host:port. Everything is asynchronous: results come
// back through TransportEvents on the same (UI) thread, never from inside a call.
class Transport {
 public:
  virtual ~Transport() = default;
  virtual void SetEvents(TransportEvents* events) = 0;
  virtual void Connect(std::string_view host, int port) = 0;
  virtual void Send(std::string_view bytes) = 0;
  // What was sent before still reaches the peer (within a short bound); no
  // event follows.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
};

// The server side of one accepted stream.
class ServerConnection {
 public:
  virtual ~ServerConnection() = default;
  virtual void Send(std::string_view bytes) = 0;
  // What was sent before still reaches the peer (within a short bound); no
  // event follows.
  virtual void Close() = 0;  // the server hangs up; no OnConnectionClosed follows
  virtual std::string PeerAddress() const = 0;
  // Bytes sent that the peer has not taken yet and still wait on this side:
  // how far a slow reader lags behind.
  virtual std::size_t Unsent() const = 0;
};

// What a listening service implements; a network adapter (loopback TCP or the
// in-memory network of the tests) calls it. Connection pointers stay valid
// until OnConnectionClosed returns or the server called Close on them.
class StreamServer {
 public:
  virtual ~StreamServer() = default;
  virtual void OnConnectionOpened(ServerConnection& connection) = 0;
  virtual void OnConnectionBytes(ServerConnection& connection, std::string_view bytes) = 0;
  virtual void OnConnectionClosed(ServerConnection& connection) = 0;
};

}  // namespace kestrun
