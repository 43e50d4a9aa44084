#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <poll.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "broker/CTws.h"
#include "broker/TwsErrors.h"
#include "broker/wire/ClientDecode.h"
#include "broker/wire/Frame.h"
#include "broker/wire/ServerDecode.h"
#include "broker/wire/ServerEncode.h"
#include "platform/testing/FakeTime.h"
#include "qt/net/TcpTransport.h"
#include "tests/broker/LinkDoubles.h"
#include "tests/qt/QtTestApp.h"

namespace kestrun {
namespace {

using ::testing::Contains;

// Runs the event loop until `done` holds or a generous bound passes.
bool WaitUntil(const std::function<bool()>& done, int bound_ms = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > bound_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// A one-connection console on a real loopback socket: answers the
// handshake, then sends the next valid id, and can hang up.
class LoopbackConsole {
 public:
  LoopbackConsole() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      socket_ = server_.nextPendingConnection();
      QObject::connect(socket_, &QTcpSocket::readyRead, [this] { Read(); });
      QObject::connect(socket_, &QTcpSocket::disconnected, [this] { hung_up = true; });
    });
  }
  int port() const { return server_.serverPort(); }
  void HangUp() {
    if (socket_ != nullptr) socket_->disconnectFromHost();
  }
  // Whether bytes wait on the console's end, without running the event loop.
  bool BytesArriveWithin(int bound_ms) const {
    if (socket_ == nullptr) return false;
    pollfd waiting{static_cast<int>(socket_->socketDescriptor()), POLLIN, 0};
    return poll(&waiting, 1, bound_ms) == 1 && (waiting.revents & POLLIN) != 0;
  }
  int start_api_client_id = -1;
  std::vector<int> message_ids;  // every request after the version text
  bool hung_up = false;          // the client closed its end

 private:
  void Read() {
    buffer_ += socket_->readAll().toStdString();
    if (!prefix_seen_) {
      if (buffer_.size() < 4) return;
      buffer_.erase(0, 4);
      prefix_seen_ = true;
    }
    for (;;) {
      const wire::FrameView frame = wire::SplitFrame(buffer_);
      if (frame.status != wire::FrameStatus::Frame) return;
      const std::string body(frame.body);
      buffer_.erase(0, frame.consumed);
      if (!version_seen_) {
        version_seen_ = true;
        wire::ServerHelloMessage hello;
        hello.server_version = wire::kServerVersion;
        hello.connection_time = "20261217 09:30:00 EST";
        Write(wire::Encode(hello));
        continue;
      }
      message_ids.push_back(wire::PeekMessageId(body));
      wire::StartApiRequest start;
      if (wire::Decode(body, start).ok()) {
        start_api_client_id = start.client_id;
        Write(wire::Encode(wire::NextValidIdMessage{1001}));
      }
    }
  }
  void Write(const std::string& bytes) {
    socket_->write(bytes.data(), static_cast<qint64>(bytes.size()));
  }

  QTcpServer server_;
  QTcpSocket* socket_ = nullptr;
  std::string buffer_;
  bool prefix_seen_ = false;
  bool version_seen_ = false;
};

class TcpLinkTest : public ::testing::Test {
 protected:
  TcpLinkTest() { testing::TestApplication(); }
  testing::FakeClock clock;
  testing::FakeTimers timers{clock};
  testing::RecordingEvents events;
};

TEST_F(TcpLinkTest, ConnectsOverLoopbackAndSeesThePeerClose) {
  LoopbackConsole console;
  CTws tws(TwsIndex::Tws1, std::make_unique<TcpTransport>(), timers, clock, events);
  tws.connect("127.0.0.1", console.port(), 9);
  ASSERT_TRUE(WaitUntil([&] { return !events.Matching("nextValidId").empty(); }));
  EXPECT_TRUE(tws.IsConnected());
  EXPECT_EQ(tws.serverVersion(), 176);
  EXPECT_EQ(tws.connectionTime(), "20261217 09:30:00 EST");
  EXPECT_EQ(console.start_api_client_id, 9);
  EXPECT_THAT(events.lines, Contains("1 nextValidId 1001"));

  console.HangUp();
  ASSERT_TRUE(WaitUntil([&] { return !events.Matching("connectionClosed").empty(); }));
  EXPECT_EQ(tws.state(), LinkState::Disconnected);
  EXPECT_EQ(events.Matching("connectionClosed").size(), 1u);
}

// An order is on the wire when placeOrder returns, not when the handler
// that placed it gives the event loop back.
TEST_F(TcpLinkTest, AnOrderLeavesBeforeTheHandlerReturns) {
  LoopbackConsole console;
  CTws tws(TwsIndex::Tws1, std::make_unique<TcpTransport>(), timers, clock, events);
  tws.connect("127.0.0.1", console.port(), 9);
  ASSERT_TRUE(WaitUntil([&] { return !events.Matching("nextValidId").empty(); }));
  ASSERT_FALSE(console.BytesArriveWithin(0));
  tws.placeOrder(1001, ContractDescription{"ES", "FUT", "202703", 0.0, "", "", "CME", "", "USD"},
                 Order{OrderSide::Buy, 1, OrderType::Market, 0.0, 0.0});
  EXPECT_TRUE(console.BytesArriveWithin(2000));
}

