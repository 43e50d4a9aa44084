/*
 * Records what CTws links report and builds a complete trading conversation without sockets or
 * waiting. ConversationEvents is the single sink for the links and files each callback it keeps
 * under the slot of the link that made it. In SimWorld a test connects, acts on a link, a console
 * or the market, lets the network pump, and then reads the log of that link. The recording types
 * and the ES helpers do not depend on SimWorld and also serve links over other transports.
 */
#pragma once

// The real console link talking to the real simulated consoles: what each
// link reported, kept as the events themselves, and an in-memory world of
// three links on the three consoles of one SimulatedConsoles, driven by a
// fake clock and pumped explicitly.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "broker/CTws.h"
#include "broker/TwsEvents.h"
#include "platform/testing/FakeTime.h"
#include "platform/testing/InMemoryNetwork.h"
#include "sim/SimulatedConsoles.h"

namespace kestrun::sim::testing {

// Owns its text, because the callback delivers only a view. Notices that belong to no order carry
// id -1.
struct ErrorEntry {
  int id = 0;
  int code = 0;
  std::string text;
};

// Serves prices and sizes alike; a size is an int widened to double, which loses nothing.
struct TickEntry {
  int ticker_id = 0;
  int tick_type = 0;
  double value = 0.0;
};

// Everything one link reported, in arrival order per kind.
struct LinkLog {
  std::vector<int> next_valid_ids;
  std::vector<std::string> managed_accounts;
  std::vector<ErrorEntry> errors;
  std::vector<TickEntry> prices;
  std::vector<TickEntry> sizes;
  std::vector<OpenOrderEvent> open_orders;
  std::vector<OrderStatusEvent> statuses;
  std::vector<ExecutionEvent> executions;
  std::vector<int> executions_end;
  std::vector<PortfolioEvent> portfolio;
  std::vector<ContractDetailsEvent> details;
  std::vector<bool> answering;  // each change of link health, in order
  // A count and not a flag, so a test can tell one report of a closed connection from a repeated
  // one.
  int closed = 0;

  bool HasError(int id, int code) const {
    for (const ErrorEntry& e : errors) {
      if (e.id == id && e.code == code) return true;
    }
    return false;
  }
  // Keeps arrival order and repeats, so a test can compare the whole sequence.
  std::vector<int> ErrorCodes(int id) const {
    std::vector<int> out;
    for (const ErrorEntry& e : errors) {
      if (e.id == id) out.push_back(e.code);
    }
    return out;
  }
  // The statuses one order went through, repeats folded.
  std::vector<std::string> StatusesOf(int order_id) const {
    // Only neighbouring repeats fold, and other orders' entries in between do not count:
    // Submitted, Submitted, Filled gives two entries, while A, B, A keeps all three. The empty
    // check has to come before back().
    std::vector<std::string> out;
    for (const OrderStatusEvent& s : statuses) {
      if (s.order_id == order_id && (out.empty() || out.back() != s.status))
        out.push_back(s.status);
    }
    return out;
  }
  // Searches from the newest entry backwards, so the first match is the order's latest status;
  // nullopt means none has arrived.
  std::optional<OrderStatusEvent> LastStatus(int order_id) const {
    for (auto it = statuses.rbegin(); it != statuses.rend(); ++it) {
      if (it->order_id == order_id) return *it;
    }
    return std::nullopt;
  }
  std::optional<OpenOrderEvent> LastOpenOrder(int order_id) const {
    for (auto it = open_orders.rbegin(); it != open_orders.rend(); ++it) {
      if (it->order_id == order_id) return *it;
    }
    return std::nullopt;
  }
  bool HasPriceTick(int ticker_id, int tick_type) const {
    for (const TickEntry& t : prices) {
      if (t.ticker_id == ticker_id && t.tick_type == tick_type) return true;
    }
    return false;
  }
  // Assigning a fresh log resets fields added later as well, and references obtained from of()
  // stay valid because the object is replaced in place.
  void Clear() { *this = LinkLog{}; }
};

class ConversationEvents final : public TwsEvents {
 public:
  // The logs sit in a fixed array, so the reference holds as long as this object does.
  LinkLog& of(TwsIndex tws) { return logs_[static_cast<std::size_t>(Slot(tws))]; }

  void tickPrice(TwsIndex tws, int ticker_id, int tick_type, double price, int) override {
    of(tws).prices.push_back(TickEntry{ticker_id, tick_type, price});
  }
  void tickSize(TwsIndex tws, int ticker_id, int tick_type, int size) override {
    of(tws).sizes.push_back(TickEntry{ticker_id, tick_type, static_cast<double>(size)});
  }
  void connectionClosed(TwsIndex tws) override { ++of(tws).closed; }
  void nextValidId(TwsIndex tws, int order_id) override {
    of(tws).next_valid_ids.push_back(order_id);
  }
  void errorMessage(TwsIndex tws, int id, int code, std::string_view text) override {
    of(tws).errors.push_back(ErrorEntry{id, code, std::string(text)});
  }
  void portfolioUpdate(TwsIndex tws, const PortfolioEvent& e) override {
    of(tws).portfolio.push_back(e);
  }
  void orderStatus(TwsIndex tws, const OrderStatusEvent& e) override {
    of(tws).statuses.push_back(e);
  }
  void contractDetails(TwsIndex tws, const ContractDetailsEvent& e) override {
    of(tws).details.push_back(e);
  }
  void executionDetails(TwsIndex tws, const ExecutionEvent& e) override {
    of(tws).executions.push_back(e);
  }
  void executionDetailsEnd(TwsIndex tws, int request_id) override {
    of(tws).executions_end.push_back(request_id);
  }
  // Depth, bulletins and advisor data are dropped; a test that needs them has to give LinkLog a
  // field first.
  void marketDepth(TwsIndex, int, int, int, int, double, int) override {}
  void newsBulletin(TwsIndex, int, int, std::string_view, std::string_view) override {}
  void managedAccounts(TwsIndex tws, std::string_view accounts) override {
    of(tws).managed_accounts.emplace_back(accounts);
  }
  void openOrder(TwsIndex tws, const OpenOrderEvent& e) override {
    of(tws).open_orders.push_back(e);
  }
  void advisorData(TwsIndex, int, std::string_view) override {}
  void linkAnswering(TwsIndex tws, bool answering) override {
    of(tws).answering.push_back(answering);
  }

