#include "trading/EndOfDay.h"

#include "kit/AccountRowColumns.h"

namespace kestrun {

EndOfDay::EndOfDay(const AppliedSettings& settings, const std::array<AccountSlot, 3>& accounts,
                   OrderEntry& entry, StatusReporter& status)
    : settings_(settings), accounts_(accounts), entry_(entry), status_(status) {}

void EndOfDay::CheckEndOfDay(const LocalTime& t) {
  if (!settings_.endOfDayClose) return;
  if (IsPastEndOfDay(settings_, t)) {
    bool any_long = false;
    bool any_short = false;
    for (const AccountSlot& a : accounts_) {
      any_long = any_long || a.position > 0;
      any_short = any_short || a.position < 0;
    }
    // The close goes out at market. At a price from the Order Type box it
    // could rest unfilled, and the next minute would send another order for
    // the whole position beside it: both filling would reverse the account.
    if ((any_long || any_short) && !entry_.AtMarket()) {
      entry_.SelectOrderType(kTypeRowMarket);
    }
    // Each exit closes only the accounts on its side: with a long and a
    // short account, a "SELL" for both followed by a "BUY" for both would
    // leave both positions as they were.
    if (any_long) {
      entry_.CloseAccountsOnSide(ActionButton::LongExit);
      status_.AddStatusLine(kClosingLong, StatusKind::Info);
    }
    if (any_short) {
      entry_.CloseAccountsOnSide(ActionButton::ShortExit);
      status_.AddStatusLine(kClosingShort, StatusKind::Info);
    }
    return;
  }
  const int shifted_min = (t.hour - settings_.timeOffset) * 60 + t.minute;
  const int end_min = settings_.endOfDayHour * 60 + settings_.endOfDayMinute;
  if (shifted_min == end_min - 1) status_.AddStatusLine(kWarning, StatusKind::Info);
}

}  // namespace kestrun
