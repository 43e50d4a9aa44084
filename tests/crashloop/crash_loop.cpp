// The randomized crash loop (opt-in: scripts/crash-loop.sh). Each run starts
// kestrun-sim with two consoles and the app on a fresh settings store,
// trades (a Long Entry at market, sometimes followed by a Long Exit at
// market once the exits rest, sometimes a Long Entry with "Exits held by the
// console" on, a Long Entry at the bid), and kills the app with SIGKILL at a random moment 0-150 ms
// after the click. With held exits each console must, before any restart,
// hold a working stop for every contract it filled while the app was dead. A client of our own then
// asks each console what it works; the app started again on the same store restores. Every run
// compares the two:
//   unknown   working at a console, neither restored nor reported by the app
//   reported  working at a console, not stored, and reported as such
//   phantom   said restored, but the console does not work it
//   bare      contracts filled while the app was dead without a working stop
// The program exits 1 when any run has an unknown or a phantom order, or a
// bare contract with held exits.
//
//   kestrun-crash-loop [RUNS] [SEED] [--held-only] [--dead-ms N] [--partial-fills]
//                      [--children-with-partial-fills] [--size N] [--fractional]
//
// --held-only runs the held-exits scenario alone; --dead-ms is how long the
// app stays dead after the kill (default 200, 4000 with held exits), so more
// entries fill meanwhile; --size N sets the held entry's size (4 with
// --fractional, which shares it among three exit pairs); the other two
// go to the simulated console. With
// partial fills under the default reading a part filled while the app is
// dead has no stop until the app is back (only the console could hold one):
// such contracts are counted apart ("bare in part") and checked again after
// the restart.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/ChildProcess.h"
#include "tests/e2e/ConsoleProbe.h"
#include "tests/e2e/E2eSupport.h"

