#pragma once

// Exits and order status against the simulated consoles, in memory: up to
// three console links on a stepped clock, the real order entry (PlaceOrder)
// and the exit, order-status and cancellation code over plain objects
// standing in for the main window's state, controls and lists. The market
// stands still unless a test moves it, so every fill is the test's own.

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
#include "tests/trading/TradingWorld.h"
#include "trading/Cancellation.h"
#include "trading/ExitOrders.h"
#include "trading/OrderEntry.h"
#include "trading/OrderIdFollow.h"
#include "trading/OrderStatus.h"
#include "trading/TradingContext.h"

namespace kestrun::testing {

// The event map, reduced to what the exits hear.
class ExitsEvents final : public TwsEvents {
 public:
  void tickPrice(TwsIndex, int, int, double, int) override {}
  void tickSize(TwsIndex, int, int, int) override {}
  void nextValidId(TwsIndex tws, int id) override {
    if (books != nullptr) book(tws).OnLinkUp(0);
    (*slots)[static_cast<std::size_t>(Slot(tws))].nextOrderId = id;
    (*slots)[static_cast<std::size_t>(Slot(tws))].linked = true;
  }
  void errorMessage(TwsIndex tws, int id, int code, std::string_view text) override {
    if (code >= 2100 && code < 2200) return;  // farm notices
    errors.push_back(Format("TWS%i %i %i %s", Number(tws), id, code, std::string(text).c_str()));
  }
  void portfolioUpdate(TwsIndex tws, const PortfolioEvent& e) override {
    if (books != nullptr) book(tws).OnPortfolio(e);
  }
  void orderStatus(TwsIndex tws, const OrderStatusEvent& e) override {
    if (books != nullptr) book(tws).OnOrderStatus(e);
    statuses.push_back(Format("TWS%i %i %s %i/%i", Number(tws), e.order_id, e.status.c_str(),
                              e.filled, e.remaining));
    if (handler != nullptr) handler->OnOrderStatus(tws, e);
    if (follow != nullptr) follow->OnOrderStatus(tws, e);
  }
  void contractDetails(TwsIndex, const ContractDetailsEvent&) override {}
  void executionDetails(TwsIndex tws, const ExecutionEvent& e) override {
    if (books != nullptr) book(tws).OnExecution(e);
  }
  void marketDepth(TwsIndex, int, int, int, int, double, int) override {}
  void newsBulletin(TwsIndex, int, int, std::string_view, std::string_view) override {}
  void managedAccounts(TwsIndex, std::string_view) override {}
  void openOrder(TwsIndex tws, const OpenOrderEvent& e) override {
    if (books != nullptr) book(tws).OnOpenOrder(e);
  }
  void openOrderEnd(TwsIndex tws) override {
    if (books != nullptr) book(tws).OnOpenOrderEnd();
  }
  void connectionClosed(TwsIndex tws) override {
    if (books != nullptr) book(tws).OnLinkClosed();
  }
  void advisorData(TwsIndex, int, std::string_view) override {}

  AccountBook& book(TwsIndex tws) { return (*books)[static_cast<std::size_t>(Slot(tws))]; }

  std::array<AccountSlot, 3>* slots = nullptr;
  // The consoles' reports, as the main window's event map feeds them.
  std::array<AccountBook, 3>* books = nullptr;
  OrderStatusHandler* handler = nullptr;
  OrderIdFollow* follow = nullptr;
  std::vector<std::string> errors;
  std::vector<std::string> statuses;
};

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
        context{slots,       shared,
                settings,    market,
                linked,      {nullptr, nullptr, nullptr},
                registry,    catalogue::SessionKey(1, catalogue::Key::LastOrders),
                status,      prompter,
                timers,      clock,
                inputs,      orders_list,
                status_list, &books},
        entry(context, {}),
        cancellation(context),
        exits(context, entry, cancellation, ExitSeams()),
        order_status(context, entry, exits, cancellation, StatusSeams()),
        follow(context) {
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
    events.slots = &slots;
    events.books = &books;
    events.handler = &order_status;
    events.follow = &follow;
    AttachLinksAndAccountRows(consoles, network, links, context, timers, clock, events, controls,
                              orders_list, status_list, accounts);
    sim::ContractQuery es_query;
    es_query.symbol = "ES";
    es_query.sec_type = "FUT";
    es_query.expiry = "202612";
    es = consoles.catalogue().FindUnique(es_query);
    Quote(6000.00, 6000.25, 6000.00);
    for (int n = 1; n <= accounts; ++n) link(n).connect("", 7495 + n, 0);
    network.Pump();
    for (int n = 1; n <= accounts; ++n) slot(n).enabled = true;
  }

  ExitOrders::Seams ExitSeams() {
    ExitOrders::Seams s;
    s.show_exit_stop_price = [this](std::string_view text) { exit_stop_field = text; };
    s.show_exit_limit_price = [this](int pair, std::string_view text) {
      exit_limit_field[pair] = text;
    };
    return s;
  }
  OrderStatusHandler::Seams StatusSeams() {
    OrderStatusHandler::Seams s;
    s.close_entry_price_window = [this] { ++entry_window_closes; };
    s.clear_ladder_book_sizes = [this] { ++ladder_clears; };
    s.uncheck_exit_limit = [this](int pair) { unchecked_limits.push_back(pair); };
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
    main.action = action;
    main.quantity = quantity;
    main.orderType = type;
    a.entryOrderId = a.nextOrderId++;
    a.stopOrderId = {};
    a.limitOrderId = {};
    shared.openingMain = true;
    return a.entryOrderId;
  }
  // An order status of account n as the console would report it.
  void Report(int n, int id, const std::string& status_text, int filled, int remaining, double avg,
              double last) {
    OrderStatusEvent e;
    e.order_id = id;
    e.status = status_text;
    e.filled = filled;
    e.remaining = remaining;
    e.average_fill_price = avg;
    e.last_fill_price = last;
    order_status.OnOrderStatus(static_cast<TwsIndex>(n), e);
    network.Pump();
  }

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
  ExitsEvents events;
  std::array<std::unique_ptr<CTws>, 3> links;
  TradingContext context;
  OrderEntry entry;
  Cancellation cancellation;
  ExitOrders exits;
  OrderStatusHandler order_status;
  OrderIdFollow follow;
  sim::InstrumentIndex es = -1;

  std::string exit_stop_field;
  std::map<int, std::string> exit_limit_field;
  int entry_window_closes = 0;
  int ladder_clears = 0;
  std::vector<int> unchecked_limits;
};

}  // namespace kestrun::testing