// OFF right after the ticker's cancel: the cancel reaches the console before
// the socket closes (an abort would have thrown it away).
TEST_F(TcpLinkTest, ADisconnectDeliversTheRequestSentJustBeforeIt) {
  LoopbackConsole console;
  CTws tws(TwsIndex::Tws1, std::make_unique<TcpTransport>(), timers, clock, events);
  tws.connect("127.0.0.1", console.port(), 9);
  ASSERT_TRUE(WaitUntil([&] { return !events.Matching("nextValidId").empty(); }));
  tws.cancelMarketData(1);
  tws.cancelOrder(1001);
  tws.disconnect();
  ASSERT_TRUE(WaitUntil([&] { return console.hung_up; }));
  EXPECT_EQ(console.message_ids, (std::vector<int>{71, 2, 4}));
  EXPECT_TRUE(events.Matching("errorMessage").empty());
}

TEST_F(TcpLinkTest, NothingListeningIsTheConnectFailure) {
  int port = 0;
  {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    port = probe.serverPort();
  }
  CTws tws(TwsIndex::Tws2, std::make_unique<TcpTransport>(), timers, clock, events);
  tws.connect("", port, 0);
  ASSERT_TRUE(WaitUntil([&] { return !events.lines.empty(); }));
  EXPECT_EQ(events.lines.front(), "2 errorMessage -1 502 " + std::string(kConnectFailText));
  EXPECT_EQ(tws.state(), LinkState::Disconnected);
}

// Records what a transport hands on.
struct Received final : TransportEvents {
  void OnConnected() override { connected = true; }
  void OnReceived(std::string_view bytes) override {
    data.append(bytes);
    largest = std::max(largest, bytes.size());
    if (slices++ == 0) timer_runs_at_first_slice = timer_runs;
    timer_runs_at_last_slice = timer_runs;
  }
  void OnClosed() override { closed = true; }
  void OnConnectFailed(TransportError, std::string_view) override { failed = true; }
  std::string data;
  std::size_t largest = 0;
  int slices = 0;
  int timer_runs = 0;  // of a timer that stands for the program's other work
  int timer_runs_at_first_slice = 0;
  int timer_runs_at_last_slice = 0;
  bool connected = false;
  bool closed = false;
  bool failed = false;
};

// A backlog far larger than one slice, then the peer's close: every byte
// arrives, in order, in slices the event loop runs between, and the close
// comes after the last of them.
TEST(TcpTransport, ABacklogArrivesWholeInSlicesBetweenOtherEvents) {
  testing::TestApplication();
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  std::string burst;
  for (int i = 0; burst.size() < 4 * 1024 * 1024; ++i) burst += std::to_string(i) + '\0';
  QTcpSocket* peer = nullptr;
  QObject::connect(&server, &QTcpServer::newConnection,
                   [&] { peer = server.nextPendingConnection(); });

  Received got;
  QTimer other_work;
  QObject::connect(&other_work, &QTimer::timeout, [&] { ++got.timer_runs; });
  other_work.start(0);
  TcpTransport transport;
  transport.SetEvents(&got);
  transport.Connect("127.0.0.1", server.serverPort());
  ASSERT_TRUE(WaitUntil([&] { return got.connected && peer != nullptr; }));
  peer->write(burst.data(), static_cast<qint64>(burst.size()));
  peer->disconnectFromHost();
  ASSERT_TRUE(WaitUntil([&] { return got.closed; }, 20000));
  EXPECT_TRUE(got.data == burst) << got.data.size() << " of " << burst.size() << " bytes";
  EXPECT_LE(got.largest, static_cast<std::size_t>(TcpTransport::kReadSliceBytes));
  // The other work went on while the backlog was handed on: the socket
  // holds at most 1 MiB, so the 4 MiB take four turns of the loop at least.
  EXPECT_GE(got.timer_runs_at_last_slice - got.timer_runs_at_first_slice, 2);
}

TEST(TcpTransport, SocketErrorsMapToTransportErrors) {
  EXPECT_EQ(TcpTransport::MapError(QAbstractSocket::ConnectionRefusedError),
            TransportError::Refused);
  EXPECT_EQ(TcpTransport::MapError(QAbstractSocket::HostNotFoundError),
            TransportError::HostNotFound);
  EXPECT_EQ(TcpTransport::MapError(QAbstractSocket::SocketTimeoutError), TransportError::TimedOut);
  EXPECT_EQ(TcpTransport::MapError(QAbstractSocket::NetworkError), TransportError::Other);
}

}  // namespace
}  // namespace kestrun