 private:
  std::array<LinkLog, 3> logs_{};
};

// The front-month ES future of the consoles' catalogue.
inline const Instrument& FrontEs(const InstrumentCatalogue& catalogue) {
  // The month is left open, so several contracts can match and the first is taken. This relies on
  // Match listing the nearest month first and on the catalogue holding at least one ES future,
  // since front() on an empty result is undefined.
  const InstrumentIndex i =
      catalogue.Match(ContractQuery{0, "ES", "FUT", "", "", "", "", "", ""}).front();
  return catalogue.at(i);
}

// Places an ES order through a link with the fields the order window sends.
inline void PlaceEs(CTws& link, const Instrument& es, int order_id, std::string_view action,
                    int quantity, std::string_view order_type, double limit_price = 0.0,
                    double aux_price = 0.0, double trail_stop_price = 0.0) {
  // Only the contract month comes from es. Both text conversions are dereferenced unchecked, so
  // action and order_type must be texts they know, such as BUY and MKT.
  link.placeOrder(
      order_id, ContractDescription{"ES", "FUT", es.contract_month, 0.0, "", "", "CME", "", "USD"},
      Order{*SideFromText(action), quantity, *TypeFromText(order_type), limit_price, aux_price,
            trail_stop_price});
}

// Three links, one per console, over the in-memory network.
class SimWorld {
 public:
  static constexpr int kClientId = 7;

  explicit SimWorld(SimConfig config = DefaultConfig())
      : timers(clock), consoles(std::move(config), clock, timers) {
    // Each console listens on the port from its own config, the same one that port(n) gives to
    // Connect.
    for (int i = 0; i < consoles.count(); ++i)
      net.Listen(consoles.console(i).config().port, consoles.console(i));
    // The links start out unconnected and share one event sink, which tells them apart by the
    // index passed here.
    for (TwsIndex t : kAllTws) {
      links[static_cast<std::size_t>(Slot(t))] =
          std::make_unique<CTws>(t, net.MakeTransport(), timers, clock, events);
    }
    // Month and exchange are filled in so that the query names a single instrument; its index then
    // serves es(), Quote and Print.
    es_index = consoles.catalogue().FindUnique(ContractQuery{
        0, "ES", "FUT", FrontEs(consoles.catalogue()).contract_month, "CME", "", "", "", ""});
  }

  static SimConfig DefaultConfig() {
    SimConfig c;
    // A fixed seed makes the random walk repeat from run to run.
    c.seed = 7;
    c.bulletin_period_ms = 0;
    return c;
  }

  // Tests count links, logs and consoles from 1, so link(1) is links[0]. n must be 1 to 3; it is
  // not checked.
  CTws& link(int n) { return *links[static_cast<std::size_t>(n - 1)]; }
  LinkLog& log(int n) { return events.of(TwsFromSlot(n - 1)); }
  Console& console(int n) { return consoles.console(n - 1); }
  const Instrument& es() const { return consoles.catalogue().at(es_index); }
  int port(int n) { return consoles.console(n - 1).config().port; }

  void Connect(int n, int client_id = kClientId) {
    link(n).connect("127.0.0.1", port(n), client_id);
    net.Pump();
  }
  void ConnectAll() {
    // All three links dial before the one pump, so their handshakes overlap, unlike three calls of
    // Connect.
    for (int n = 1; n <= 3; ++n) link(n).connect("127.0.0.1", port(n), kClientId);
    net.Pump();
  }
  void Pump() { net.Pump(); }
  // Lets time pass in market-timer steps, delivering everything on the way.
  void Run(int ms) {
    // Time moves in whole periods, so ms is rounded up: with a period of 250, Run(600) takes three
    // steps and advances 750. Pumping after each step delivers its messages before the next one
    // begins. The period must be above zero or the loop would not end; an ms of zero or less does
    // nothing.
    for (int done = 0; done < ms; done += consoles.period_ms()) {
      timers.AdvanceMs(consoles.period_ms());
      net.Pump();
    }
  }
  // A fixed quote and a print, for orders that must not depend on the random walk.
  void Quote(double bid, double ask) {
    consoles.market().SetQuote(es_index, bid, ask);
    net.Pump();
  }
  void Print(double price) {
    consoles.market().Trade(es_index, price, 1.0);
    net.Pump();
  }

  // The order is needed: consoles is built from clock and timers, and members are destroyed in
  // reverse, so the links go while the events, consoles and network they were wired to still
  // exist.
  kestrun::testing::FakeClock clock;
  kestrun::testing::FakeTimers timers;
  kestrun::testing::InMemoryNetwork net;
  SimulatedConsoles consoles;
  ConversationEvents events;
  std::array<std::unique_ptr<CTws>, 3> links;
  // Holds -1 only until the constructor has looked up the front month.
  InstrumentIndex es_index = -1;
};

}  // namespace kestrun::sim::testing
