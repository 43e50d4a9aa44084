#include "qt/net/TcpListener.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>

namespace kestrun {

class TcpListener::Connection final : public QObject, public ServerConnection {
 public:
  Connection(QTcpSocket* socket, StreamServer& server) : socket_(socket), server_(server) {
    socket_->setParent(this);
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    peer_ = socket_->peerAddress().toString().toStdString();
    connect(socket_, &QTcpSocket::readyRead, this, [this] { Read(); });
    connect(socket_, &QTcpSocket::disconnected, this, [this] { Lost(); });
  }

  ~Connection() override {
    QObject::disconnect(socket_, nullptr, this, nullptr);
    // Going with the listener: the server must forget this connection.
    if (!closed_) {
      closed_ = true;
      server_.OnConnectionClosed(*this);
    }
  }

  void Open() {
    server_.OnConnectionOpened(*this);
    Read();  // bytes that came with the connection
  }

  void Send(std::string_view bytes) override {
    if (closed_) return;
    socket_->write(bytes.data(), static_cast<qint64>(bytes.size()));
    // To the system at once, as far as it takes them: left to the socket's
    // write notifier, one buffered block went out per turn of the event loop.
    socket_->flush();
  }

  std::size_t Unsent() const override { return static_cast<std::size_t>(socket_->bytesToWrite()); }

  void Close() override {
    if (closed_) return;
    closed_ = true;
    // Pending output is still written; the object goes once the socket is down.
    socket_->disconnectFromHost();
    if (socket_->state() == QAbstractSocket::UnconnectedState) deleteLater();
  }

  std::string PeerAddress() const override { return peer_; }

 private:
  void Read() {
    while (!closed_ && socket_->bytesAvailable() > 0) {
      const QByteArray bytes = socket_->readAll();
      server_.OnConnectionBytes(
          *this, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }
  }

  void Lost() {
    if (!closed_) {
      closed_ = true;
      server_.OnConnectionClosed(*this);
    }
    deleteLater();
  }

  QTcpSocket* socket_;
  StreamServer& server_;
  std::string peer_;
  bool closed_ = false;
};

TcpListener::TcpListener(StreamServer& server, QObject* parent)
    : QObject(parent), stream_server_(server) {
  connect(&server_, &QTcpServer::newConnection, this, [this] { Accept(); });
}

TcpListener::~TcpListener() { Close(); }

bool TcpListener::Listen(const std::string& address, int port, std::string& error) {
  QHostAddress host;
  if (address.empty() || address == "localhost") {
    host = QHostAddress(QHostAddress::LocalHost);
  } else if (!host.setAddress(QString::fromStdString(address))) {
    error = "not an IP address: " + address;
    return false;
  }
  if (port < 0 || port > 65535) {
    error = "not a port number: " + std::to_string(port);
    return false;
  }
  if (!server_.listen(host, static_cast<quint16>(port))) {
    error = server_.errorString().toStdString();
    return false;
  }
  return true;
}

void TcpListener::Close() { server_.close(); }

void TcpListener::Accept() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    auto* connection = new Connection(socket, stream_server_);
    connection->setParent(this);
    connection->Open();
  }
}

}  // namespace kestrun
