// The console link and a simulated console over a real loopback socket, with
// the Qt timers and the machine's clock: what `kestrun --simulator` runs.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "broker/CTws.h"
#include "platform/Clock.h"
#include "qt/net/QtTimers.h"
#include "qt/net/TcpListener.h"
#include "qt/net/TcpTransport.h"
#include "sim/SimulatedConsoles.h"
#include "tests/qt/QtTestApp.h"
#include "tests/sim/SimWorld.h"

namespace kestrun {
namespace {

// Runs the event loop until `done` holds or the deadline passes.
bool WaitUntil(const std::function<bool()>& done, int deadline_ms = 3000) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (!done()) {
    if (elapsed.elapsed() > deadline_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

class SimLoopbackTest : public ::testing::Test {
 protected:
  SimLoopbackTest() {
    std::string error;
    // Port 0: the system picks a free one, so parallel runs never collide.
    listening = listener.Listen("127.0.0.1", 0, error);
    EXPECT_TRUE(listening) << error;
  }
  ~SimLoopbackTest() override {
    tws.reset();
    listener.Close();
  }

  static sim::SimConfig Config() {
    sim::SimConfig c;
    c.ports = {7496};
    c.bulletin_period_ms = 0;
    return c;
  }
  sim::testing::LinkLog& log() { return events.of(TwsIndex::Tws1); }
  bool Connected() {
    tws->connect("127.0.0.1", listener.port(), 5);
    return WaitUntil([&] { return !log().next_valid_ids.empty(); });
  }

  // The application first: the consoles start their timers as they are made.
  QApplication& app = testing::TestApplication();
  SystemClock clock;
  QtTimers timers;
  sim::SimulatedConsoles consoles{Config(), clock, timers};
  TcpListener listener{consoles.console(0)};
  bool listening = false;
  sim::testing::ConversationEvents events;
  std::unique_ptr<CTws> tws = std::make_unique<CTws>(
      TwsIndex::Tws1, std::make_unique<TcpTransport>(), timers, clock, events);
};

TEST_F(SimLoopbackTest, ConnectsTradesAndDisconnects) {
  ASSERT_TRUE(listening);
  consoles.Start();
  ASSERT_TRUE(Connected());
  EXPECT_EQ(tws->serverVersion(), 176);
  EXPECT_FALSE(tws->connectionTime().empty());
  EXPECT_EQ(log().managed_accounts, std::vector<std::string>{"DU1000001"});
  ASSERT_TRUE(WaitUntil([&] { return log().errors.size() >= 3; }));
  EXPECT_EQ(log().ErrorCodes(-1), (std::vector<int>{2104, 2106, 2158}));

  const int id = log().next_valid_ids.back();
  sim::testing::PlaceEs(*tws, sim::testing::FrontEs(consoles.catalogue()), id, "BUY", 1, "MKT");
  ASSERT_TRUE(WaitUntil([&] {
    const auto s = log().LastStatus(id);
    return s.has_value() && s->status == "Filled";
  }));
  const auto& fills = consoles.console(0).engine().executions();
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_DOUBLE_EQ(log().LastStatus(id)->average_fill_price, fills[0].price);
  ASSERT_TRUE(WaitUntil([&] { return !log().executions.empty(); }));
  EXPECT_EQ(log().executions[0].order_id, id);

  // Our own hang-up: the console forgets the session, the link reports nothing.
  tws->disconnect();
  EXPECT_EQ(tws->state(), LinkState::Disconnected);
  ASSERT_TRUE(WaitUntil([&] { return consoles.console(0).ConnectionCount() == 0; }));
  EXPECT_EQ(log().closed, 0);
}

TEST_F(SimLoopbackTest, ConsoleHangingUpReachesTheLinkAsConnectionClosed) {
  ASSERT_TRUE(listening);
  ASSERT_TRUE(Connected());
  consoles.console(0).DropConnections();
  ASSERT_TRUE(WaitUntil([&] { return log().closed > 0; }));
  EXPECT_EQ(log().closed, 1);
  EXPECT_EQ(tws->state(), LinkState::Disconnected);

  // And it comes back with a fresh greeting.
  log().next_valid_ids.clear();
  ASSERT_TRUE(Connected());
  EXPECT_TRUE(tws->IsConnected());
}

}  // namespace
}  // namespace kestrun
