#pragma once

// Where the explorer reads the program's own state: the main window's
// trade loop, which holds the account slots and the price windows.

#include "kit/TwsIndex.h"
#include "trading/PriceAdjustment.h"
#include "trading/TradeLoop.h"
#include "trading/TradingState.h"
#include "ui/CKestrunDlg.h"

namespace kestrun::explore {

// Null while the program has no trade loop (its links could not be built).
inline const AccountSlot* ProgramAccount(CKestrunDlg& dlg, TwsIndex tws) {
  TradeLoop* loop = dlg.trade_loop();
  return loop != nullptr ? &loop->account(tws) : nullptr;
}

// A reverse of the account waits for its close to fill: its new entry is
// still to go.
inline bool ReverseWaits(CKestrunDlg& dlg, TwsIndex tws) {
  TradeLoop* loop = dlg.trade_loop();
  return loop != nullptr && loop->order_entry().ReverseWaits(tws);
}

inline PriceAdjustment* PriceWindows(CKestrunDlg& dlg) {
  TradeLoop* loop = dlg.trade_loop();
  return loop != nullptr ? &loop->price_adjustment() : nullptr;
}

}  // namespace kestrun::explore
