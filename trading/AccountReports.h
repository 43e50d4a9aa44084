#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "broker/TwsEvents.h"
#include "trading/AccountBook.h"
#include "trading/TradingContext.h"

namespace kestrun {

// What the consoles report about the accounts: working orders, executions
// and positions, into the main window's orders and status lists, the status
// and log lines and each account's position. Also the requests that bring
// those reports: the account-update subscription and the execution requests
// of the status list.
class AccountReports {
 public:
  // What the main window and later windows fill in; an empty seam does nothing.
  struct Seams {
    // The main window's caption (its base caption comes first in `text`).
    std::function<void(std::string_view text)> set_caption;
    // Shows the lower panel (as Refresh does) / hides it (as timer 11 does).
    std::function<void()> enlarge_window;
    std::function<void()> collapse_window;
    // The main window's Refresh: blank lists, all open orders, enlarge,
    // timer 11.
    std::function<void()> refresh;
    // The price ladder's status box, where the ladder is open.
    std::function<void(std::string_view text)> ladder_status;
    // Closes the exit price window where it is open.
    std::function<void()> close_exit_price_window;
    // Order entry's RefreshEnabledAccounts (the orders list's check boxes).
    std::function<void()> refresh_enabled_accounts;
    // Order entry's SetActionButtons: the buttons of a side.
    std::function<void(int button)> set_action_buttons;
    // The working orders of the earlier entries' exit pairs into the
    // account's position (an added entry's pair is the one the slot names).
    std::function<std::vector<const BookOrder*>(TwsIndex tws)> earlier_pair_orders;
  };

  AccountReports(TradingContext& context, std::string base_caption, Seams seams);

  void OnOpenOrder(TwsIndex tws, const OpenOrderEvent& event);
  // The orders list's row of `tws` drawn again from what its console's
  // book holds working (after the restore has taken its ids back, and
  // after a Refresh has blanked the lists), without status lines.
  void ShowBook(TwsIndex tws);
  void OnExecutionDetails(TwsIndex tws, const ExecutionEvent& event);
  void OnPortfolioUpdate(TwsIndex tws, const PortfolioEvent& event);

  void SubscribeAccountUpdates(TwsIndex tws);
  // A click and a right click in the status list.
  void RequestExecutions();
  void RequestFilteredExecutions();

  // TWS1's entry fill price while in position, 0 when flat.
  double entryPriceLevel() const { return entry_price_level_; }
  const std::string& accountCode(TwsIndex tws) const {
    return account_codes_[static_cast<std::size_t>(Slot(tws))];
  }

  static constexpr std::string_view kQuantityCaution =
      "Caution: Check for possible qty discrepancy in position (Kestrun vs TWS)";
  static constexpr std::string_view kExitsType = " STP/LMT EXITS";

 private:
  // An open order into the account's row; returns its status line.
  std::string ShowOrder(TwsIndex tws, const OpenOrderEvent& event);
  void OnTws1Portfolio(const PortfolioEvent& event);
  void OnOtherPortfolio(TwsIndex tws, const PortfolioEvent& event);
  void ClearQuantitiesAndGroups(TwsIndex tws, bool clear_quantities);

  TradingContext& c_;
  std::string base_caption_;
  Seams seams_;
  std::array<std::string, 3> account_codes_{};
  std::array<bool, 3> unreadable_told_{};
  double entry_price_level_ = 0.0;
};

}  // namespace kestrun
