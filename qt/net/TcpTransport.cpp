#include "qt/net/TcpTransport.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QString>

#include <string>

namespace kestrun {

TcpTransport::TcpTransport(int connect_timeout_ms, QObject* parent)
    : QObject(parent), connect_timeout_ms_(connect_timeout_ms > 0 ? connect_timeout_ms : 1) {
  connect_timer_.setSingleShot(true);
  next_slice_timer_.setSingleShot(true);
  next_slice_timer_.setInterval(0);
  connect(&next_slice_timer_, &QTimer::timeout, this, [this] { HandleReadyRead(generation_); });
}

TcpTransport::~TcpTransport() {
  events_ = nullptr;
  Drop();
}

TransportError TcpTransport::MapError(QAbstractSocket::SocketError error) {
  switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
      return TransportError::Refused;
    case QAbstractSocket::HostNotFoundError:
      return TransportError::HostNotFound;
    case QAbstractSocket::SocketTimeoutError:
      return TransportError::TimedOut;
    default:
      return TransportError::Other;
  }
}

void TcpTransport::Drop() {
  ++generation_;
  next_slice_timer_.stop();
  connect_timer_.stop();
  connect_timer_.disconnect(this);
  connected_ = false;
  if (socket_) {
    QTcpSocket* socket = socket_;
    socket_ = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
  }
}

void TcpTransport::Connect(std::string_view host, int port) {
  Drop();
  finished_ = false;
  const std::uint64_t generation = generation_;

  auto* socket = new QTcpSocket(this);
  socket_ = socket;
  socket->setReadBufferSize(kReadBufferBytes);
  // Queued, so that nothing reaches the events while a call is running.
  connect(
      socket, &QTcpSocket::connected, this, [this, generation] { HandleConnected(generation); },
      Qt::QueuedConnection);
  connect(
      socket, &QTcpSocket::readyRead, this, [this, generation] { HandleReadyRead(generation); },
      Qt::QueuedConnection);
  connect(
      socket, &QTcpSocket::disconnected, this,
      [this, generation] { HandleDisconnected(generation); }, Qt::QueuedConnection);
  connect(
      socket, &QTcpSocket::errorOccurred, this,
      [this, generation](QAbstractSocket::SocketError error) { HandleError(generation, error); },
      Qt::QueuedConnection);
  connect(&connect_timer_, &QTimer::timeout, this,
          [this, generation] { HandleTimeout(generation); });

  const QString host_name =
      host.empty() ? QStringLiteral("127.0.0.1")
                   : QString::fromUtf8(host.data(), static_cast<qsizetype>(host.size()));
  const quint16 tcp_port = port > 0 && port <= 65535 ? static_cast<quint16>(port) : 0;
  connect_timer_.start(connect_timeout_ms_);
  if (tcp_port == 0) {
    // Nothing can listen there; fail as a refused connection would, later.
    QTimer::singleShot(0, this, [this, generation] {
      HandleError(generation, QAbstractSocket::ConnectionRefusedError);
    });
    return;
  }
  socket->connectToHost(host_name, tcp_port);
}

void TcpTransport::Send(std::string_view bytes) {
  if (!IsOpen() || bytes.empty()) return;
  socket_->write(bytes.data(), static_cast<qint64>(bytes.size()));
  // Out now, not when the handler that sent it returns to the event loop:
  // the first account's order must not wait for the others' work. What the
  // socket cannot take yet stays buffered and leaves as it drains.
  socket_->flush();
}

void TcpTransport::Close() {
  // A connected socket closes once what was written has left (a cancel sent
  // just before OFF must reach the console), cut off after kCloseBound_ms; a
  // connect still under way is simply abandoned.
  QTcpSocket* socket = connected_ ? socket_.data() : nullptr;
  if (socket == nullptr || socket->state() != QAbstractSocket::ConnectedState) {
    Drop();
    return;
  }
  socket_ = nullptr;
  Drop();
  socket->disconnect(this);
  connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
  QTimer::singleShot(kCloseBound_ms, socket, [socket] {
    socket->abort();
    socket->deleteLater();
  });
  socket->disconnectFromHost();
}

bool TcpTransport::IsOpen() const {
  return connected_ && socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

void TcpTransport::HandleConnected(std::uint64_t generation) {
  if (generation != generation_ || finished_) return;
  connect_timer_.stop();
  connected_ = true;
  if (events_) events_->OnConnected();
}

void TcpTransport::HandleReadyRead(std::uint64_t generation) {
  if (next_slice_timer_.isActive()) return;
  QElapsedTimer turn;
  turn.start();
  bool more = DeliverSlice(generation);
  while (more && turn.elapsed() < kTurnBudget_ms) more = DeliverSlice(generation);
  if (!more) return;
  // The rest after whatever else waits in the event loop. A timer, not a
  // queued call: a chain of queued calls would starve the timers (the
  // frame's repaint among them) as long as the backlog lasts.
  next_slice_timer_.start();
}

bool TcpTransport::DeliverSlice(std::uint64_t generation) {
  if (generation != generation_ || !socket_ || !connected_) return false;
  const QByteArray bytes = socket_->read(kReadSliceBytes);
  if (bytes.isEmpty()) return false;
  if (events_)
    events_->OnReceived(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  return generation == generation_ && socket_ && socket_->bytesAvailable() > 0;
}

void TcpTransport::HandleDisconnected(std::uint64_t generation) {
  if (generation != generation_ || finished_) return;
  if (!connected_) return;  // a failed connect is reported by its error
  // Bytes that came in with the close go first, all of them.
  while (DeliverSlice(generation)) {
  }
  if (generation != generation_ || finished_) return;
  finished_ = true;
  connected_ = false;
  if (events_) events_->OnClosed();
}

void TcpTransport::HandleError(std::uint64_t generation, QAbstractSocket::SocketError error) {
  if (generation != generation_ || finished_) return;
  if (connected_) {
    // A lost or reset stream; the remote close also comes here first.
    if (socket_ && socket_->state() == QAbstractSocket::ConnectedState) return;
    HandleDisconnected(generation);
    return;
  }
  finished_ = true;
  const std::string detail =
      socket_ ? socket_->errorString().toStdString() : std::string("Connection refused");
  connect_timer_.stop();
  if (events_) events_->OnConnectFailed(MapError(error), detail);
}

void TcpTransport::HandleTimeout(std::uint64_t generation) {
  if (generation != generation_ || finished_ || connected_) return;
  finished_ = true;
  if (socket_) socket_->abort();
  if (events_) events_->OnConnectFailed(TransportError::TimedOut, "Connection timed out");
}

}  // namespace kestrun
