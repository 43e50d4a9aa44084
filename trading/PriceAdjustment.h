#pragma once

// The two price windows and what they do: the entry price window with
// ApplyEntryPrices (presets for the next entry, or the working entries
// re-sent under their own ids with the new prices), and the exit price
// window, whose buttons move the working exits or cancel a limit target.
//
// Construction (the main window, after OrderEntry, ExitOrders, CancelOrders):
//   PriceAdjustment prices(context, windows, speaker, order_entry, exits,
//                          cancel_orders, PriceAdjustment::Seams{...});
// The windows are modeless and live until closed; at most one of each.

#include <array>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/Speaker.h"
#include "platform/Timers.h"
#include "platform/WindowHost.h"
#include "trading/CDlgSLEntry.h"
#include "trading/CDlgSLExits.h"
#include "trading/TradeActions.h"
#include "trading/TradingContext.h"

namespace kestrun {

class CancelOrders;
class OrderEntry;

class PriceAdjustment {
 public:
  struct Seams {
    // The position's entry price level, for an exit window opened before
    // any trade price is known.
    std::function<double()> entry_price_level;
    // Gives the keyboard back to the main window (a closing price window).
    std::function<void()> focus_main_window;
  };

  PriceAdjustment(TradingContext& context, WindowHost& windows, Speaker& speaker,
                  OrderEntry& order_entry, ExitActions& exits, CancelOrders& cancel_orders,
                  Seams seams);
  ~PriceAdjustment();
  PriceAdjustment(const PriceAdjustment&) = delete;
  PriceAdjustment& operator=(const PriceAdjustment&) = delete;

  // "S/L Entry", and the Order Type box on "LMT", "LIT" or "MIT".
  void OpenEntryPriceWindow();
  // The entry prices of the shared texts: preset for the next entry, or sent
  // to the working entries of every enabled account.
  void ApplyEntryPrices();
  // The price ladder: the shared entry texts sent to the working entries
  // of these accounts only (each flat, its entry working), whatever the
  // others hold.
  void MoveWorkingEntries(const AccountSet& accounts);
  void CloseEntryPriceWindow();
  // The console reported one of the account's orders (open order or
  // status, the book updated): new prices that waited for the entry's
  // answer go out while it works, and are dropped, told, once it does not.
  void OnReport(TwsIndex tws, int order_id);
  // The console answered an order with an error: an entry it refused
  // before ever reporting it takes the prices that waited for it along.
  void OnOrderError(TwsIndex tws, int order_id, int code);
  // The shared entry texts, set elsewhere (the price ladder), into an open
  // entry window, so that its next "Adjust" does not move the entry back.
  void ShowAppliedPrices();

  // "S/L Exit".
  void OpenExitPriceWindow();
  void CloseExitPriceWindow();
  // What the exits show in the exit window while it is open.
  void ShowExitStopPrice(std::string_view text);
  void ShowExitLimitPrice(int pair, std::string_view text);
  void UncheckExitLimit(int pair);

  // Both windows go (the main window is closing).
  void DestroyWindows();

  // Null while the window does not exist.
  CDlgSLEntry* entry_window() { return entry_window_.get(); }
  CDlgSLExits* exit_window() { return exit_window_.get(); }

  static TimerKey WaitingPricesTimer(TwsIndex tws) { return TimerKey{"entry-prices", Slot(tws)}; }
  // How long after the console's first report of a working entry the new
  // prices that waited for it go out.
  static constexpr int kSettle_ms = 100;

  static constexpr std::string_view kNoActiveTicker = "Can't set prices (No active ticker)";
  static constexpr std::string_view kNotForMarket =
      "Caution: OrderType must be STP/TRAIL or LMT, LIT or MIT";
  static constexpr std::string_view kInPosition = "Not applicable while already in position...";
  static constexpr std::string_view kNoPosition = "No current position in the market...";
  static constexpr std::string_view kNoPrice =
      "Order is not valid: no price set for STP/LMT order.";

 private:
  void OnEntryApply(std::string_view limit_text, std::string_view stop_text);
  // Step of ApplyEntryPrices for one account: ticket prices, log line and,
  // with a working entry, the re-send.
  void ApplyToAccount(TwsIndex tws);
  // No Main order yet in this run: the working entries, and their side,
  // are those stored.
  void TakeStoredEntries();
  void ResendEntry(TwsIndex tws);
  // The prices that waited for the entry's answer: sent while it works,
  // else dropped, told.
  void SendWaitingPrices(TwsIndex tws);
  // Frees windows closed from their own handlers, once outside them.
  void FreeClosedWindows();

  TradingContext& c_;
  WindowHost& windows_;
  Speaker& speaker_;
  OrderEntry& order_entry_;
  ExitActions& exits_;
  CancelOrders& cancel_orders_;
  Seams seams_;
  std::unique_ptr<CDlgSLEntry> entry_window_;
  std::unique_ptr<CDlgSLExits> exit_window_;
  // Per account, the entry whose new prices wait for its console's first
  // report (0: none).
  std::array<int, 3> waiting_{};
  std::unique_ptr<CDlgSLEntry> closed_entry_window_;
  std::unique_ptr<CDlgSLExits> closed_exit_window_;
};

}  // namespace kestrun
