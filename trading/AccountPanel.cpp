#include "trading/AccountPanel.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "kit/AccountRowColumns.h"
#include "kit/Format.h"
#include "kit/Palette.h"
#include "trading/AccountBook.h"

namespace kestrun {

std::string SignedMoney(double amount) {
  // Half a cent either way is nothing: "0.00", never "-0.00".
  if (!std::isfinite(amount)) return "?";
  if (std::fabs(amount) < 0.005) return "0.00";
  return Format("%+.2f", amount);
}

std::string PositionText(int position) {
  if (position > 0) return Format("Long %i", position);
  if (position < 0) return Format("Short %lld", -static_cast<long long>(position));
  return "Flat";
}

namespace {

std::optional<Color> MoneyColor(double amount) {
  if (!std::isfinite(amount) || std::fabs(amount) < 0.005) return std::nullopt;
  return amount > 0 ? palette::kGreen : palette::kRed;
}

double Multiplier(std::string_view text) {
  const double m = LeadingDouble(text);
  return m > 0.0 && std::isfinite(m) ? m : 1.0;
}

}  // namespace

AccountPanel::AccountPanel(TradingContext& context, ReportList& list,
                           std::function<int()> order_size)
    : c_(context), list_(list), order_size_(std::move(order_size)) {
  if (list_.ColumnCount() == 0) {
    list_.AddColumn("Account", 96);
    list_.AddColumn("Position", 76, Align::Right);
    list_.AddColumn("Avg Price", 80, Align::Right);
    list_.AddColumn("Unrealized", 88, Align::Right);
    list_.AddColumn("Realized", 88, Align::Right);
    list_.AddColumn("Day", 88, Align::Right);
    list_.AddColumn("Link", 100);
  }
  Reset();
}

int AccountPanel::TotalRow() const { return c_.linked_accounts; }

void AccountPanel::Reset() {
  list_.DeleteAllRows();
  Refresh();
}

bool AccountPanel::IsTradedInstrument(const PortfolioEvent& e) const {
  const ContractDescription& traded = c_.settings.contract;
  return traded.symbol.empty() || IsTradedContract(traded, e.symbol, e.security_type, e.expiry);
}

void AccountPanel::OnPortfolioUpdate(TwsIndex tws, const PortfolioEvent& e) {
  if (!IsTradedInstrument(e) || !e.position_readable) return;
  Figures& f = figures_[static_cast<std::size_t>(Slot(tws))];
  f.reported = true;
  if (!e.account_name.empty()) f.account = e.account_name;
  f.currency = e.currency;
  f.position = e.position;
  // The console's average cost of a future includes its multiplier.
  f.average_price = e.position != 0 ? e.average_cost / Multiplier(e.multiplier) : 0.0;
  f.unrealized = std::isfinite(e.unrealized_pnl) && std::fabs(e.unrealized_pnl) < 1e300
                     ? e.unrealized_pnl
                     : 0.0;
  f.realized =
      std::isfinite(e.realized_pnl) && std::fabs(e.realized_pnl) < 1e300 ? e.realized_pnl : 0.0;
  Refresh();
}

void AccountPanel::OnAccountCode(TwsIndex tws, std::string_view account) {
  Figures& f = figures_[static_cast<std::size_t>(Slot(tws))];
  if (f.account == account) return;
  f.account = std::string(account);
  DrawAccount(tws);
}

int AccountPanel::Weight(TwsIndex tws) const {
  const int own = c_.account(tws).accountOrderSize;
  if (own > 0) return own;
  const int box = order_size_ ? order_size_() : 0;
  return box > 0 ? box : 1;
}

bool AccountPanel::TradesWithTheOthers(TwsIndex tws) const {
  // An account whose box in the orders list is unticked is left out of the
  // orders on purpose: its position may differ.
  return c_.TakesPart(tws) && c_.inputs.AccountTicked(tws);
}

bool AccountPanel::OutOfStep(TwsIndex tws) const {
  if (!TradesWithTheOthers(tws)) return false;
  const Figures& mine = figures(tws);
  if (!mine.reported) return false;
  for (TwsIndex ref : kAllTws) {
    if (!TradesWithTheOthers(ref)) continue;
    const Figures& other = figures(ref);
    if (!other.reported) continue;
    if (ref == tws) return false;  // the first reporting account is the reference
    // Equal positions per contract of order size: p1 / w1 == p2 / w2.
    return static_cast<long long>(mine.position) * Weight(ref) !=
           static_cast<long long>(other.position) * Weight(tws);
  }
  return false;
}

double AccountPanel::DayTotal() const {
  double total = 0.0;
  for (TwsIndex tws : kAllTws) {
    if (c_.TakesPart(tws) && figures(tws).reported) total += figures(tws).Day();
  }
  return total;
}

void AccountPanel::Refresh() {
  // Connection management may lower the number of linked accounts.
  if (list_.RowCount() != c_.linked_accounts + 1) {
    list_.DeleteAllRows();
    for (TwsIndex tws : kAllTws) {
      if (c_.TakesPart(tws)) list_.AppendRow(Format("TWS%i", Number(tws)));
    }
    list_.AppendRow("Total");
  }
  for (TwsIndex tws : kAllTws) {
    if (c_.TakesPart(tws)) DrawAccount(tws);
  }
  DrawTotal();
}

void AccountPanel::DrawAccount(TwsIndex tws) {
  const int row = Slot(tws);
  if (row >= list_.RowCount() - 1) return;
  const Figures& f = figures(tws);
  list_.SetText(row, kColAccount, f.account.empty() ? Format("TWS%i", Number(tws)) : f.account);
  const CTws* link = c_.tws[static_cast<std::size_t>(row)];
  const LinkState state = link != nullptr ? link->state() : LinkState::Disconnected;
  // With the link down, or up but its console silent, the figures are the
  // console's last word, not its present one.
  const bool silent = state == LinkState::Connected && !link->answering();
  const bool live = state == LinkState::Connected && !silent;
  std::string link_text(silent ? kNotAnswering : LinkStateText(state));
  if (outage_ && !live) {
    const std::string outage = outage_(tws);
    if (!outage.empty()) link_text += ", " + outage;
  }
  list_.SetText(row, kColLink, link_text);
  list_.SetCellColors(row, kColLink, live ? std::nullopt : std::optional(palette::kRed),
                      std::nullopt);
  if (!f.reported) {
    for (int col = kColPosition; col <= kColDay; ++col) list_.SetText(row, col, "");
    return;
  }
  // Figures that are not live stay readable, in grey.
  const std::optional<Color> stale_text = live ? std::nullopt : std::optional(palette::kGrey150);
  const bool out_of_step = OutOfStep(tws);
  list_.SetText(row, kColPosition,
                PositionText(f.position) + (out_of_step ? std::string(kOutOfStep) : ""));
  list_.SetCellColors(row, kColPosition, out_of_step ? std::optional(palette::kWhite) : stale_text,
                      out_of_step ? std::optional(palette::kDarkRed) : std::nullopt);
  list_.SetText(row, kColAveragePrice, f.position != 0 ? Format("%.2f", f.average_price) : "");
  list_.SetCellColors(row, kColAveragePrice, stale_text, std::nullopt);
  const std::pair<int, double> money[] = {
      {kColUnrealized, f.unrealized}, {kColRealized, f.realized}, {kColDay, f.Day()}};
  for (const auto& [col, amount] : money) {
    list_.SetText(row, col, SignedMoney(amount));
    list_.SetCellColors(row, col, live ? MoneyColor(amount) : stale_text, std::nullopt);
  }
}

void AccountPanel::DrawTotal() {
  const int row = TotalRow();
  if (row >= list_.RowCount()) return;
  std::string currency;
  bool any = false;
  for (TwsIndex tws : kAllTws) {
    if (!c_.TakesPart(tws) || !figures(tws).reported) continue;
    any = true;
    if (currency.empty()) currency = figures(tws).currency;
  }
  list_.SetText(row, kColAccount, currency.empty() ? std::string("Total") : "Total " + currency);
  double unrealized = 0.0;
  double realized = 0.0;
  for (TwsIndex tws : kAllTws) {
    if (!c_.TakesPart(tws) || !figures(tws).reported) continue;
    unrealized += figures(tws).unrealized;
    realized += figures(tws).realized;
  }
  const std::pair<int, double> money[] = {
      {kColUnrealized, unrealized}, {kColRealized, realized}, {kColDay, DayTotal()}};
  for (const auto& [col, amount] : money) {
    list_.SetText(row, col, any ? SignedMoney(amount) : std::string());
    list_.SetCellColors(row, col, any ? MoneyColor(amount) : std::nullopt, std::nullopt);
  }
}

}  // namespace kestrun
