#pragma once

#include <QObject>
#include <QTcpServer>

#include <string>

#include "platform/Transport.h"

namespace kestrun {

// Serves one StreamServer on a TCP port with a QTcpServer on the UI thread.
// Each accepted socket becomes a ServerConnection; bytes and closes reach
// the server from the event loop.
class TcpListener final : public QObject {
  Q_OBJECT

 public:
  explicit TcpListener(StreamServer& server, QObject* parent = nullptr);
  ~TcpListener() override;

  // Binds address:port ("127.0.0.1" unless told otherwise). On failure
  // returns false with the reason in error (e.g. the port is in use).
  bool Listen(const std::string& address, int port, std::string& error);
  void Close();
  bool IsListening() const { return server_.isListening(); }
  int port() const { return static_cast<int>(server_.serverPort()); }

 private:
  class Connection;
  void Accept();

  StreamServer& stream_server_;
  QTcpServer server_;
};

}  // namespace kestrun
