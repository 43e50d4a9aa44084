#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "broker/TwsEvents.h"
#include "kit/ReportList.h"
#include "trading/TradingContext.h"

namespace kestrun {

// The account panel of the main window: for each linked account what its
// console says of the traded instrument (position, average price, unrealized
// and realized profit or loss, from the portfolio updates) and how its link
// stands, with the day's total over all accounts. A position that is out of
// step with the others (by the accounts' order sizes) is marked.
class AccountPanel {
 public:
  // Column order of the panel's list.
  static constexpr int kColAccount = 0;
  static constexpr int kColPosition = 1;
  static constexpr int kColAveragePrice = 2;
  static constexpr int kColUnrealized = 3;
  static constexpr int kColRealized = 4;
  static constexpr int kColDay = 5;
  static constexpr int kColLink = 6;

  static constexpr std::string_view kOutOfStep = " (differs)";
  static constexpr std::string_view kNotAnswering = "Not answering";

  struct Figures {
    bool reported = false;  // a portfolio update for the instrument has come
    std::string account;
    std::string currency;
    int position = 0;
    double average_price = 0.0;
    double unrealized = 0.0;
    double realized = 0.0;
    double Day() const { return unrealized + realized; }
  };

  // `order_size` is the Order Size box's size, which accounts without a size
  // of their own trade.
  AccountPanel(TradingContext& context, ReportList& list, std::function<int()> order_size);

  // Builds the rows: one per linked account and the total.
  void Reset();
  void OnPortfolioUpdate(TwsIndex tws, const PortfolioEvent& event);
  // The account code from managedAccounts or an open order, before any
  // portfolio update.
  void OnAccountCode(TwsIndex tws, std::string_view account);
  // Link states and the marks are redrawn.
  void Refresh();
  // How long a lost link has been down and its tries ("down 0:42, try 3"),
  // shown after its state; empty while it is not being tried again.
  void set_outage_text(std::function<std::string(TwsIndex)> outage) { outage_ = std::move(outage); }

  const Figures& figures(TwsIndex tws) const {
    return figures_[static_cast<std::size_t>(Slot(tws))];
  }
  double DayTotal() const;
  // The account's position is out of step with the first reporting account's.
  bool OutOfStep(TwsIndex tws) const;
  int TotalRow() const;

 private:
  bool IsTradedInstrument(const PortfolioEvent& event) const;
  bool TradesWithTheOthers(TwsIndex tws) const;
  int Weight(TwsIndex tws) const;
  void DrawAccount(TwsIndex tws);
  void DrawTotal();

  TradingContext& c_;
  ReportList& list_;
  std::function<int()> order_size_;
  std::function<std::string(TwsIndex)> outage_;
  std::array<Figures, 3> figures_{};
};

// "+125.00", "-62.50", "0.00": a profit and a loss read apart without colour.
std::string SignedMoney(double amount);
// "Long 2", "Short 3", "Flat".
std::string PositionText(int position);

}  // namespace kestrun
