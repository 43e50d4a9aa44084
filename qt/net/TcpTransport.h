#pragma once

#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdint>
#include <string_view>

#include "platform/Transport.h"

namespace kestrun {

// A Transport over a QTcpSocket on the UI thread. Every result comes back
// through TransportEvents from the event loop, never from inside a call.
// A connect that neither succeeds nor fails within the timeout is aborted
// and reported as TimedOut.
//
// Incoming bytes are handed on in slices, for at most a few milliseconds
// per turn of the event loop, so a backlog (a burst of market data larger
// than the link handles in that time) cannot hold timers, clicks and
// repaints back: the next slices follow at once when nothing else waits. The socket takes at
// most kReadBufferBytes from the system; beyond that the backlog stays with
// the sender, not in this program's memory. Nothing is dropped or reordered.
class TcpTransport final : public QObject, public Transport {
  Q_OBJECT

 public:
  static constexpr int kDefaultConnectTimeout_ms = 10000;
  // Close lets the written bytes leave for at most this long.
  static constexpr int kCloseBound_ms = 2000;
  // About two thousand ticks: one or two milliseconds of the link's work.
  static constexpr qint64 kReadSliceBytes = 64 * 1024;
  // Slices go on within one turn for at most this long.
  static constexpr int kTurnBudget_ms = 4;
  static constexpr qint64 kReadBufferBytes = 1024 * 1024;

  explicit TcpTransport(int connect_timeout_ms = kDefaultConnectTimeout_ms,
                        QObject* parent = nullptr);
  ~TcpTransport() override;

  void SetEvents(TransportEvents* events) override { events_ = events; }
  // An empty host is the local computer.
  void Connect(std::string_view host, int port) override;
  void Send(std::string_view bytes) override;
  void Close() override;
  bool IsOpen() const override;

  static TransportError MapError(QAbstractSocket::SocketError error);

 private:
  void Drop();
  void HandleConnected(std::uint64_t generation);
  void HandleReadyRead(std::uint64_t generation);
  // Hands on one slice; true when more is waiting.
  bool DeliverSlice(std::uint64_t generation);
  void HandleDisconnected(std::uint64_t generation);
  void HandleError(std::uint64_t generation, QAbstractSocket::SocketError error);
  void HandleTimeout(std::uint64_t generation);

  TransportEvents* events_ = nullptr;
  QPointer<QTcpSocket> socket_;
  QTimer connect_timer_;
  QTimer next_slice_timer_;
  int connect_timeout_ms_ = kDefaultConnectTimeout_ms;
  // Every Connect and Close starts a new generation; signals of an older
  // socket that are still queued find a different number and are ignored.
  std::uint64_t generation_ = 0;
  bool connected_ = false;

  bool finished_ = false;  // the failure or close has been reported
};

}  // namespace kestrun
