// kestrun-sim: the simulated consoles as a program of their own.
//
//   kestrun-sim [--ports 7496,7497,7498] [--seed N] [--rate N] [--fast]
//               [--partial-fills] [--children-with-partial-fills]
//               [--fa ACCOUNT] [--listen ADDR]
//               [--replay FILE [--speed X] [--from HH:MM]]
//
// While it runs, fault commands typed on its standard input ("drop",
// "stall", "resume", "reject", "malformed", "farm", "dataloss", "help") act on
// the consoles.

#include <QCoreApplication>
#include <QTimeZone>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>

#include "kit/Version.h"
#include "platform/Clock.h"
#include "qt/net/QtTimers.h"
#include "qt/net/TcpListener.h"
#include "record/MarketRecording.h"
#include "sim/FaultCommands.h"
#include "sim/ReplayMarket.h"
#include "sim/SimulatedConsoles.h"

namespace {

constexpr const char* kUsage =
    "usage: kestrun-sim [--ports 7496,7497,7498] [--seed N] [--rate N] [--fast]\n"
    "                   [--partial-fills] [--children-with-partial-fills]\n"
    "                   [--fa ACCOUNT] [--listen ADDR]\n"
    "                   [--replay FILE [--speed X] [--from HH:MM]] [--help] [--version]\n"
    "  --ports          comma-separated ports, one console and account each\n"
    "  --seed           seed of the simulated market (default 1)\n"
    "  --rate           market events per instrument per second (default 4)\n"
    "  --fast           load-test pace: at least 20000 events per second\n"
    "  --partial-fills  fill orders in parts\n"
    "  --children-with-partial-fills\n"
    "                   attached orders work as their parent fills, for what it filled\n"
    "                   (default: only once the parent has filled completely)\n"
    "  --fa             the account served as a Financial Advisor login (e.g. DU1000001)\n"
    "  --listen         address to bind (default 127.0.0.1)\n"
    "  --replay         serve a recorded day (KESTRUN_Record/*.ksr.gz) as the market\n"
    "  --speed          the replay's pace, 0.1 to 1000 times the recorded one (default 1)\n"
    "  --from           start the replay at this time of the recorded day\n"
    "  --help           show this text\n"
    "  --version        show the version\n";

bool ParseInt(std::string_view text, long long min, long long max, long long& out) {
  long long v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || ptr != text.data() + text.size() || v < min || v > max) return false;
  out = v;
  return true;
}

bool ParsePorts(std::string_view text, std::vector<int>& ports) {
  ports.clear();
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    long long port = 0;
    if (!ParseInt(text.substr(0, comma), 1, 65535, port)) return false;
    for (int p : ports) {
      if (p == port) return false;
    }
    ports.push_back(static_cast<int>(port));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
    if (text.empty()) return false;
  }
  return !ports.empty();
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "kestrun-sim: %s\n%s", message.c_str(), kUsage);
  return 2;
}

// SIGINT/SIGTERM reach the event loop through a socket pair, so the loop
// quits on its own thread and everything is torn down in order.
int g_signal_fds[2] = {-1, -1};
void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_signal_fds[0], &byte, 1);
}

}  // namespace