namespace kestrun::e2e {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int kLinks = 2;
constexpr int kProbeClientId = 777;

enum class Scenario { EntryKilled, ExitKilled, HeldEntryKilled };

struct RunResult {
  bool ok = false;  // the run got as far as a comparison
  std::string error;
  int held = 0;
  int restored = 0;
  int unknown = 0;
  int reported = 0;
  int phantom = 0;
  int cleared = 0;       // stored ids the app named as no longer held
  int filled = 0;        // contracts the consoles hold after the kill
  int bare = 0;          // of them, without a working stop (an entry that filled completely)
  int bare_in_part = 0;  // without a working stop, of an entry that filled in part
  int over = 0;          // stops beyond the position
  int bare_after_restart = 0;
};

struct LoopOptions {
  bool held_only = false;
  int dead_ms = -1;  // -1: the scenario's own
  bool partial_fills = false;
  bool children_with_partial_fills = false;
  int size = 0;             // the entry's size; 0: the script's own (2)
  bool fractional = false;  // three exit pairs share the entry
  std::vector<std::string> ConsoleOptions() const {
    std::vector<std::string> out;
    if (partial_fills) out.push_back("--partial-fills");
    if (children_with_partial_fills) out.push_back("--children-with-partial-fills");
    return out;
  }
  PartlyFilledParent Reading() const {
    return children_with_partial_fills ? PartlyFilledParent::ReleasesInTurn
                                       : PartlyFilledParent::HoldsChildren;
  }
};

std::map<int, std::set<int>> ConsoleWorkingIds(const std::vector<int>& ports, std::string& error) {
  std::map<int, std::set<int>> working;
  for (int n = 1; n <= kLinks; ++n) {
    const ProbeResult held =
        WorkingOrdersAt(ports[static_cast<std::size_t>(n - 1)], kProbeClientId, In(seconds(10)));
    if (!held.ok) {
      error = "TWS" + std::to_string(n) + ": " + held.error;
      return {};
    }
    for (const WorkingOrder& o : held.orders) {
      if (o.client_id != kProbeClientId) working[n].insert(o.order_id);
    }
  }
  return working;
}

bool Faulty(const RunResult& r) {
  return r.unknown != 0 || r.phantom != 0 || r.bare != 0 || r.over != 0 ||
         r.bare_after_restart != 0;
}

RunResult OneRun(const fs::path& root, int run, Scenario scenario, int kill_delay_ms,
                 const LoopOptions& options) {
  RunResult result;
  fs::remove_all(root);
  fs::create_directories(root / "home");
  fs::create_directories(root / "jts");
  const std::map<std::string, std::string> env = {{"KESTRUN_HOME", (root / "home").string()},
                                                  {"KESTRUN_JTS_DIR", (root / "jts").string()},
                                                  {"QT_QPA_PLATFORM", "offscreen"}};
  std::vector<int> ports;
  auto sim = StartConsoles(KESTRUN_SIM_PATH, kLinks, 1000 + run, ports, result.error,
                           options.ConsoleOptions());
  if (sim == nullptr) return result;
  const std::string p1 = std::to_string(ports[0]);
  const std::string p2 = std::to_string(ports[1]);

  // First run: trade, and die.
  std::string first = TwoLinksTradingEsScript(p1, p2);
  if (scenario == Scenario::HeldEntryKilled) {
    const std::string close = "press CDlgSettings Close\n";
    std::string held = "press CDlgSettings 1111\n";
    std::string split;
    if (options.fractional) {
      // Three exit pairs sharing the entry: half, a quarter and the rest.
      // The split is set in the settings opened again, as a trader does
      // once fractional exits are on.
      const int size = options.size > 0 ? options.size : 4;
      const int first_part = std::max(1, size / 2);
      const int second_part = std::max(1, size / 4);
      const int third_part = size - first_part - second_part;
      held += "type CDlgSettings 1024 " + std::to_string(size) +
              "\n"
              "press CDlgSettings 1107\n"
              "press CDlgSettings 1007\n";
      split =
          "press main 1009\n"
          "press CDlgSettings 1008\n"
          "type CDlgFractExits 1009 " +
          std::to_string(first_part) +
          "\n"
          "type CDlgFractExits 1010 2\n"
          "type CDlgFractExits 1011 " +
          std::to_string(second_part) +
          "\n"
          "type CDlgFractExits 1012 3\n"
          "type CDlgFractExits 1013 " +
          std::to_string(third_part) +
          "\n"
          "type CDlgFractExits 1014 4\n"
          "press CDlgFractExits OK\n"
          "press CDlgSettings Close\n";
    }
    first.insert(first.find(close), held);
    first += split;
    // An entry at the bid rests: it fills when the market comes to it,
    // most often while the app is dead.
    first += "pick main 1075 \"Bid/Ask LMT\"\n";
    // A larger entry fills in more parts, so that more of them stop half-way.
    if (options.size > 0) first += "type main 1055 " + std::to_string(options.size) + "\n";
  }
  first += "press main \"Long Entry\"\n";
  // With a split to set first, the click is the step after the entry's ids.
  std::string kill_after = options.fractional && scenario == Scenario::HeldEntryKilled
                               ? "Stop Order Id1 TWS1"
                               : "Last EOD Close";
  if (scenario == Scenario::ExitKilled) {
    first += "wait-status \"Limit Order Id1 TWS2\" 10\npress main \"Long Exit\"\n";
    kill_after = "Limit Order Id1 TWS2";
  }
  first += "wait-status \"never shown\" 60\n";
  std::ofstream(root / "first.kestrun") << first;
  {
    ChildProcess app;
    if (!app.Start({KESTRUN_APP_PATH, "--script", (root / "first.kestrun").string()}, env,
                   result.error))
      return result;
    if (!app.ReadUntil([&](const std::string& line) { return Contains(line, kill_after); },
                       In(seconds(20)))) {
      result.error = "the first run never reached its click:\n" + app.transcript();
      return result;
    }
    std::this_thread::sleep_for(milliseconds(kill_delay_ms));
    app.Kill(SIGKILL);
    app.Wait(In(seconds(10)));
    std::ofstream(root / "first.log") << app.transcript();
  }
  // What arrived before the kill is the consoles' to handle; then they stand.
  // A resting entry is given time to fill while the app is dead.
  const int dead_ms = options.dead_ms >= 0                    ? options.dead_ms
                      : scenario == Scenario::HeldEntryKilled ? 4000
                                                              : 200;
  std::this_thread::sleep_for(milliseconds(dead_ms));
  const std::map<int, std::set<int>> working = ConsoleWorkingIds(ports, result.error);
  if (!result.error.empty()) return result;
  // Before any restart: what filled while the app was dead is covered.
  for (int n = 1; n <= kLinks; ++n) {
    const ConsoleState state =
        ConsoleStateAt(ports[static_cast<std::size_t>(n - 1)], kProbeClientId, In(seconds(10)));
    if (!state.ok) {
      result.error = "TWS" + std::to_string(n) + ": " + state.error;
      return result;
    }
    const auto es = state.positions.find("ES");
    result.filled += es == state.positions.end() ? 0 : std::abs(es->second);
    if (scenario != Scenario::HeldEntryKilled) continue;
    const Cover cover = CoverAt(state, "ES", options.Reading());
    // Under the default reading only the console could cover such a part.
    const bool inherent =
        cover.part_filled_entry && options.Reading() == PartlyFilledParent::HoldsChildren;
    (inherent ? result.bare_in_part : result.bare) += cover.bare;
    result.over += cover.over;
  }

  // Second run on the same store: keep the stored ids (No).
  const std::string second = TwoLinksRestartKeepingIdsScript() +
                             "wait-status \"Tws2 connected\" 10\n"
                             "press CDlgSettings Close\n"
                             "wait-status \"never shown\" 2\n"
                             "quit\n";
  std::ofstream(root / "second.kestrun") << second;
  std::map<int, std::set<int>> restored;
  std::map<int, std::set<int>> reported;
  ChildProcess second_app;
  {
    ChildProcess& app = second_app;
    if (!app.Start({KESTRUN_APP_PATH, "--script", (root / "second.kestrun").string()}, env,
                   result.error)) {
      return result;
    }
    app.Drain(In(seconds(20)));
    app.Wait(In(seconds(5)));
    std::ofstream(root / "second.log") << app.transcript();
  }
  // After the restart the app has covered what the console could not.
  if (scenario == Scenario::HeldEntryKilled) {
    for (int n = 1; n <= kLinks; ++n) {
      const ConsoleState state =
          ConsoleStateAt(ports[static_cast<std::size_t>(n - 1)], kProbeClientId, In(seconds(10)));
      if (state.ok) result.bare_after_restart += CoverAt(state, "ES", options.Reading()).bare;
    }
  }
  {
    ChildProcess& app = second_app;
    std::istringstream lines(app.transcript());
    for (std::string line; std::getline(lines, line);) {
      for (int n = 1; n <= kLinks; ++n) {
        const std::string tws = "TWS" + std::to_string(n);
        if (Contains(line, "] Registry " + tws) && Contains(line, "not held by the console")) {
          ++result.cleared;
        } else if (Contains(line, "] Registry " + tws) && Contains(line, "order id")) {
          restored[n].insert(IdAfterLastColon(line));
        }
        const std::string unknown = "] " + tws + ": the console works order id:";
        if (Contains(line, unknown))
          reported[n].insert(std::atoi(line.c_str() + line.find(unknown) + unknown.size()));
      }
    }
  }
  sim->Kill(SIGTERM);
  sim->Wait(In(seconds(10)));

  for (int n = 1; n <= kLinks; ++n) {
    const auto held = working.count(n) ? working.at(n) : std::set<int>{};
    const auto back = restored.count(n) ? restored.at(n) : std::set<int>{};
    const auto told = reported.count(n) ? reported.at(n) : std::set<int>{};
    result.held += static_cast<int>(held.size());
    result.restored += static_cast<int>(back.size());
    for (int id : held) {
      if (back.count(id)) continue;
      if (told.count(id)) {
        ++result.reported;
      } else {
        ++result.unknown;
      }
    }
    for (int id : back) result.phantom += held.count(id) ? 0 : 1;
  }
  result.ok = true;
  if (!Faulty(result)) fs::remove_all(root);
  return result;
}

}  // namespace
}  // namespace kestrun::e2e

