#pragma once

// The trade loop against the simulated consoles, in memory: three console
// links on a stepped clock, the order entry, restore, account reports and
// end-of-day rule built over plain objects standing in for the main
// window's state, controls and lists.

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
#include "trading/AccountReports.h"
#include "trading/EndOfDay.h"
#include "trading/OrderEntry.h"
#include "trading/OrderIdRestore.h"
#include "trading/TradingContext.h"

namespace kestrun::testing {

namespace mw = main_window;

inline sim::SimConfig QuietConsoles() {
  sim::SimConfig config;
  config.bulletin_period_ms = 0;
  return config;
}

// Routes the links' events to the account books and the trade loop, as the
// main window's event map does.
class TradingEvents final : public TwsEvents {
 public:
  void tickPrice(TwsIndex, int, int, double, int) override {}
  void tickSize(TwsIndex, int, int, int) override {}
  void connectionClosed(TwsIndex tws) override {
    if (books != nullptr) book(tws).OnLinkClosed();
  }
  void nextValidId(TwsIndex tws, int id) override {
    if (books != nullptr) book(tws).OnLinkUp(0);
    if (restore != nullptr) restore->OnNextValidId(tws, id);
  }
  void openOrderEnd(TwsIndex tws) override {
    if (books != nullptr) book(tws).OnOpenOrderEnd();
    if (restore != nullptr) restore->OnOpenOrdersListed(tws);
  }
  void errorMessage(TwsIndex tws, int id, int code, std::string_view text) override {
    if (code >= 2100 && code < 2200) return;  // farm notices
    errors.push_back(Format("TWS%i %i %i %s", Number(tws), id, code, std::string(text).c_str()));
  }
  void portfolioUpdate(TwsIndex tws, const PortfolioEvent& e) override {
    if (books != nullptr) book(tws).OnPortfolio(e);
    if (reports != nullptr) reports->OnPortfolioUpdate(tws, e);
  }
  void orderStatus(TwsIndex tws, const OrderStatusEvent& e) override {
    if (books != nullptr) book(tws).OnOrderStatus(e);
    statuses.push_back(Format("TWS%i %i %s %i/%i", Number(tws), e.order_id, e.status.c_str(),
                              e.filled, e.remaining));
  }
  void contractDetails(TwsIndex, const ContractDetailsEvent&) override {}
  void executionDetails(TwsIndex tws, const ExecutionEvent& e) override {
    if (books != nullptr) book(tws).OnExecution(e);
    if (reports != nullptr) reports->OnExecutionDetails(tws, e);
  }
  void marketDepth(TwsIndex, int, int, int, int, double, int) override {}
  void newsBulletin(TwsIndex, int, int, std::string_view, std::string_view) override {}
  void managedAccounts(TwsIndex, std::string_view) override {}
  void openOrder(TwsIndex tws, const OpenOrderEvent& e) override {
    if (books != nullptr) book(tws).OnOpenOrder(e);
    if (reports != nullptr) reports->OnOpenOrder(tws, e);
  }
  void advisorData(TwsIndex, int, std::string_view) override {}

  AccountBook& book(TwsIndex tws) { return (*books)[static_cast<std::size_t>(Slot(tws))]; }

  std::array<AccountBook, 3>* books = nullptr;
  OrderIdRestore* restore = nullptr;
  AccountReports* reports = nullptr;
  std::vector<std::string> errors;
  std::vector<std::string> statuses;
};

// The main window's trading controls and its two account lists.
inline void BuildTradingControls(ControlSet& c, ReportList& orders, ReportList& status) {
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
}

// The consoles listening on the network, one link per console on it (into
// the context), and the main window's trading controls with a row per
// linked account, ticked, as the main window creates them.
inline void AttachLinksAndAccountRows(sim::SimulatedConsoles& consoles, InMemoryNetwork& network,
                                      std::array<std::unique_ptr<CTws>, 3>& links,
                                      TradingContext& context, Timers& timers, const Clock& clock,
                                      TwsEvents& events, ControlSet& controls,
                                      ReportList& orders_list, ReportList& status_list,
                                      int accounts) {
  for (int i = 0; i < consoles.count(); ++i)
    network.Listen(consoles.console(i).config().port, consoles.console(i));
  for (TwsIndex t : kAllTws) {
    links[static_cast<std::size_t>(Slot(t))] =
        std::make_unique<CTws>(t, network.MakeTransport(), timers, clock, events);
    context.tws[static_cast<std::size_t>(Slot(t))] = links[static_cast<std::size_t>(Slot(t))].get();
  }
  BuildTradingControls(controls, orders_list, status_list);
  for (int n = 1; n <= accounts; ++n) {
    orders_list.AppendRow(Format("Acc%i", n));
    orders_list.SetCheck(n - 1, 0, true);
    status_list.AppendRow(Format("Acc%i", n));
  }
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
        context{slots,       shared,
                settings,    market,
                linked,      {nullptr, nullptr, nullptr},
                registry,    catalogue::SessionKey(1, catalogue::Key::LastOrders),
                status,      prompter,
                timers,      clock,
                inputs,      orders_list,
                status_list, &books},
        entry(context, {}),
        reports(context, "Kestrun.", ReportSeams()),
        restore(context, RestoreSeams()),
        end_of_day(settings, slots, entry, status) {
    settings.contract.expiry = "202612";
    AttachLinksAndAccountRows(consoles, network, links, context, timers, clock, events, controls,
                              orders_list, status_list, accounts);
    events.books = &books;
    events.restore = &restore;
    events.reports = &reports;
    consoles.Start();
  }

  AccountReports::Seams ReportSeams() {
    AccountReports::Seams s;
    s.set_caption = [this](std::string_view text) { caption = text; };
    s.refresh = [this] { ++refreshes; };
    s.close_exit_price_window = [this] { ++exit_price_window_closes; };
    s.refresh_enabled_accounts = [this] { entry.RefreshEnabledAccounts(); };
    return s;
  }
  OrderIdRestore::Seams RestoreSeams() {
    OrderIdRestore::Seams s;
    s.subscribe_account_updates = [this](TwsIndex t) { reports.SubscribeAccountUpdates(t); };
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
  AppliedSettings settings;
  MarketState market;
  std::array<AccountSlot, 3> slots{};
  std::array<AccountBook, 3> books{};
  SharedTradingValues shared;
  int linked = 1;
  ControlSet controls;
  ReportList orders_list;
  ReportList status_list;
  ControlsInputs inputs{controls, orders_list};
  TradingEvents events;
  std::array<std::unique_ptr<CTws>, 3> links;
  TradingContext context;
  OrderEntry entry;
  AccountReports reports;
  OrderIdRestore restore;
  EndOfDay end_of_day;
  std::string caption;
  int refreshes = 0;
  int exit_price_window_closes = 0;
  int main_window_closed = 0;
};

}  // namespace kestrun::testing
