// The real programs over loopback: kestrun-sim serves two consoles, the app
// is driven by a script to a filled entry whose stop and target rest at both
// consoles, then killed with SIGKILL. The consoles keep running; a client of
// our own asks them what is working. The app started again on the same store
// must restore exactly what the consoles hold.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/ChildProcess.h"
#include "tests/e2e/ConsoleProbe.h"
#include "tests/e2e/E2eSupport.h"

namespace kestrun::e2e {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

constexpr int kProbeClientId = 777;
constexpr int kLinks = 2;

class KillRestart : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ =
        fs::path(KESTRUN_TEST_OUTPUT_DIR) / "e2e" / ("kill_restart_" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "jts");
    env_ = {{"KESTRUN_HOME", (root_ / "home").string()},
            {"KESTRUN_JTS_DIR", (root_ / "jts").string()},
            {"QT_QPA_PLATFORM", "offscreen"}};
  }
  void TearDown() override {
    // Kept for a look when the test failed.
    if (!HasFailure()) fs::remove_all(root_);
  }

  // Starts kestrun-sim on two free loopback ports.
  bool StartConsoles() {
    std::string error;
    sim_ = e2e::StartConsoles(KESTRUN_SIM_PATH, kLinks, 7, ports_, error);
    if (sim_ == nullptr) ADD_FAILURE() << error;
    return sim_ != nullptr;
  }

  // Polls the consoles until each holds the ids placed on its link.
  bool ExitsReachedTheConsoles(const std::map<int, std::set<int>>& placed, Deadline deadline) {
    for (;;) {
      bool all = true;
      for (int n = 1; n <= kLinks && all; ++n) {
        const ProbeResult held =
            WorkingOrdersAt(ports_[static_cast<std::size_t>(n - 1)], kProbeClientId, deadline);
        if (!held.ok) return false;
        std::set<int> ids;
        for (const WorkingOrder& o : held.orders) ids.insert(o.order_id);
        const auto it = placed.find(n);
        all = it != placed.end() &&
              std::includes(ids.begin(), ids.end(), it->second.begin(), it->second.end());
      }
      if (all) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      usleep(10000);
    }
  }

  // First run: connect both links through the connection dialog, confirm the
  // settings with a traded expiry and exits far from the market (so they
  // rest), run `before_entry`, buy at the market, and kill the program once
  // both accounts have their exits at the consoles. `on_line` sees each line
  // the program writes. Fills `placed` (link -> stop and limit ids reported).
  void FirstRunKilledWithExitsWorking(const std::string& before_entry,
                                      const std::function<void(const std::string&)>& on_line,
                                      std::map<int, std::set<int>>& placed,
                                      std::string& transcript) {
    const std::string p1 = std::to_string(ports_[0]);
    const std::string p2 = std::to_string(ports_[1]);
    const std::string first =
        WriteScript("first.kestrun", TwoLinksTradingEsScript(p1, p2) + before_entry +
                                         "press main \"Long Entry\"\n"
                                         "wait-status \"Limit Order Id1 TWS2\" 10\n"
                                         "wait-status \"never shown\" 60\n");
    {
      auto app = StartApp(first);
      ASSERT_NE(app, nullptr);
      const auto done = app->ReadUntil(
          [&](const std::string& line) {
            if (on_line) on_line(line);
            for (int n = 1; n <= kLinks; ++n) {
              const std::string tws = " TWS" + std::to_string(n) + ": ";
              if ((Contains(line, "] Stop Order Id1") || Contains(line, "] Limit Order Id1")) &&
                  Contains(line, tws))
                placed[n].insert(IdAfterLastColon(line));
            }
            return Contains(line, "Limit Order Id1 TWS2");
          },
          In(seconds(20)));
      transcript = app->transcript();
      ASSERT_TRUE(done) << "the exits were not placed on both accounts:\n" << app->transcript();
      // The id is stored and reported before the order goes out: kill only
      // once the consoles hold every exit, so the kill finds them working.
      ASSERT_TRUE(ExitsReachedTheConsoles(placed, In(seconds(10)))) << app->transcript();
      app->Kill(SIGKILL);
      const auto status = app->Wait(In(seconds(10)));
      ASSERT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL)
          << ExitText(status);
    }
    for (int n = 1; n <= kLinks; ++n) {
      ASSERT_EQ(placed[n].size(), 2u) << "TWS" << n << " should have one stop and one limit id";
      EXPECT_EQ(placed[n].count(-1), 0u);
    }
  }

  // What the consoles hold is what the app started again on the same store
  // restores.
  void RestartRestores(const std::map<int, std::set<int>>& placed_in) {
    std::map<int, std::set<int>> placed = placed_in;
    // What the consoles hold, asked as a client of our own.
    std::map<int, std::set<int>> working;  // link -> order ids
    for (int n = 1; n <= kLinks; ++n) {
      const ProbeResult held =
          WorkingOrdersAt(ports_[static_cast<std::size_t>(n - 1)], kProbeClientId, In(seconds(10)));
      ASSERT_TRUE(held.ok) << "TWS" << n << ": " << held.error;
      for (const WorkingOrder& o : held.orders) working[n].insert(o.order_id);
      EXPECT_EQ(working[n], placed[n])
          << "TWS" << n << ": the console should hold the stop and the target";
    }

    // Second run on the same store: the stored ports come pre-filled (OK
    // without typing reaches the consoles) and the stored ids are kept ("No"
    // to clearing them). The settings dialog that TWS1's connection opens
    // holds TWS1's restore back, so TWS2's comes first; "Close" keeps the
    // stored settings.
    const std::string second =
        WriteScript("second.kestrun", TwoLinksRestartKeepingIdsScript() +
                                          "wait-status \"Tws1 connected\" 10\n"
                                          "wait-status \"Registry TWS2 limit order id1: \" 10\n"
                                          "press CDlgSettings Close\n"
                                          "wait-status \"Registry TWS1 limit order id1: \" 10\n"
                                          "quit\n");
    std::map<int, std::set<int>> restored;        // link -> every id restored
    std::map<int, std::set<int>> restored_exits;  // link -> the stop and limit ids restored
    std::set<int> asked;
    {
      auto app = StartApp(second);
      ASSERT_NE(app, nullptr);
      app->Drain(In(seconds(20)));
      const auto status = app->Wait(In(seconds(5)));
      ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
          << ExitText(status) << "\n"
          << app->transcript();
      std::istringstream lines(app->transcript());
      for (std::string line; std::getline(lines, line);) {
        for (int n = 1; n <= kLinks; ++n) {
          const std::string tws = "TWS" + std::to_string(n);
          // The filled entry is named as no longer held and cleared, not restored.
          if (Contains(line, "] Registry " + tws) && Contains(line, "not held by the console"))
            continue;
          if (Contains(line, "] Registry " + tws) && Contains(line, "order id")) {
            const int id = IdAfterLastColon(line);
            EXPECT_GE(id, 0) << line;
            restored[n].insert(id);
            if (Contains(line, "stop order id") || Contains(line, "limit order id"))
              restored_exits[n].insert(id);
          }
          if (Contains(line, "[Message] " + tws + " Orders Ids found in Registry -> No"))
            asked.insert(n);
        }
      }
    }
    for (int n = 1; n <= kLinks; ++n) {
      SCOPED_TRACE("TWS" + std::to_string(n));
      EXPECT_EQ(asked.count(n), 1u) << "the restore question was not asked and answered No";
      for (int id : working[n])
        EXPECT_EQ(restored[n].count(id), 1u) << "working id " << id << " not restored";
      for (int id : restored_exits[n])
        EXPECT_EQ(working[n].count(id), 1u) << "restored id " << id << " not working";
      EXPECT_EQ(restored_exits[n], placed[n]);
    }
  }

  std::string WriteScript(const std::string& name, const std::string& text) {
    const fs::path path = root_ / name;
    std::ofstream(path) << text;
    return path.string();
  }

  std::unique_ptr<ChildProcess> StartApp(const std::string& script) {
    auto app = std::make_unique<ChildProcess>();
    std::string error;
    if (!app->Start({KESTRUN_APP_PATH, "--script", script}, env_, error)) {
      ADD_FAILURE() << error;
      return nullptr;
    }
    return app;
  }

  fs::path root_;
  std::map<std::string, std::string> env_;
  std::unique_ptr<ChildProcess> sim_;
  std::vector<int> ports_;
};

