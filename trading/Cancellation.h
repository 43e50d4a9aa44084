#pragma once

// Cancellation of an account's attached exits, as order status handling
// asks for it when a closing order has completed.
//
// Construction (the main window): Cancellation cancellation(context);
// `context` is the main window's TradingContext (account slots, the three
// links, the registry and the status lines).

#include <string_view>

#include "kit/TwsIndex.h"
#include "trading/TradingContext.h"

namespace kestrun {

class Cancellation {
 public:
  explicit Cancellation(TradingContext& context);

  // Limit 1, Stop 1, Limit 2, Stop 2, Limit 3, Stop 3 of account `tws`,
  // those with an id: "being cancelled" line, cancelOrder on the account's
  // own link, id slot and its stored value set to 0. Empty slots are skipped
  // silently. The console's confirmation is not waited for.
  void CancelAccountExits(TwsIndex tws);

  static constexpr std::string_view kRegistryError = "Windows registry error";

 private:
  TradingContext& c_;
};

}  // namespace kestrun