int main(int argc, char** argv) {
  using namespace kestrun::e2e;
  LoopOptions options;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--held-only") {
      options.held_only = true;
    } else if (arg == "--dead-ms" && i + 1 < argc) {
      options.dead_ms = std::atoi(argv[++i]);
    } else if (arg == "--fractional") {
      options.fractional = true;
    } else if (arg == "--size" && i + 1 < argc) {
      options.size = std::atoi(argv[++i]);
    } else if (arg == "--partial-fills") {
      options.partial_fills = true;
    } else if (arg == "--children-with-partial-fills") {
      options.children_with_partial_fills = true;
    } else if (!arg.empty() && arg[0] == '-') {
      std::cerr << "unknown option " << arg << "\n";
      return 2;
    } else {
      positional.push_back(arg);
    }
  }
  const int runs = !positional.empty() ? std::atoi(positional[0].c_str()) : 200;
  const unsigned seed = positional.size() > 1
                            ? static_cast<unsigned>(std::atoi(positional[1].c_str()))
                            : std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay(0, 150);
  std::uniform_int_distribution<int> pick(0, 2);
  const fs::path base =
      fs::temp_directory_path() / ("kestrun-crash-loop-" + std::to_string(getpid()));
  std::cout << "crash loop: " << runs << " runs, seed " << seed << ", work in " << base.string()
            << (options.held_only ? ", held exits only" : "")
            << (options.partial_fills ? ", partial fills" : "")
            << (options.children_with_partial_fills ? ", children with partial fills" : "")
            << (options.dead_ms >= 0 ? ", dead " + std::to_string(options.dead_ms) + " ms" : "")
            << (options.size > 0 ? ", size " + std::to_string(options.size) : "")
            << (options.fractional ? ", fractional exits" : "") << "\n";

  int completed = 0, failed_runs = 0, bad_runs = 0;
  int held = 0, restored = 0, unknown = 0, reported = 0, phantom = 0, cleared = 0;
  int held_filled = 0, bare = 0, bare_in_part = 0, over = 0, bare_after_restart = 0;
  for (int run = 1; run <= runs; ++run) {
    const int picked = pick(random);
    const Scenario scenario = options.held_only ? Scenario::HeldEntryKilled
                              : picked == 0     ? Scenario::EntryKilled
                              : picked == 1     ? Scenario::ExitKilled
                                                : Scenario::HeldEntryKilled;
    const int kill_ms = delay(random);
    const RunResult r =
        OneRun(base / ("run" + std::to_string(run)), run, scenario, kill_ms, options);
    const char* name = scenario == Scenario::EntryKilled  ? "entry"
                       : scenario == Scenario::ExitKilled ? "exit"
                                                          : "held-entry";
    if (!r.ok) {
      ++failed_runs;
      std::cout << "run " << run << " " << name << " +" << kill_ms
                << "ms: did not complete: " << r.error << std::endl;
      continue;
    }
    ++completed;
    held += r.held;
    restored += r.restored;
    unknown += r.unknown;
    reported += r.reported;
    phantom += r.phantom;
    cleared += r.cleared;
    if (scenario == Scenario::HeldEntryKilled) held_filled += r.filled;
    bare += r.bare;
    bare_in_part += r.bare_in_part;
    over += r.over;
    bare_after_restart += r.bare_after_restart;
    const bool bad = Faulty(r);
    bad_runs += bad ? 1 : 0;
    std::cout << "run " << run << " " << name << " +" << kill_ms << "ms: held " << r.held
              << " restored " << r.restored << " cleared " << r.cleared << " reported "
              << r.reported << " unknown " << r.unknown << " phantom " << r.phantom << " filled "
              << r.filled << " bare " << r.bare << " bare-in-part " << r.bare_in_part << " over "
              << r.over << " bare-after-restart " << r.bare_after_restart
              << (bad ? "  <-- kept for a look" : "") << std::endl;
  }
  std::cout << "\ncompleted " << completed << " of " << runs << " runs (" << failed_runs
            << " did not complete)\n"
            << "orders working at the consoles after the kill: " << held << "\n"
            << "restored: " << restored << ", stored ids named not held and cleared: " << cleared
            << "\n"
            << "working, not stored, reported to the trader: " << reported << "\n"
            << "working orders unknown to the program: " << unknown << "\n"
            << "ids said restored that the console does not hold: " << phantom << "\n"
            << "held exits: contracts filled while dead " << held_filled
            << ", without a working stop at the console before any restart: " << bare
            << " of entries filled completely, " << bare_in_part
            << " of entries filled in part; stops beyond the position: " << over
            << "; without a working stop after the restart: " << bare_after_restart << "\n"
            << "runs with a fault: " << bad_runs << "\n";
  if (failed_runs == 0 && bad_runs == 0) fs::remove_all(base);
  return (bad_runs == 0 && failed_runs == 0) ? 0 : 1;
}