TEST_F(KillRestart, TheRestoredIdsAreWhatTheSurvivingConsolesHold) {
  ASSERT_TRUE(StartConsoles());
  std::map<int, std::set<int>> placed;
  std::string transcript;
  FirstRunKilledWithExitsWorking("", nullptr, placed, transcript);
  if (HasFatalFailure()) return;
  RestartRestores(placed);
  sim_->Kill(SIGTERM);
  const auto sim_status = sim_->Wait(In(seconds(10)));
  EXPECT_TRUE(sim_status && WIFEXITED(*sim_status) && WEXITSTATUS(*sim_status) == 0)
      << ExitText(sim_status);
}

// The settings store deleted under the running program, before the entry:
// the program says so at once and writes the store anew, so the ids of the
// exits placed afterwards are there for the restart.
TEST_F(KillRestart, AStoreDeletedWhileRunningStillHoldsTheIdsAtTheRestart) {
  ASSERT_TRUE(StartConsoles());
  const fs::path store = root_ / "home" / "registry.sqlite";
  bool deleted = false;
  std::map<int, std::set<int>> placed;
  std::string transcript;
  FirstRunKilledWithExitsWorking(
      "wait-status \"was deleted while Kestrun ran\" 20\n",
      [&](const std::string& line) {
        if (!deleted && Contains(line, "Last EOD Close")) {
          for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(store.string() + suffix);
          deleted = true;
        }
      },
      placed, transcript);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(deleted);
  EXPECT_NE(transcript.find("[Alert] The settings store " + store.string() + " was deleted"),
            std::string::npos)
      << transcript;
  EXPECT_TRUE(fs::exists(store));
  RestartRestores(placed);
  sim_->Kill(SIGTERM);
  sim_->Wait(In(seconds(10)));
}

}  // namespace
}  // namespace kestrun::e2e
