#pragma once

#include <memory>
#include <string>
#include <vector>

#include "config/CRegistry.h"
#include "config/Catalogue.h"
#include "config/RegistryStore.h"
#include "kit/Format.h"
#include "marketdata/DepthContext.h"
#include "marketdata/DepthWindows.h"
#include "marketdata/LadderTrading.h"
#include "platform/testing/FakeTime.h"
#include "platform/testing/Scripted.h"
#include "tests/marketdata/MarketDataDoubles.h"

namespace kestrun::testing {

// Stands in for TWS1's depth requests.
class RecordingDepthLink final : public DepthLink {
 public:
  void requestMarketDepth(int ticker_id, const ContractDescription& c, int rows) override {
    calls.push_back(Format("requestMarketDepth %i %s %i", ticker_id, c.symbol.c_str(), rows));
  }
  void cancelMarketDepth(int ticker_id) override {
    calls.push_back(Format("cancelMarketDepth %i", ticker_id));
  }
  std::vector<std::string> calls;
};

// Stands in for the main window's trading: a state the test sets and every
// call as one line.
class RecordingLadderTrading final : public LadderTrading {
 public:
  LadderOrderState OrderState() const override { return state; }
  void ApplyOrderType() override { calls.emplace_back("ApplyOrderType"); }
  void ApplyLimitOrderType() override { calls.emplace_back("ApplyLimitOrderType"); }
  void SetEntryPriceTexts(std::string_view limit, std::string_view stop) override {
    calls.push_back("EntryTexts " + std::string(limit) + " " + std::string(stop));
  }
  bool TradeAtPrice(double price, bool bid_side) override {
    calls.push_back(Format("TradeAtPrice %.2f %s", price, bid_side ? "bid" : "ask"));
    return trades;
  }
  void OpenExitPriceWindow() override { calls.emplace_back("OpenExitPriceWindow"); }
  void RepriceStops(double price) override { calls.push_back(Format("RepriceStops %.2f", price)); }
  void RepriceLimit(int pair, double price) override {
    calls.push_back(Format("RepriceLimit %i %.2f", pair, price));
  }
  void FocusMainWindow() override { calls.emplace_back("FocusMainWindow"); }

  LadderOrderState state;
  bool trades = true;  // what TradeAtPrice answers
  std::vector<std::string> calls;
};

// The depth windows with everything they use, on a fake clock. ES-like:
// tick 0.25, bid 100.00, ask 100.25, last 100.25.
struct DepthWorld {
  DepthWorld()
      : store(RegistryStore::InMemory()),
        registry(*store),
        settings_store(registry, catalogue::SessionKey(1, catalogue::Key::DefaultSettings)),
        timers(clock),
        context{market, settings, link,    settings_store,     status,
                timers, clock,    speaker, clock.MonotonicMs()},
        windows(context, host, trading) {
    clock.Set(2026, 12, 18, 10, 0, 0);
    market.bid = 100.00;
    market.ask = 100.25;
    market.last = 100.25;
    market.tickSize = 0.25;
    settings.contract.symbol = "ES";
  }

  // Depth event as TWS1 sends it: side 1 bid, 0 ask.
  void Depth(int position, DepthOperation op, int side, double price, int size) {
    windows.OnMarketDepth(1, position, static_cast<int>(op), side, price, size);
  }
  void AdvanceS(int seconds) { timers.AdvanceMs(static_cast<std::int64_t>(seconds) * 1000); }
  int StoredInt(const catalogue::IntSpec& value) { return settings_store.Read(value).value_or(-1); }

  MarketState market;
  AppliedSettings settings;
  RecordingDepthLink link;
  std::unique_ptr<RegistryStore> store;
  CRegistry registry;
  DepthSettings settings_store;
  RecordingStatus status;
  FakeClock clock;
  FakeTimers timers;
  RecordingSpeaker speaker;
  ScriptedWindowHost host;
  RecordingLadderTrading trading;
  DepthContext context;
  DepthWindows windows;
};

// A colour by its palette name, else as "RGB(r,g,b)".
inline std::string NameOf(const Color& c) {
  const std::string name = ColorName(c);
  return name != "rgb" ? name : Format("RGB(%d,%d,%d)", c.r, c.g, c.b);
}

// A cell as "text fg/bg".
inline std::string CellOf(const ReportList& list, int row, int column) {
  return std::string(list.Text(row, column)) + " " + NameOf(list.TextColorAt(row, column)) + "/" +
         NameOf(list.BackgroundAt(row, column));
}

}  // namespace kestrun::testing
