#pragma once

#include <string_view>

#include "config/AppliedSettings.h"
#include "platform/Clock.h"
#include "status/StatusReporter.h"
#include "trading/OrderEntry.h"

namespace kestrun {

// The end-of-day rule, run from the minute clock (the first size tick of
// each new minute): past the end-of-day time every open position is closed,
// and a minute before it the trader is warned. Each minute is judged afresh,
// so a position still open a minute later gets new closing orders.
class EndOfDay {
 public:
  EndOfDay(const AppliedSettings& settings, const std::array<AccountSlot, 3>& accounts,
           OrderEntry& entry, StatusReporter& status);

  void CheckEndOfDay(const LocalTime& t);

  static constexpr std::string_view kClosingLong = "Closing long position(s) now...";
  static constexpr std::string_view kClosingShort = "Closing short position(s) now...";
  static constexpr std::string_view kWarning = "Auto-closing any open positions in 1 minute...";

 private:
  const AppliedSettings& settings_;
  const std::array<AccountSlot, 3>& accounts_;
  OrderEntry& entry_;
  StatusReporter& status_;
};

}  // namespace kestrun
