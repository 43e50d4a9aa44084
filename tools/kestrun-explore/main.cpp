// kestrun-explore: plays random trading days against the simulated consoles
// for as long as it is given, on as many processes as asked, and prints
// every seed that breaks a rule with its shrunk story.
//
//   kestrun-explore --seconds 60 --seed 1 --jobs 8 [--steps 60]
//   kestrun-explore --careful on --without other-contract,refuse
//                                        a trader who presses exits only for his side,
//                                        and days without the acts named
//   kestrun-explore [--trace on] --story day.txt
//                                        replays one story and says how it ends (with
//                                        every status line and console order traced)
//
// Each day runs in a process of its own, so that a crash or a day that
// never ends (a lock wait, a loop) is reported with its seed, not lost.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "explore/Explorer.h"
#include "explore/Story.h"

namespace {

using namespace kestrun::explore;

// A day is given this long of real time before it counts as hung.
constexpr unsigned kDayWallSeconds = 120;

struct Totals {
  std::uint64_t days = 0;
  std::uint64_t events = 0;
  std::uint64_t steps = 0;
  std::uint64_t breaches = 0;
  std::uint64_t crashes = 0;
  std::array<std::uint64_t, kRuleNames.size()> by_rule{};
};

int RuleIndex(const std::string& name) {
  for (std::size_t i = 0; i < kRuleNames.size(); ++i) {
    if (name == kRuleNames[i]) return static_cast<int>(i);
  }
  return -1;
}

void WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// One day in a child process: its counts come back through `fd`; a breach
// is shrunk there and printed whole.
GenerateOptions g_options;

// One day in a child process. Its counts come back through `fd` on the
// first line ("events steps rule"), then the shrunk story of a breach.
int PlayDay(std::uint64_t seed, int steps, int fd) {
  alarm(kDayWallSeconds);
  const Story story = Generate(seed, steps, g_options);
  PlayStats stats;
  const std::optional<Breach> breach = Play(story, &stats);
  WriteAll(fd, std::to_string(stats.events) + " " + std::to_string(stats.steps) + " " +
                   std::to_string(breach ? RuleIndex(breach->invariant) : -1) + "\n");
  if (!breach) return 0;
  int plays = 0;
  const Story shrunk = Shrink(story, *breach, {}, &plays);
  const std::optional<Breach> again = Play(shrunk);
  WriteAll(fd, "\n== seed " + std::to_string(seed) + " (" + std::to_string(story.steps.size()) +
                   " steps, shrunk to " + std::to_string(shrunk.steps.size()) + " in " +
                   std::to_string(plays) + " replays)\n" +
                   Report(shrunk, again ? *again : *breach));
  return 1;
}

// Whether the story, played in a process of its own, ends by this signal.
bool DiesWith(const Story& story, int sig) {
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(kDayWallSeconds);
    Play(story);
    std::_Exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == sig;
}

Totals Worker(std::uint64_t first_seed, std::uint64_t stride, double seconds, int steps) {
  Totals t;
  std::array<std::size_t, kRuleNames.size()> shortest_by_rule{};
  const auto start = std::chrono::steady_clock::now();
  for (std::uint64_t seed = first_seed;; seed += stride) {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (elapsed >= seconds) break;
    int pipefd[2];
    if (pipe(pipefd) != 0) break;
    const pid_t pid = fork();
    if (pid == 0) {
      close(pipefd[0]);
      std::exit(PlayDay(seed, steps, pipefd[1]));
    }
    close(pipefd[1]);
    std::string answer;
    char buf[4096];
    for (ssize_t n; (n = read(pipefd[0], buf, sizeof buf)) > 0;)
      answer.append(buf, static_cast<std::size_t>(n));
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ++t.days;
    const std::size_t line_end = answer.find('\n');
    std::istringstream in(answer.substr(0, line_end));
    std::uint64_t events = 0;
    std::uint64_t played = 0;
    int rule = -1;
    in >> events >> played >> rule;
    t.events += events;
    t.steps += played;
    if (rule >= 0) ++t.by_rule[static_cast<std::size_t>(rule)];
    // Many seeds break the same rule the same way: a worker prints a rule's
    // first story and then only ever shorter ones.
    if (rule >= 0 && line_end != std::string::npos && line_end + 1 < answer.size()) {
      const std::string report = answer.substr(line_end + 1);
      const auto lines = static_cast<std::size_t>(std::count(report.begin(), report.end(), '\n'));
      std::size_t& shortest = shortest_by_rule[static_cast<std::size_t>(rule)];
      if (shortest == 0 || lines < shortest) {
        shortest = lines;
        WriteAll(1, report);
      }
    }
    if (WIFSIGNALED(status)) {
      ++t.crashes;
      const int sig = WTERMSIG(status);
      const Story story = Generate(seed, steps, g_options);
      const Story shrunk = ShrinkWhile(
          story, [sig](const Story& s) { return DiesWith(s, sig); }, story.steps.size());
      WriteAll(1,
               "\n== seed " + std::to_string(seed) + ": the program " +
                   (sig == SIGALRM ? std::string("never finished the day (a hang or a lock wait)")
                                   : "crashed (signal " + std::to_string(sig) + ")") +
                   "; its day, shrunk from " + std::to_string(story.steps.size()) + " steps:\n" +
                   Text(shrunk));
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 1) {
      ++t.breaches;
    }
  }
  return t;
}

bool g_trace = false;

int Replay(const char* path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  std::string error;
  const std::optional<Story> story = Parse(text.str(), &error);
  if (!story) {
    std::cerr << path << ": " << error << "\n";
    return 2;
  }
  PlayStats stats;
  Bounds bounds;
  bounds.trace = g_trace;
  const std::optional<Breach> breach = Play(*story, &stats, bounds);
  std::cout << stats.events << " events, " << stats.steps << " steps\n";
  if (!breach) {
    std::cout << "every rule held\n";
    return 0;
  }
  std::cout << Report(*story, *breach);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 10;
  std::uint64_t seed = 1;
  int jobs = 1;
  int steps = 60;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const char* value = argv[i + 1];
    if (flag == "--seconds")
      seconds = std::atof(value);
    else if (flag == "--seed")
      seed = std::strtoull(value, nullptr, 10);
    else if (flag == "--jobs")
      jobs = std::max(1, std::atoi(value));
    else if (flag == "--steps")
      steps = std::max(1, std::atoi(value));
    else if (flag == "--story")
      return Replay(value);
    else if (flag == "--trace")
      g_trace = std::string_view(value) == "on";
    else if (flag == "--careful")
      g_options.careful = std::string_view(value) == "on";
    else if (flag == "--without") {
      for (std::string_view rest = value; !rest.empty();) {
        const std::size_t comma = rest.find(',');
        const std::string_view name = rest.substr(0, comma);
        const std::optional<Act> act = ActNamed(name);
        if (!act) {
          std::cerr << "no act named " << name << "\n";
          return 2;
        }
        g_options.without.push_back(*act);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
      }
    } else {
      std::cerr << "usage: kestrun-explore [--seconds N] [--seed S] [--jobs J] [--steps K]\n"
                   "                       [--careful on|off] [--without ACT,...]\n"
                   "       kestrun-explore [--trace on] --story FILE\n";
      return 2;
    }
  }
  std::cout << "exploring " << seconds << " s on " << jobs << " processes, seeds " << seed << ", "
            << seed + 1 << ", ... (" << steps << " steps a day)\n"
            << std::flush;
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::pair<pid_t, int>> workers;
  for (int j = 0; j < jobs; ++j) {
    int pipefd[2];
    if (pipe(pipefd) != 0) return 2;
    const pid_t pid = fork();
    if (pid == 0) {
      close(pipefd[0]);
      const Totals t = Worker(seed + static_cast<std::uint64_t>(j),
                              static_cast<std::uint64_t>(jobs), seconds, steps);
      std::string totals = std::to_string(t.days) + " " + std::to_string(t.events) + " " +
                           std::to_string(t.steps) + " " + std::to_string(t.breaches) + " " +
                           std::to_string(t.crashes);
      for (std::uint64_t n : t.by_rule) totals += " " + std::to_string(n);
      WriteAll(pipefd[1], totals);
      close(pipefd[1]);
      std::exit(0);
    }
    close(pipefd[1]);
    workers.emplace_back(pid, pipefd[0]);
  }
  Totals all;
  for (const auto& [pid, fd] : workers) {
    std::string text;
    char buf[128];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
      text.append(buf, static_cast<std::size_t>(n));
    close(fd);
    waitpid(pid, nullptr, 0);
    std::istringstream in(text);
    Totals t;
    in >> t.days >> t.events >> t.steps >> t.breaches >> t.crashes;
    for (std::size_t r = 0; r < kRuleNames.size(); ++r) {
      in >> t.by_rule[r];
      all.by_rule[r] += t.by_rule[r];
    }
    all.days += t.days;
    all.events += t.events;
    all.steps += t.steps;
    all.breaches += t.breaches;
    all.crashes += t.crashes;
  }
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::cout << "\nseeds " << seed << ".." << seed + all.days - 1 << ": " << all.days << " days, "
            << all.steps << " trader and console steps, " << all.events << " events in " << elapsed
            << " s (" << static_cast<std::uint64_t>(all.events / elapsed) << " events/s, "
            << static_cast<std::uint64_t>(all.steps / elapsed) << " steps/s)\n"
            << "rules broken on " << all.breaches << " days, " << all.crashes
            << " days crashed or hung\n";
  for (std::size_t r = 0; r < kRuleNames.size(); ++r) {
    if (all.by_rule[r] > 0)
      std::cout << "  " << all.by_rule[r] << " days: " << kRuleNames[r] << "\n";
  }
  return all.breaches + all.crashes == 0 ? 0 : 1;
}
