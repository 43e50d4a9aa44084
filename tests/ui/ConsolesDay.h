#pragma once

// A trader's day through the main window against the simulated consoles in
// memory: the consoles listening, the main window opened on a described
// ticker and connected, and what the status window and each console show.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "UiWorld.h"
#include "broker/ConnectionManager.h"
#include "kit/MainWindowIds.h"
#include "sim/SimulatedConsoles.h"
#include "status/CDlgInfo.h"
#include "trading/TradeLoop.h"
#include "ui/CKestrunDlg.h"

namespace kestrun::testing {

class ConsolesDay : public ::testing::Test {
 protected:
  explicit ConsolesDay(bool partial_fills = false)
      : consoles(Config(partial_fills), world.clock, world.timers) {
    for (int i = 0; i < consoles.count(); ++i) {
      world.network.Listen(consoles.console(i).config().port, consoles.console(i));
    }
    consoles.Start();
  }

  static sim::SimConfig Config(bool partial_fills) {
    sim::SimConfig config;
    config.bulletin_period_ms = 0;
    config.partial_fills = partial_fills;
    return config;
  }

  // Opens the main window with the ticker already described and connects
  // every account (TWS3 with its own size when one is given).
  CKestrunDlg& Open(int accounts, int tws3_size = 0) {
    dlg = std::make_unique<CKestrunDlg>(world.services, 1, accounts);
    EXPECT_EQ(dlg->OnInitDialog(), CKestrunDlg::InitOutcome::Ready);
    AppliedSettings& s = dlg->applied_settings();
    s.contract = ContractDescription{};
    s.contract.expiry = "202703";
    dlg->controls().SetText(main_window::kOrderSize, "2");
    for (TwsIndex t : kAllTws) {
      dlg->connection_manager()->SetParameters(
          t, ConnectionParameters{"", 7495 + Number(t), 0, t == TwsIndex::Tws3 ? tws3_size : 0});
    }
    Press(main_window::kOn);
    Run(1000);
    // What the settings command asks for once the ticker is described.
    const ContractDescription& c = s.contract;
    dlg->tws(TwsIndex::Tws1)
        ->requestContractDetails(c.symbol, c.securityType, c.expiry, c.strike, c.right,
                                 c.multiplier, c.exchange, c.currency);
    Run(1000);
    return *dlg;
  }
  void Press(int id) { EXPECT_TRUE(dlg->controls().Act({id, ControlAction::Click})) << id; }
  void Run(int ms) {
    world.network.Pump();
    for (int done = 0; done < ms; done += 250) {
      world.timers.AdvanceMs(250);
      world.network.Pump();
    }
  }
  sim::Console& Console(int n) { return consoles.console(n - 1); }
  // The traded contract on the simulated market.
  sim::InstrumentIndex Es() {
    sim::ContractQuery query;
    query.symbol = "ES";
    query.sec_type = "FUT";
    query.expiry = "202703";
    query.exchange = "CME";
    return consoles.catalogue().FindUnique(query);
  }
  // The market jumps to `price` and trades there.
  void MarketTo(double price) {
    consoles.market().SetQuote(Es(), price, price + 0.25);
    consoles.market().Trade(Es(), price, 5);
    world.network.Pump();
  }
  double ConsolePosition(int n) {
    double total = 0.0;
    for (const auto& [i, p] : Console(n).engine().positions()) total += p.quantity;
    return total;
  }
  bool Shown(std::string_view text) {
    const CDlgInfo* info = dlg->status_log().status_window();
    for (int r = 0; info != nullptr && r < info->list().RowCount(); ++r) {
      if (info->list().Text(r, 0) == text) return true;
    }
    return false;
  }
  // Status lines that start with `prefix`.
  int Count(std::string_view prefix) {
    const CDlgInfo* info = dlg->status_log().status_window();
    int count = 0;
    for (int r = 0; info != nullptr && r < info->list().RowCount(); ++r) {
      count += info->list().Text(r, 0).substr(0, prefix.size()) == prefix;
    }
    return count;
  }
  // Every status line, newest first, for failure messages.
  std::string Dump() {
    const CDlgInfo* info = dlg->status_log().status_window();
    std::string out;
    for (int r = 0; info != nullptr && r < info->list().RowCount(); ++r)
      (out += info->list().Text(r, 0)) += "\n";
    return out;
  }

  UiWorld world;
  sim::SimulatedConsoles consoles;
  std::unique_ptr<CKestrunDlg> dlg;
};

}  // namespace kestrun::testing
