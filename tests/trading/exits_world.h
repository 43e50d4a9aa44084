#pragma once

// Exits and order status against the simulated consoles, in memory: up to
// three console links on a stepped clock feeding the real TradeLoop, over
// plain objects standing in for the main window's controls and lists. The
// market stands still unless a test moves it, so every fill is the test's
// own.

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "broker/CTws.h"
#include "config/CRegistry.h"
#include "config/Catalogue.h"
#include "config/RegistryStore.h"
#include "kit/Controls.h"
#include "kit/Format.h"
#include "kit/MainWindowIds.h"
#include "kit/ReportList.h"
#include "platform/testing/FakeTime.h"
#include "platform/testing/InMemoryNetwork.h"
#include "platform/testing/Scripted.h"
#include "sim/SimulatedConsoles.h"
#include "tests/marketdata/MarketDataDoubles.h"
#include "tests/trading/ControlsInputs.h"
#include "tests/trading/LoopEvents.h"
#include "tests/trading/TradingWorld.h"
#include "trading/CDlgSLExits.h"
#include "trading/Cancellation.h"
#include "trading/ExitOrders.h"
#include "trading/OrderEntry.h"
#include "trading/OrderIdFollow.h"
#include "trading/OrderStatus.h"
#include "trading/TradeLoop.h"
#include "trading/TradingContext.h"

namespace kestrun::testing {

inline sim::SimConfig ExitsConsoles(bool partial_fills) {
  sim::SimConfig config;
  config.bulletin_period_ms = 0;
  config.partial_fills = partial_fills;
  return config;
}

struct ExitsWorld {
  explicit ExitsWorld(int accounts, bool partial_fills = false)
      : timers(clock),
        consoles(ExitsConsoles(partial_fills), clock, timers),
        store(RegistryStore::InMemory()),
        registry(*store),
        linked(accounts),
        links(TradingWorld::MakeLinks(consoles, network, timers, clock, events)),
        loop(Setup(), Seams()),
        slots(loop.accounts()),
        books(loop.books()),
        shared(loop.shared()),
        context(loop.context()),
        entry(loop.order_entry()),
        cancellation(loop.cancellation()),
        exits(loop.exits()),
        order_status(loop.order_status()) {
    settings.contract.expiry = "202612";
    settings.trailingStop = false;
    settings.endOfDayClose = false;
    market.tickSize = 0.25;
    market.bid = market.last = 6000.00;
    market.ask = 6000.25;
    market.stopDistance = 2.0;
    market.limitDistance[0] = market.limitDistance[1] = market.limitDistance[2] = 4.0;
    market.limitSize[0] = 3;
    shared.returnToMarket = false;
    events.loop = &loop;
    events.links = &links;
    BuildTradingControls(controls, orders_list, status_list, accounts);
    sim::ContractQuery es_query;
    es_query.symbol = "ES";
    es_query.sec_type = "FUT";
    es_query.expiry = "202612";
    es = consoles.catalogue().FindUnique(es_query);
    Quote(6000.00, 6000.25, 6000.00);
    for (int n = 1; n <= accounts; ++n) link(n).connect("", 7495 + n, 0);
    network.Pump();
    for (int n = 1; n <= accounts; ++n) slot(n).enabled = true;
    // The consoles' greetings and the restore's lines are not the tests' business.
    status.Clear();
  }

  TradeLoopSetup Setup() { return WorldLoopSetup(*this); }
  TradeLoopSeams Seams() {
    TradeLoopSeams s;
    s.clear_ladder_book_sizes = [this] { ++ladder_clears; };
    s.focus_main_window = [this] { ++main_window_focused; };
    return s;
  }

  // The market moves to a new quote and trades at `trade` (0: no trade).
  void Quote(double bid, double ask, double trade = 0.0) {
    consoles.market().SetQuote(es, bid, ask);
    if (trade > 0.0) consoles.market().Trade(es, trade, 1);
    network.Pump();
  }
  void Pump() { network.Pump(); }

  // An entry of `quantity` as PlaceOrder records it, without sending it:
  // the tests then report its fills themselves.
  int RecordEntry(int n, const std::string& action, int quantity, const std::string& type = "MKT") {
    AccountSlot& a = slot(n);
    OrderTicket& main = a.ticket(OrderKind::Main);
    main.action = SideFromText(action);
    main.quantity = quantity;
    main.orderType = TypeFromText(type).value();
    a.entryOrderId = a.nextOrderId++;
    a.stopOrderId = {};
    a.limitOrderId = {};
    a.openingMain = true;
    return a.entryOrderId;
  }
  static OrderStatusEvent Status(int id, const std::string& status_text, int filled, int remaining,
                                 double avg, double last) {
    OrderStatusEvent e;
    e.order_id = id;
    e.status = status_text;
    e.filled = filled;
    e.remaining = remaining;
    e.average_fill_price = avg;
    e.last_fill_price = last;
    return e;
  }
  // An order status of account n as the console would report it.
  void Report(int n, int id, const std::string& status_text, int filled, int remaining, double avg,
              double last) {
    order_status.OnOrderStatus(static_cast<TwsIndex>(n),
                               Status(id, status_text, filled, remaining, avg, last));
    network.Pump();
  }
  // The same, through the trade loop as the console's report comes: the
  // account's book hears it first.
  void ReportToLoop(int n, int id, const std::string& status_text, int filled, int remaining,
                    double avg, double last) {
    loop.OnOrderStatus(static_cast<TwsIndex>(n),
                       Status(id, status_text, filled, remaining, avg, last));
    network.Pump();
  }

