#pragma once

// Pieces the end-to-end runs share: reading the app's status lines, the
// traded ES month, exit statuses, and kestrun-sim started on free ports.

#include <sys/wait.h>

#include <charconv>
#include <ctime>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/ChildProcess.h"

namespace kestrun::e2e {

inline bool Contains(const std::string& line, std::string_view text) {
  return line.find(text) != std::string::npos;
}

// The number after the last ':' of a line, or -1.
inline int IdAfterLastColon(const std::string& line) {
  const std::size_t colon = line.rfind(':');
  if (colon == std::string::npos) return -1;
  std::size_t i = colon + 1;
  while (i < line.size() && line[i] == ' ') ++i;
  int id = -1;
  const auto [ptr, ec] = std::from_chars(line.data() + i, line.data() + line.size(), id);
  if (ec != std::errc() || ptr != line.data() + line.size()) return -1;
  return id;
}

// The first quarterly ES month after the current one: the console always
// trades it (its next two quarterly months whose last day has not passed).
inline std::string TradedEsExpiry() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  int year = local.tm_year + 1900;
  int month = local.tm_mon + 1;
  do {
    if (++month > 12) {
      month = 1;
      ++year;
    }
  } while (month % 3 != 0);
  return std::to_string(year) + (month < 10 ? "0" : "") + std::to_string(month);
}

inline std::string ExitText(const std::optional<int>& status) {
  if (!status) return "still running";
  if (WIFEXITED(*status)) return "exit " + std::to_string(WEXITSTATUS(*status));
  if (WIFSIGNALED(*status)) return "signal " + std::to_string(WTERMSIG(*status));
  return "status " + std::to_string(*status);
}

// The start of a first run's script: a session of two accounts, both links
// connected through their parameter dialogs on the given ports, the settings
// closed with the traded ES month, exits 50 points from the fill (so they
// rest) and no end-of-day close (the apps run on the machine's clock, and
// after the close time they would refuse the entry), up to the moment the
// ticker has started.
inline std::string TwoLinksTradingEsScript(const std::string& port1, const std::string& port2) {
  return "pick CDlgSession 1075 2\n"
         "press CDlgSession Proceed\n"
         "press main ON\n"
         "type \"Connect Parameters for Tws1\" 1060 " +
         port1 +
         "\n"
         "press \"Connect Parameters for Tws1\" OK\n"
         "type \"Connect Parameters for Tws2\" 1060 " +
         port2 +
         "\n"
         "press \"Connect Parameters for Tws2\" OK\n"
         "wait-status \"Tws1 connected\" 10\n"
         "type CDlgSettings 1011 " +
         TradedEsExpiry() +
         "\n"
         "type CDlgSettings 1010 50\n"
         "type CDlgSettings 1012 50\n"
         "press CDlgSettings 1105\n"
         "press CDlgSettings Close\n"
         "wait-status \"Tws2 connected\" 10\n"
         "wait-status \"Tick Size for ES\" 10\n"
         "wait-status \"Last EOD Close\" 10\n";
}

// The start of a restart's script on the same store: the same session, both
// stored ids questions answered No (keep them), both links connected on the
// ports their dialogs propose.
inline std::string TwoLinksRestartKeepingIdsScript() {
  return "pick CDlgSession 1075 2\n"
         "answer No\n"
         "answer No\n"
         "press CDlgSession Proceed\n"
         "press main ON\n"
         "press \"Connect Parameters for Tws1\" OK\n"
         "press \"Connect Parameters for Tws2\" OK\n";
}

// Starts kestrun-sim (at `sim_path`, with `seed`) on `count` consecutive free
// loopback ports; null with `error` set when it could not.
inline std::unique_ptr<ChildProcess> StartConsoles(const std::string& sim_path, int count, int seed,
                                                   std::vector<int>& ports, std::string& error,
                                                   const std::vector<std::string>& options = {}) {
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> base(20000, 60000);
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int first = base(random);
    std::string list;
    for (int i = 0; i < count; ++i) list += (i == 0 ? "" : ",") + std::to_string(first + i);
    auto sim = std::make_unique<ChildProcess>();
    std::vector<std::string> args{sim_path, "--ports", list, "--seed", std::to_string(seed)};
    args.insert(args.end(), options.begin(), options.end());
    if (!sim->Start(args, {}, error)) return nullptr;
    const auto line = sim->ReadUntil(
        [](const std::string& l) {
          return Contains(l, "Press Ctrl-C") || Contains(l, "cannot listen");
        },
        In(std::chrono::seconds(10)));
    if (line && Contains(*line, "Press Ctrl-C")) {
      ports.clear();
      for (int i = 0; i < count; ++i) ports.push_back(first + i);
      return sim;
    }
    if (!line || !Contains(*line, "cannot listen")) {
      error = "kestrun-sim did not start:\n" + sim->transcript();
      return nullptr;
    }
    sim->Wait(In(std::chrono::seconds(5)));  // port in use: another range
  }
  error = "no free range of loopback ports";
  return nullptr;
}

}  // namespace kestrun::e2e