int main(int argc, char** argv) {
  kestrun::sim::SimConfig config;
  bool listen_given = false;
  std::string replay_path;
  double replay_speed = 1.0;
  bool speed_given = false;
  std::int64_t replay_from_ms = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&](std::string_view& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string_view v;
    long long n = 0;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--version") {
      std::fputs(kestrun::VersionLine("kestrun-sim").c_str(), stdout);
      return 0;
    } else if (arg == "--ports") {
      if (!value(v) || !ParsePorts(v, config.ports))
        return Fail("--ports needs distinct port numbers 1-65535 separated by commas");
    } else if (arg == "--seed") {
      if (!value(v) || !ParseInt(v, 0, INT64_MAX, n)) return Fail("--seed needs a whole number");
      config.seed = static_cast<std::uint64_t>(n);
    } else if (arg == "--rate") {
      if (!value(v) || !ParseInt(v, 1, 1'000'000, n))
        return Fail("--rate needs a number from 1 to 1000000");
      config.ticks_per_second = static_cast<int>(n);
    } else if (arg == "--fast") {
      config.fast_mode = true;
    } else if (arg == "--partial-fills") {
      config.partial_fills = true;
    } else if (arg == "--children-with-partial-fills") {
      config.child_release = kestrun::sim::ChildRelease::WithParentFills;
    } else if (arg == "--fa") {
      if (!value(v) || v.empty()) return Fail("--fa needs an account code");
      config.fa_account = std::string(v);
    } else if (arg == "--listen") {
      if (!value(v) || v.empty()) return Fail("--listen needs an address");
      config.listen_address = std::string(v);
      listen_given = true;
    } else if (arg == "--replay") {
      if (!value(v) || v.empty()) return Fail("--replay needs a recorded file");
      replay_path = std::string(v);
    } else if (arg == "--speed") {
      const auto parsed = [&] {
        const auto r = std::from_chars(v.data(), v.data() + v.size(), replay_speed);
        return r.ec == std::errc() && r.ptr == v.data() + v.size();
      };
      if (!value(v) || !parsed() ||
          !(replay_speed >= kestrun::sim::ReplayMarket::kMinSpeed &&
            replay_speed <= kestrun::sim::ReplayMarket::kMaxSpeed))
        return Fail("--speed needs a number from 0.1 to 1000");
      speed_given = true;
    } else if (arg == "--from") {
      std::optional<std::int64_t> from;
      if (!value(v) || !(from = kestrun::record::ParseTimeOfDay(v)))
        return Fail("--from needs a time of day as HH:MM");
      replay_from_ms = *from;
    } else {
      return Fail("unknown argument: " + std::string(arg));
    }
  }

  if (replay_path.empty() && (speed_given || replay_from_ms >= 0))
    return Fail("--speed and --from go with --replay");

  QCoreApplication app(argc, argv);
  kestrun::SystemClock clock;
  kestrun::QtTimers timers;
  config.time_zone_name = QString::fromUtf8(QTimeZone::systemTimeZoneId()).toStdString();

  bool fa_known = config.fa_account.empty();
  for (std::size_t n2 = 0; n2 < config.ports.size(); ++n2)
    fa_known = fa_known || config.fa_account == kestrun::sim::AccountCode(static_cast<int>(n2));
  if (!fa_known) return Fail("--fa names no served account: " + config.fa_account);

  const bool loopback = config.listen_address == "127.0.0.1" ||
                        config.listen_address == "localhost" || config.listen_address == "::1";
  if (listen_given && !loopback) {
    std::fprintf(
        stderr,
        "kestrun-sim: warning: listening on %s, not only on this computer; anyone who reaches "
        "it can trade the simulated accounts\n",
        config.listen_address.c_str());
  }

  kestrun::sim::SimulatedConsoles consoles(config, clock, timers);
  std::vector<std::unique_ptr<kestrun::TcpListener>> listeners;
  for (int i = 0; i < consoles.count(); ++i) {
    auto listener = std::make_unique<kestrun::TcpListener>(consoles.console(i));
    std::string error;
    const int port = consoles.console(i).config().port;
    if (!listener->Listen(config.listen_address, port, error)) {
      std::fprintf(stderr, "kestrun-sim: cannot listen on %s:%d: %s\n",
                   config.listen_address.c_str(), port, error.c_str());
      return 1;
    }
    listeners.push_back(std::move(listener));
  }

  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signal_fds) != 0) {
    std::perror("kestrun-sim: socketpair");
    return 1;
  }
  QSocketNotifier notifier(g_signal_fds[1], QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
    char byte = 0;
    [[maybe_unused]] const ssize_t n2 = ::read(g_signal_fds[1], &byte, 1);
    QCoreApplication::quit();
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  // A recorded day in place of the random walk.
  std::unique_ptr<kestrun::sim::ReplayMarket> replay;
  if (!replay_path.empty()) {
    std::string error;
    replay = kestrun::sim::StartReplay(consoles, timers, replay_path, replay_speed, replay_from_ms,
                                       &error);
    if (!replay) {
      std::fprintf(stderr, "kestrun-sim: %s\n", error.c_str());
      return 1;
    }
  }

  // Fault commands, one a line, while the consoles run. At the end of the
  // input (none given, or a closed pipe) the consoles simply go on.
  QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
  std::string typed;
  QObject::connect(&commands, &QSocketNotifier::activated, &app, [&] {
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      commands.setEnabled(false);
      return;
    }
    typed.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end = typed.find('\n'); end != std::string::npos; end = typed.find('\n')) {
      const std::string line = typed.substr(0, end);
      typed.erase(0, end + 1);
      if (replay) {
        if (const std::optional<std::string> answer =
                kestrun::sim::RunReplayCommand(*replay, line)) {
          std::printf("%s\n", answer->c_str());
          std::fflush(stdout);
          continue;
        }
      }
      std::printf("%s\n", kestrun::sim::RunFaultCommand(consoles, line).c_str());
      std::fflush(stdout);
    }
    // A line this long is no command; forget it rather than grow without end.
    if (typed.size() > 4096) typed.clear();
  });

  if (replay) {
    const kestrun::record::RecordingHeader& h = replay->header();
    std::printf("kestrun-sim: replaying %s (%s %s %s, recorded from %s) from %s at %gx%s\n",
                replay_path.c_str(), h.symbol.c_str(), h.security_type.c_str(), h.expiry.c_str(),
                h.start.c_str(), kestrun::record::TimeOfDay(replay->position_ms()).c_str(),
                replay->speed(), config.partial_fills ? ", partial fills" : "");
    std::printf("Type replay pause, replay resume, replay speed X or replay status.\n");
  } else {
    consoles.Start();
    std::printf("kestrun-sim: seed %llu, %d market events per instrument per second%s%s%s\n",
                static_cast<unsigned long long>(config.seed), consoles.effective_rate(),
                config.fast_mode ? " (fast)" : "", config.partial_fills ? ", partial fills" : "",
                config.child_release == kestrun::sim::ChildRelease::WithParentFills
                    ? ", attached orders work with their parent's fills"
                    : "");
  }
  for (int i = 0; i < consoles.count(); ++i) {
    const auto& c = consoles.console(i).config();
    std::printf("  %s:%d  account %s%s\n", config.listen_address.c_str(), c.port, c.account.c_str(),
                c.financial_advisor ? " (Financial Advisor)" : "");
  }
  std::printf(
      "Type help for the fault commands (drop, stall, resume, reject, cancel, malformed, farm, "
      "dataloss). "
      "Press Ctrl-C to stop.\n");
  std::fflush(stdout);

  const int rc = QCoreApplication::exec();
  listeners.clear();
  consoles.Stop();
  std::printf("kestrun-sim: stopped\n");
  return rc;
}
