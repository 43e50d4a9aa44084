#pragma once

// Where the explorer reads the program's own state: one place to follow
// when the trade loop's home moves.

#include "kit/TwsIndex.h"
#include "trading/TradingState.h"
#include "ui/CKestrunDlg.h"

namespace kestrun::explore {

inline const AccountSlot& ProgramAccount(CKestrunDlg& dlg, TwsIndex tws) {
  return dlg.account(tws);
}

}  // namespace kestrun::explore
