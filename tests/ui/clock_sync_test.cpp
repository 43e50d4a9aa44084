// "Time Sync" in the session dialog against a time server of the test's own
// on loopback, with a fake machine clock: no test changes the real one.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TimeServerDouble.h"
#include "UiWorld.h"
#include "kit/Format.h"
#include "platform/testing/FakeClockSetter.h"
#include "ui/CDlgSession.h"
#include "ui/ClockSync.h"

namespace kestrun {
namespace {

using testing::TimeServerDouble;
using Reply = TimeServerDouble::Reply;
using namespace std::chrono_literals;

// 2027-01-15 08:00:00 UTC as the protocol counts it (so 08:00:00.5 on
// average), and the PC at 07:59:55.2: about 5 s behind.
constexpr std::int64_t kServerUnix_s = 1'800'000'000;
constexpr std::uint32_t kServer1900_s =
    static_cast<std::uint32_t>(kServerUnix_s + kSecondsFrom1900To1970);
constexpr std::int64_t kPcUtc_ms = (kServerUnix_s - 5) * 1000 + 200;

class ClockSyncTest : public ::testing::Test {
 protected:
  std::unique_ptr<CDlgSession> Open(const std::string& host, int port, bool may_set = true) {
    setter = std::make_shared<testing::FakeClockSetter>(kPcUtc_ms, may_set);
    world.Key(1, catalogue::Key::DefaultSettings).WriteString("ITS", host);
    TimeServerLimits limits;
    limits.port = port;
    limits.connect_timeout_ms = 2000;
    limits.receive_timeout_ms = 300;
    auto dlg = std::make_unique<CDlgSession>(*world.store, world.timers, world.prompter,
                                             world.clock, setter, limits);
    dlg->OnInitDialog();
    return dlg;
  }
  static bool TimeSync(CDlgSession& dlg) {
    return dlg.controls().Act(ControlEvent{CDlgSession::kTimeSyncId, ControlAction::Click});
  }
  static std::vector<std::string> Lines(CDlgSession& dlg) {
    std::vector<std::string> out;
    for (int r = 0; r < dlg.status_list().RowCount(); ++r)
      out.emplace_back(dlg.status_list().Text(r, 0));
    return out;
  }
  // Lets the worker finish, then one tick of the display timer.
  static void Finish(CDlgSession& dlg, testing::FakeTimers& timers) {
    const auto record = dlg.clock_sync().record();
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->WaitFinished(5s));
    timers.AdvanceMs(1000);
  }

