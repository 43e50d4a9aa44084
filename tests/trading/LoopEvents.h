#pragma once

// The console links' events into a trade loop, each to the one entry that
// takes it, as the main window passes them on; the loop keeps its own order.
// Records the errors and the order statuses for the tests to read.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "broker/CTws.h"
#include "broker/TwsEvents.h"
#include "kit/Format.h"
#include "trading/TradeLoop.h"

namespace kestrun::testing {

class LoopEvents final : public TwsEvents {
 public:
  void tickPrice(TwsIndex, int, int, double, int) override {}
  void tickSize(TwsIndex, int, int, int) override {}
  void connectionClosed(TwsIndex tws) override {
    if (loop != nullptr) loop->OnLinkClosed(tws);
  }
  void nextValidId(TwsIndex tws, int id) override {
    if (loop == nullptr) return;
    const CTws* link =
        links != nullptr ? (*links)[static_cast<std::size_t>(Slot(tws))].get() : nullptr;
    loop->OnLinkUp(tws, link != nullptr ? link->clientId() : 0);
    loop->OnNextValidId(tws, id);
  }
  void openOrderEnd(TwsIndex tws) override {
    if (loop != nullptr) loop->OnOpenOrderEnd(tws);
  }
  void errorMessage(TwsIndex tws, int id, int code, std::string_view text) override {
    if (loop != nullptr) loop->OnOrderError(tws, id, code);
    if (code >= 2100 && code < 2200) return;  // farm notices
    errors.push_back(Format("TWS%i %i %i %s", Number(tws), id, code, std::string(text).c_str()));
  }
  void portfolioUpdate(TwsIndex tws, const PortfolioEvent& e) override {
    if (loop != nullptr) loop->OnPortfolioUpdate(tws, e);
  }
  void accountDownloadEnd(TwsIndex tws, std::string_view) override {
    if (loop != nullptr) loop->OnAccountDownloadEnd(tws);
  }
  void orderStatus(TwsIndex tws, const OrderStatusEvent& e) override {
    statuses.push_back(Format("TWS%i %i %s %i/%i", Number(tws), e.order_id, e.status.c_str(),
                              e.filled, e.remaining));
    if (loop != nullptr) loop->OnOrderStatus(tws, e);
  }
  void contractDetails(TwsIndex, const ContractDetailsEvent&) override {}
  void executionDetails(TwsIndex tws, const ExecutionEvent& e) override {
    if (loop != nullptr) loop->OnExecution(tws, e);
  }
  void marketDepth(TwsIndex, int, int, int, int, double, int) override {}
  void newsBulletin(TwsIndex, int, int, std::string_view, std::string_view) override {}
  void managedAccounts(TwsIndex, std::string_view) override {}
  void openOrder(TwsIndex tws, const OpenOrderEvent& e) override {
    if (loop != nullptr) loop->OnOpenOrder(tws, e);
  }
  void advisorData(TwsIndex, int, std::string_view) override {}
  void position(TwsIndex tws, std::string_view, std::string_view symbol, int position,
                double average_cost) override {
    if (loop != nullptr) loop->OnPosition(tws, symbol, position, average_cost);
  }

  TradeLoop* loop = nullptr;
  const std::array<std::unique_ptr<CTws>, 3>* links = nullptr;
  std::vector<std::string> errors;
  std::vector<std::string> statuses;
};

}  // namespace kestrun::testing
