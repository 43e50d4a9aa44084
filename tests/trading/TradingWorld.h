#pragma once

// The trade loop against the simulated consoles, in memory: three console
// links on a stepped clock feeding the real TradeLoop, over plain objects
// standing in for the main window's controls and lists. Its components and
// state are reached under the names the tests use (entry, reports, ...).

#include <array>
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
#include "trading/AccountReports.h"
#include "trading/EndOfDay.h"
#include "trading/OrderEntry.h"
#include "trading/OrderIdRestore.h"
#include "trading/TradeLoop.h"
#include "trading/TradingContext.h"

namespace kestrun::testing {

namespace mw = main_window;

inline sim::SimConfig QuietConsoles() {
  sim::SimConfig config;
  config.bulletin_period_ms = 0;
  return config;
}

// The main window's trading controls and its two account lists, with a row
// per linked account, ticked, as the main window creates them.
inline void BuildTradingControls(ControlSet& c, ReportList& orders, ReportList& status,
                                 int accounts) {
  for (int id = mw::kLongEntry; id <= mw::kReverseLong; ++id) {
    Control b;
    b.id = id;
    b.kind = ControlKind::Button;
    c.Add(b);
  }
  Control type;
  type.id = mw::kOrderType;
  type.kind = ControlKind::Combo;
  type.items = {"MKT", "Bid/Ask LMT", "1 Tick LMT", "LMT", "LIT", "MIT"};
  c.Add(type);
  c.Select(mw::kOrderType, 0);
  Control size;
  size.id = mw::kOrderSize;
  size.kind = ControlKind::Edit;
  size.text = "2";
  c.Add(size);
  for (const char* h : {"Tws", "Id", "Action", "Qty", "Type", "StpP", "LmtP1", "LmtP2", "LmtP3"}) {
    orders.AddColumn(h, 50);
  }
  for (const char* h : {"Tws", "Id/Pos", "Status", "Filled", "Remaining", "LastFill", "Avg.Fill"}) {
    status.AddColumn(h, 50);
  }
  for (int n = 1; n <= accounts; ++n) {
    orders.AppendRow(Format("Acc%i", n));
    orders.SetCheck(n - 1, 0, true);
    status.AppendRow(Format("Acc%i", n));
  }
}

// What a world's trade loop works with: the world's own objects, under the
// names both worlds give them.
template <typename World>
TradeLoopSetup WorldLoopSetup(World& w) {
  return TradeLoopSetup{
      .links = {w.links[0].get(), w.links[1].get(), w.links[2].get()},
      .settings = w.settings,
      .market = w.market,
      .linked_accounts = w.linked,
      .registry = w.registry,
      .last_orders_key = catalogue::SessionKey(1, catalogue::Key::LastOrders),
      .status = w.status,
      .prompter = w.prompter,
      .timers = w.timers,
      .clock = w.clock,
      .windows = w.windows,
      .speaker = w.speaker,
      .inputs = w.inputs,
      .orders_list = w.orders_list,
      .status_list = w.status_list,
      .base_caption = "Kestrun.",
  };
}

struct TradingWorld {
  explicit TradingWorld(int accounts,
                        std::unique_ptr<RegistryStore> store_in = RegistryStore::InMemory(),
                        sim::SimConfig config = QuietConsoles())
      : timers(clock),
        consoles(config, clock, timers),
        store(std::move(store_in)),
        registry(*store),
        linked(accounts),
        links(MakeLinks(consoles, network, timers, clock, events)),
        loop(Setup(), Seams()),
        slots(loop.accounts()),
        books(loop.books()),
        shared(loop.shared()),
        context(loop.context()),
        entry(loop.order_entry()),
        reports(loop.account_reports()),
        restore(loop.order_id_restore()),
        end_of_day(loop.end_of_day()) {
    settings.contract.expiry = "202612";
    BuildTradingControls(controls, orders_list, status_list, accounts);
    events.loop = &loop;
    events.links = &links;
    consoles.Start();
  }

  static std::array<std::unique_ptr<CTws>, 3> MakeLinks(sim::SimulatedConsoles& consoles,
                                                        InMemoryNetwork& network, Timers& timers,
                                                        const Clock& clock, TwsEvents& events) {
    for (int i = 0; i < consoles.count(); ++i)
      network.Listen(consoles.console(i).config().port, consoles.console(i));
    std::array<std::unique_ptr<CTws>, 3> made;
    for (TwsIndex t : kAllTws) {
      made[static_cast<std::size_t>(Slot(t))] =
          std::make_unique<CTws>(t, network.MakeTransport(), timers, clock, events);
    }
    return made;
  }
  TradeLoopSetup Setup() { return WorldLoopSetup(*this); }
  TradeLoopSeams Seams() {
    TradeLoopSeams s;
    s.set_caption = [this](std::string_view text) { caption = text; };
    s.refresh = [this] { ++refreshes; };
    s.close_main_window = [this] { ++main_window_closed; };
    return s;
  }