  testing::UiWorld world;
  std::shared_ptr<testing::FakeClockSetter> setter;
};

TEST_F(ClockSyncTest, FourBytesSetTheClockAndTheListShowsTheTimeAndTheOffset) {
  for (Reply reply : {Reply::FourBytes, Reply::FourInPieces}) {
    TimeServerDouble server(reply, kServer1900_s);
    auto dlg = Open("127.0.0.1", server.port());
    ASSERT_TRUE(TimeSync(*dlg));
    EXPECT_EQ(Lines(*dlg), std::vector<std::string>{"Wait"});
    EXPECT_TRUE(world.timers.IsRunning(TimerKey{"session", 1}));
    EXPECT_EQ(world.timers.PeriodMs(TimerKey{"session", 1}), 1000);
    Finish(*dlg, world.timers);
    // Read most significant byte first: the clock is set to the instant sent.
    EXPECT_EQ(setter->requests(), std::vector<std::int64_t>{kServerUnix_s * 1000});
    EXPECT_EQ(setter->NowUtcMs(), kServerUnix_s * 1000);
    const LocalTime now = world.clock.Local();
    const std::string shown = Format("%02d:%02d:%02d", now.hour, now.minute, now.second);
    EXPECT_EQ(Lines(*dlg), (std::vector<std::string>{shown, "The PC clock was 5 s slow"}));
    // A running clock, renewed every second.
    world.timers.AdvanceMs(1000);
    EXPECT_EQ(Lines(*dlg).at(0), Format("%02d:%02d:%02d", now.hour, now.minute, now.second + 1));
  }
}

TEST_F(ClockSyncTest, WithoutTheRightToSetTheClockTheOffsetIsStillShown) {
  TimeServerDouble server(Reply::FourBytes, kServer1900_s);
  auto dlg = Open("127.0.0.1", server.port(), false);
  ASSERT_TRUE(TimeSync(*dlg));
  Finish(*dlg, world.timers);
  EXPECT_EQ(setter->requests().size(), 1u);
  EXPECT_EQ(setter->NowUtcMs(), kPcUtc_ms);
  EXPECT_EQ(Lines(*dlg),
            (std::vector<std::string>{"Can't set system time", "The PC clock is 5 s slow"}));
}

TEST_F(ClockSyncTest, FailuresAreOneLineAndNeverAWrongClock) {
  struct Case {
    const char* name;
    std::optional<Reply> reply;  // none: nothing listens
    std::string host;
    const char* shown;
  };
  const Case cases[] = {
      {"fewer than four bytes", Reply::TwoBytes, "127.0.0.1", "Socket can't receive"},
      {"closed without a byte", Reply::Nothing, "127.0.0.1", "Socket can't receive"},
      {"never answers", Reply::Silent, "127.0.0.1", "Socket can't receive"},
      {"no server", std::nullopt, "127.0.0.1", "Socket can't connect"},
      {"no server named", std::nullopt, "", "Socket can't connect"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TimeServerDouble> server;
    if (c.reply) server = std::make_unique<TimeServerDouble>(*c.reply, kServer1900_s);
    auto dlg = Open(c.host, server ? server->port() : TimeServerDouble::ClosedPort());
    ASSERT_TRUE(TimeSync(*dlg));
    Finish(*dlg, world.timers);
    EXPECT_EQ(Lines(*dlg), std::vector<std::string>{c.shown});
    EXPECT_TRUE(setter->requests().empty());
    // The same line every second after.
    world.timers.AdvanceMs(1000);
    EXPECT_EQ(Lines(*dlg), std::vector<std::string>{c.shown});
  }
}

TEST_F(ClockSyncTest, AClickDuringAnAttemptIsIgnoredAndTheDotsGoOn) {
  TimeServerDouble server(Reply::Silent, kServer1900_s);
  auto dlg = Open("127.0.0.1", server.port());
  ASSERT_TRUE(TimeSync(*dlg));
  const auto first = dlg->clock_sync().record();
  world.timers.AdvanceMs(1000);
  EXPECT_EQ(Lines(*dlg), std::vector<std::string>{"Wait."});
  ASSERT_TRUE(TimeSync(*dlg));
  EXPECT_EQ(dlg->clock_sync().record(), first);
  world.timers.AdvanceMs(2000);
  EXPECT_EQ(Lines(*dlg), std::vector<std::string>{"Wait..."});

  server.Release();
  Finish(*dlg, world.timers);
  EXPECT_EQ(Lines(*dlg).at(1), "The PC clock was 5 s slow");
  // Once it has ended, a click starts a new attempt (here nothing listens any more).
  ASSERT_TRUE(TimeSync(*dlg));
  EXPECT_NE(dlg->clock_sync().record(), first);
  EXPECT_EQ(Lines(*dlg), std::vector<std::string>{"Wait"});
  Finish(*dlg, world.timers);
  EXPECT_EQ(Lines(*dlg), std::vector<std::string>{"Socket can't receive"});
}

TEST_F(ClockSyncTest, ADialogClosedDuringAnAttemptIsNeverTouchedAndTheClockIsLeftAlone) {
  for (bool proceed : {false, true}) {
    SCOPED_TRACE(proceed ? "Proceed" : "Close");
    TimeServerDouble server(Reply::Silent, kServer1900_s);
    auto dlg = Open("127.0.0.1", server.port());
    ASSERT_TRUE(TimeSync(*dlg));
    const auto record = dlg->clock_sync().record();
    const int ending = proceed ? CDlgSession::kProceedId : CDlgSession::kCloseId;
    ASSERT_TRUE(dlg->controls().Act(ControlEvent{ending, ControlAction::Click}));
    EXPECT_TRUE(dlg->HasEnded());
    EXPECT_FALSE(world.timers.IsRunning(TimerKey{"session", 1}));
    EXPECT_TRUE(record->running());
    dlg.reset();  // the dialog is gone while the worker still waits

    server.Release();
    ASSERT_TRUE(record->WaitFinished(5s));
    EXPECT_TRUE(setter->requests().empty());
    EXPECT_EQ(setter->NowUtcMs(), kPcUtc_ms);
  }
}

TEST(ClockSyncTexts, Offsets) {
  using clock_sync::OffsetText;
  EXPECT_EQ(OffsetText(0, true), "The PC clock was right to the second");
  EXPECT_EQ(OffsetText(5, true), "The PC clock was 5 s slow");
  EXPECT_EQ(OffsetText(-75, false), "The PC clock is 1 min 15 s fast");
  EXPECT_EQ(OffsetText(3 * 3600 + 5, true), "The PC clock was 3 h 0 min 5 s slow");
  EXPECT_EQ(OffsetText(-(2 * 86400 + 60), true), "The PC clock was 2 d 0 h 1 min 0 s fast");
}

// The protocol's 32-bit count starts in 1900 and wraps on 2036-02-07
// 06:28:16 UTC: a count with its top bit clear is read in the next era, as
// time servers have long agreed (1968 to 2104 then read right).
TEST(ClockSyncTexts, TheTimeProtocolsCountIsReadInItsEra) {
  struct Case {
    std::uint32_t count;
    std::int64_t unix_s;
    const char* when;
  };
  const Case cases[] = {
      {2'208'988'800u, 0, "1970-01-01 00:00:00"},
      {0x80000000u, -61'505'152, "1968-01-20 03:14:08"},
      {0xFFFFFFFFu, 2'085'978'495, "2036-02-07 06:28:15"},
      {0u, 2'085'978'496, "2036-02-07 06:28:16"},
      {86'400u, 2'086'064'896, "2036-02-08 06:28:16"},
      {0x7FFFFFFFu, 4'233'462'143, "2104-02-26 09:42:23"},
  };
  for (const Case& c : cases) EXPECT_EQ(UnixSecondsFromTimeProtocol(c.count), c.unix_s) << c.when;
}

}  // namespace
}  // namespace kestrun