  // The exit price window, opened in an earlier position and left open with
  // its fields blank and its limit boxes ticked: whatever it shows next is
  // the exits' doing.
  CDlgSLExits& OpenBlankExitWindow() {
    const int held = slot(1).position;
    slot(1).position = 1;  // the window opens only in a position
    loop.price_adjustment().OpenExitPriceWindow();
    slot(1).position = held;
    CDlgSLExits& window = *loop.price_adjustment().exit_window();
    for (int row = 0; row < CDlgSLExits::kRows; ++row) {
      window.field(row).ShowText("");
      window.controls().SetChecked(CDlgSLExits::kCheck[static_cast<std::size_t>(row)], true);
    }
    return window;
  }
  // A field of the exit price window ("<closed>" when it is not open).
  std::string ExitField(int row) {
    CDlgSLExits* window = loop.price_adjustment().exit_window();
    return window != nullptr ? std::string(window->field(row).Text()) : "<closed>";
  }
  bool ExitLimitTicked(int pair) {
    CDlgSLExits* window = loop.price_adjustment().exit_window();
    return window != nullptr &&
           window->controls().Checked(CDlgSLExits::kCheck[static_cast<std::size_t>(pair)]);
  }
  // The entry price window, opened by the trader (the ticker runs).
  void OpenEntryWindow() {
    market.tickerActive = true;
    loop.price_adjustment().OpenEntryPriceWindow();
  }
  bool EntryWindowOpen() { return loop.price_adjustment().entry_window() != nullptr; }

  AccountSlot& slot(int n) { return slots[static_cast<std::size_t>(n - 1)]; }
  OrderTicket& ticket(int n, OrderKind kind) { return slot(n).ticket(kind); }
  CTws& link(int n) { return *links[static_cast<std::size_t>(n - 1)]; }
  sim::Console& console(int n) { return consoles.console(n - 1); }
  // The console's view of an order of account n (client id 0).
  const sim::SimOrder* AtConsole(int n, int id) {
    return console(n).engine().Find(sim::OrderKey{0, id});
  }
  bool WorkingAtConsole(int n, int id) {
    const sim::SimOrder* o = AtConsole(n, id);
    return o != nullptr && o->IsWorking();
  }
  double Position(int n) {
    double total = 0.0;
    for (const auto& [instrument, p] : console(n).engine().positions()) total += p.quantity;
    return total;
  }
  CRegistry& LastOrders() {
    registry.SetRoot(RegRoot::LocalMachine);
    registry.OpenKey(catalogue::SessionKey(1, catalogue::Key::LastOrders), true);
    return registry;
  }
  int StoredInt(const std::string& name) { return LastOrders().ReadInt(name, -12345); }
  double StoredDouble(const std::string& name) { return LastOrders().ReadDouble(name, -12345.0); }
  // The status lines, less the account reports' echo of each open order a
  // console reports ("TWS1:DU1000001 Id: 2 SELL 2 STP 5998.000"): what the
  // trade's own handling said.
  std::vector<std::string> TradeLines(std::size_t from = 0) const {
    std::vector<std::string> out;
    for (std::size_t i = from; i < status.lines.size(); ++i) {
      const std::string& line = status.lines[i].first;
      bool echo = false;
      for (int n = 1; n <= 3; ++n) {
        const std::string code = sim::AccountCode(n - 1);
        echo = echo || line.rfind(Format("TWS%i:", n) + code, 0) == 0 ||
               line.rfind(Format("TWS%i: ", n) + code, 0) == 0;
      }
      if (!echo) out.push_back(line);
    }
    return out;
  }
  bool HasLine(std::string_view text) const {
    for (const auto& [line, kind] : status.lines) {
      if (line == text) return true;
    }
    return false;
  }
  int CountLines(std::string_view text) const {
    int count = 0;
    for (const auto& [line, kind] : status.lines) count += line == text ? 1 : 0;
    return count;
  }
  bool Logged(std::string_view text) const {
    for (const std::string& line : status.log) {
      if (line == text) return true;
    }
    return false;
  }
  bool ButtonEnabled(int id) const { return controls.Find(id)->enabled; }

  FakeClock clock;
  FakeTimers timers;
  InMemoryNetwork network;
  sim::SimulatedConsoles consoles;
  std::unique_ptr<RegistryStore> store;
  CRegistry registry;
  RecordingStatus status;
  ScriptedPrompter prompter;
  ScriptedWindowHost windows;
  RecordingSpeaker speaker;
  AppliedSettings settings;
  MarketState market;
  int linked = 1;
  ControlSet controls;
  ReportList orders_list;
  ReportList status_list;
  ControlsInputs inputs{controls, orders_list};
  LoopEvents events;
  std::array<std::unique_ptr<CTws>, 3> links;
  TradeLoop loop;
  // The loop's own, under the names the tests use.
  std::array<AccountSlot, 3>& slots;
  std::array<AccountBook, 3>& books;
  SharedTradingValues& shared;
  TradingContext& context;
  OrderEntry& entry;
  Cancellation& cancellation;
  ExitOrders& exits;
  OrderStatusHandler& order_status;
  sim::InstrumentIndex es = -1;

  int ladder_clears = 0;
  int main_window_focused = 0;
};

}  // namespace kestrun::testing