  // Connects the linked accounts and lets the consoles answer.
  void ConnectAll() {
    for (int n = 1; n <= linked; ++n) {
      links[static_cast<std::size_t>(n - 1)]->connect("", 7495 + n, 0);
    }
    network.Pump();
  }
  // Lets the market and the consoles run for a while.
  void Run(int ms) {
    for (int done = 0; done < ms; done += 250) {
      timers.AdvanceMs(250);
      network.Pump();
    }
  }
  // A quote as the ticker would have left it.
  void SetQuote(double bid, double ask, double tick = 0.25) {
    market.bid = bid;
    market.ask = ask;
    market.last = bid;
    market.tickSize = tick;
  }

  // Connected, quoted at 6000.00/6000.25, and with the distances an entry's
  // stop (2 points) and first target (4 points) are placed at.
  void OpenForTrading() {
    ConnectAll();
    Run(1000);
    SetQuote(6000.00, 6000.25);
    market.stopDistance = 2.0;
    market.limitDistance[0] = 4.0;
  }
  // A button for account n alone (the other rows unticked for the click),
  // then the consoles answer.
  void OnAccountOnly(int n, ActionButton button) {
    for (int row = 0; row < linked; ++row) orders_list.SetCheck(row, 0, row == n - 1);
    entry.OnActionButton(button);
    for (int row = 0; row < linked; ++row) orders_list.SetCheck(row, 0, true);
    Run(1000);
  }

  bool ExitPriceWindowOpen() { return loop.price_adjustment().exit_window() != nullptr; }
  AccountSlot& slot(int n) { return slots[static_cast<std::size_t>(n - 1)]; }
  CTws& link(int n) { return *links[static_cast<std::size_t>(n - 1)]; }
  sim::Console& console(int n) { return consoles.console(n - 1); }
  CRegistry& LastOrders() {
    registry.SetRoot(RegRoot::LocalMachine);
    registry.OpenKey(catalogue::SessionKey(1, catalogue::Key::LastOrders), true);
    return registry;
  }
  int StoredInt(const std::string& name) { return LastOrders().ReadInt(name, -12345); }
  std::string StoredText(const std::string& name) {
    return LastOrders().ReadString(name, "<none>");
  }
  bool HasLine(std::string_view text) const {
    for (const auto& [line, kind] : status.lines) {
      if (line == text) return true;
    }
    return false;
  }
  std::vector<std::string> Orders(int n) {  // working orders at the console, "id action qty type"
    std::vector<std::string> out;
    for (const sim::SimOrder* o : console(n).engine().WorkingOrders(std::nullopt)) {
      out.push_back(Format("%i %s %g %s", o->request.order_id, o->request.action.c_str(),
                           o->request.quantity, o->request.order_type.c_str()));
    }
    return out;
  }
  // The console of account n works this order of client 0, as if placed
  // by an earlier run; its id must be above every id that client used.
  void ConsoleHolds(int n, int id, const std::string& action, int quantity, const std::string& type,
                    double limit_price = sim::kNoPrice, double aux_price = sim::kNoPrice,
                    const std::string& oca_group = "") {
    sim::OrderRequest r;
    r.order_id = id;
    r.instrument = consoles.catalogue().FindUnique(EsQuery());
    r.action = action;
    r.quantity = quantity;
    r.order_type = type;
    r.limit_price = limit_price;
    r.aux_price = aux_price;
    r.oca_group = oca_group;
    r.oca_type = oca_group.empty() ? 0 : 1;
    r.tif = "DAY";
    console(n).engine().Place(r);
  }
  sim::ContractQuery EsQuery() const {
    sim::ContractQuery q;
    q.symbol = "ES";
    q.sec_type = "FUT";
    q.expiry = settings.contract.expiry;
    return q;
  }
  double Position(int n) {
    const auto& positions = console(n).engine().positions();
    double total = 0.0;
    for (const auto& [instrument, p] : positions) total += p.quantity;
    return total;
  }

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
  AccountReports& reports;
  OrderIdRestore& restore;
  EndOfDay& end_of_day;
  std::string caption;
  int refreshes = 0;
  int main_window_closed = 0;
};

}  // namespace kestrun::testing
