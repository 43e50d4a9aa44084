// A program killed outright with working orders: a child process places
// orders through the trade loop on a settings file, reports what its
// consoles hold and is killed with SIGKILL; a fresh trade loop on the same
// file, with consoles that still work those orders, restores exactly those ids.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <string>

#include "tests/trading/TradingWorld.h"

namespace kestrun {
namespace {

using testing::TradingWorld;
namespace mw = main_window;

std::string StorePath() {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(KESTRUN_TEST_OUTPUT_DIR) / "trading" / "restart_after_kill";
  fs::remove_all(dir);
  fs::create_directories(dir);
  return (dir / "registry.sqlite").string();
}

// The child's part: never returns.
[[noreturn]] void TradeAndDie(const std::string& path, int pipe_fd) {
  TradingWorld w(2, RegistryStore::OpenFile(path, std::cerr));
  w.ConnectAll();
  w.Run(1000);
  w.SetQuote(6000.0, 6000.25);
  // A limit entry well below the market rests at the consoles.
  w.shared.entryLimitPriceText = "5900";
  w.entry.SelectOrderType(mw::kTypeLimit);
  w.entry.OnActionButton(ActionButton::LongEntry);
  // A stop and a target of pair 1 on account 1 and pair 2 on account 2.
  for (int n = 1; n <= 2; ++n) {
    OrderTicket& stop = w.slot(n).ticket(StopKind(n));
    stop.action = OrderSide::Sell;
    stop.quantity = 1;
    stop.auxPrice = 5800.0;
    OrderTicket& limit = w.slot(n).ticket(LimitKind(n));
    limit.action = OrderSide::Sell;
    limit.quantity = 1;
    limit.orderType = OrderType::Limit;
    limit.limitPrice = 6200.0;
    w.settings.trailingStop = false;
    w.entry.PlaceOrder(TwsIndex(n), StopKind(n), true);
    w.entry.PlaceOrder(TwsIndex(n), LimitKind(n), true);
  }
  w.network.Pump();
  std::ostringstream out;
  for (int n = 1; n <= 2; ++n) {
    for (const sim::SimOrder* o : w.console(n).engine().WorkingOrders(std::nullopt)) {
      const sim::OrderRequest& r = o->request;
      out << n << ' ' << r.order_id << ' ' << r.action << ' ' << r.quantity << ' ' << r.order_type
          << ' ' << r.limit_price << ' ' << r.aux_price << ' '
          << (r.oca_group.empty() ? "-" : r.oca_group) << '\n';
    }
  }
  const std::string text = out.str();
  if (write(pipe_fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(3);
  close(pipe_fd);
  raise(SIGKILL);
  _exit(4);
}

TEST(RestartAfterKill, EveryWorkingIdTheConsolesHoldIsRestored) {
  const std::string path = StorePath();
  int fds[2] = {-1, -1};
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    TradeAndDie(path, fds[1]);
  }
  close(fds[1]);
  std::string text;
  char buffer[256];
  for (ssize_t got = 0; (got = read(fds[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(got));
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);

  TradingWorld w(2, RegistryStore::OpenFile(path, std::cerr));
  // The consoles outlived the program: they still work what it left.
  std::set<std::pair<int, int>> held;
  std::istringstream in(text);
  int n = 0;
  int id = 0;
  int quantity = 0;
  double limit_price = 0.0;
  double aux_price = 0.0;
  std::string action, type, group;
  while (in >> n >> id >> action >> quantity >> type >> limit_price >> aux_price >> group) {
    held.insert({n, id});
    w.ConsoleHolds(n, id, action, quantity, type, limit_price, aux_price,
                   group == "-" ? "" : group);
  }
  ASSERT_EQ(held.size(), 6u);  // an entry, a stop and a target on each account

  w.prompter.Answer(PromptAnswer::No);
  w.prompter.Answer(PromptAnswer::No);
  w.ConnectAll();
  std::set<std::pair<int, int>> restored;
  for (int n = 1; n <= 2; ++n) {
    const AccountSlot& a = w.slot(n);
    if (a.entryOrderId != 0) restored.insert({n, a.entryOrderId});
    for (int k = 1; k <= 3; ++k) {
      if (a.stopOrderId[static_cast<std::size_t>(k)] != 0)
        restored.insert({n, a.stopOrderId[static_cast<std::size_t>(k)]});
      if (a.limitOrderId[static_cast<std::size_t>(k)] != 0)
        restored.insert({n, a.limitOrderId[static_cast<std::size_t>(k)]});
    }
  }
  EXPECT_EQ(restored, held);
  EXPECT_EQ(w.prompter.shown().size(), 2u);
}

}  // namespace
}  // namespace kestrun
