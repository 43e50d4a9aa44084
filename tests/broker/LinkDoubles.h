/*
 * Test doubles that turn calls into text a test can compare. RecordingEvents writes each console
 * event as a line led by the connection's number and then calls an optional hook, while flushes
 * are only counted. RecordingStatus keeps status lines, log lines and trade log lines in three
 * separate lists.
 */
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "broker/TwsEvents.h"
#include "kit/Format.h"
#include "status/StatusReporter.h"

namespace kestrun::testing {

// Records every console event as one line of text, e.g.
// "1 errorMessage -1 502 Couldn't connect ..." or "2 connectionClosed".
class RecordingEvents : public TwsEvents {
 public:
  std::vector<std::string> lines;
  // Counted apart from `lines`, so the end of a batch never shifts the positions of recorded
  // events.
  int flushes = 0;
  // Lets a test act inside an event, as a handler of the main window would.
  std::function<void(TwsIndex, const std::string&)> on_event;

  // The line is stored before the hook runs, so a hook that looks at `lines` finds its own event
  // last. The hook gets the local string, not the stored element, and may therefore clear or
  // extend `lines`.
  void Add(TwsIndex tws, std::string line) {
    line = Format("%i ", Number(tws)) + line;
    lines.push_back(line);
    if (on_event) on_event(tws, line);
  }
  // A plain substring search over the whole line, number included: "nextValidId 1" also finds "1
  // nextValidId 1001". An empty part matches every line. The result holds copies in the order of
  // recording.
  std::vector<std::string> Matching(std::string_view part) const {
    std::vector<std::string> out;
    for (const auto& l : lines) {
      if (l.find(part) != std::string::npos) out.push_back(l);
    }
    return out;
  }

  void tickPrice(TwsIndex tws, int ticker_id, int tick_type, double price, int can_auto) override {
    // %g keeps six significant digits and drops trailing zeros: 100.0 is recorded as "100" and
    // 1234.5678 as "1234.57", so expected texts must be written that way.
    Add(tws, Format("tickPrice %i %i %g %i", ticker_id, tick_type, price, can_auto));
  }
  void tickSize(TwsIndex tws, int ticker_id, int tick_type, int size) override {
    Add(tws, Format("tickSize %i %i %i", ticker_id, tick_type, size));
  }
  void connectionClosed(TwsIndex tws) override { Add(tws, "connectionClosed"); }
  void nextValidId(TwsIndex tws, int order_id) override {
    Add(tws, Format("nextValidId %i", order_id));
  }
  void errorMessage(TwsIndex tws, int id, int code, std::string_view text) override {
    // The text is appended rather than formatted, because a string_view need not end in a null
    // character.
    Add(tws, Format("errorMessage %i %i ", id, code) + std::string(text));
  }
  void portfolioUpdate(TwsIndex tws, const PortfolioEvent& e) override {
    Add(tws, "portfolioUpdate " + e.symbol);
  }
  void orderStatus(TwsIndex tws, const OrderStatusEvent& e) override {
    // Order 7 with status "Filled", 100 filled and 0 remaining reads "orderStatus 7 Filled 100 0"
    // after the connection's number.
    Add(tws,
        Format("orderStatus %i ", e.order_id) + e.status + Format(" %i %i", e.filled, e.remaining));
  }
  void contractDetails(TwsIndex tws, const ContractDetailsEvent& e) override {
    Add(tws, "contractDetails " + e.symbol);
  }
  void commissionReport(TwsIndex tws, const CommissionEvent& e) override {
    Add(tws, Format("commissionReport %s %g %s", e.execution_id.c_str(), e.commission,
                    e.currency.c_str()));
  }
  void executionDetails(TwsIndex tws, const ExecutionEvent& e) override {
    Add(tws, Format("executionDetails %i", e.order_id));
  }
  void marketDepth(TwsIndex tws, int ticker_id, int position, int operation, int side, double price,
                   int size) override {
    Add(tws,
        Format("marketDepth %i %i %i %i %g %i", ticker_id, position, operation, side, price, size));
  }
  void newsBulletin(TwsIndex tws, int id, int type, std::string_view message,
                    std::string_view origin) override {
    // The blank before the origin is written even when the origin is empty, which leaves a
    // trailing space in the line.
    Add(tws,
        Format("newsBulletin %i %i ", id, type) + std::string(message) + " " + std::string(origin));
  }
  void managedAccounts(TwsIndex tws, std::string_view accounts) override {
    Add(tws, "managedAccounts " + std::string(accounts));
  }
  void openOrder(TwsIndex tws, const OpenOrderEvent& e) override {
    Add(tws, Format("openOrder %i", e.order_id));
  }
  void advisorData(TwsIndex tws, int data_type, std::string_view xml) override {
    Add(tws, Format("advisorData %i ", data_type) + std::string(xml));
  }
  void eventsFlushed(TwsIndex) override { ++flushes; }
};

// Records status and log lines; "A:", "N:", "I:" mark Alert, Notice, Info.
class RecordingStatus final : public StatusReporter {
 public:
  std::vector<std::string> lines;
  std::vector<std::string> log;
  std::vector<std::string> trade_log;

  // AddReport is not overridden, so the base class sends reports here too, without their subject
  // and with repeats kept.
  void AddStatusLine(std::string_view text, StatusKind kind) override {
    const char* mark = kind == StatusKind::Alert ? "A:" : kind == StatusKind::Notice ? "N:" : "I:";
    lines.push_back(mark + std::string(text));
  }
  void WriteLog(std::string_view text) override { log.emplace_back(text); }
  void WriteTradeLog(std::string_view text) override { trade_log.emplace_back(text); }
  void Clear() {
    lines.clear();
    log.clear();
    trade_log.clear();
  }
};

}  // namespace kestrun::testing
