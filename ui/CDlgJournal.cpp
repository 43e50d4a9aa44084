#include "ui/CDlgJournal.h"

#include <map>
#include <string>

#include "kit/ControlBuilders.h"
#include "kit/Format.h"
#include "kit/Palette.h"
#include "trading/AccountPanel.h"

namespace kestrun {
namespace {

// Two decimals at least, and as many more (up to six) as the value has: a
// 1/8 or 1/64 tick must not be cut to two places.
std::string Decimals(double value, bool with_sign) {
  if (value == 0.0) value = 0.0;  // no "-0.00"
  std::string text = Format(with_sign ? "%+.6f" : "%.6f", value);
  const std::size_t point = text.find('.');
  if (point == std::string::npos) return text;
  std::size_t end = text.size();
  while (end > point + 3 && text[end - 1] == '0') --end;
  text.resize(end);
  return text;
}

}  // namespace

CDlgJournal::CDlgJournal(TradeJournal& journal) : journal_(journal) {
  SetCaption(std::string(kCaption));
  trades_.AddColumn("Account", 92);
  trades_.AddColumn("Side", 50);
  trades_.AddColumn("Qty", 40, Align::Right);
  trades_.AddColumn("Entry time", 176);
  trades_.AddColumn("Exit time", 176);
  trades_.AddColumn("Entry", 76, Align::Right);
  trades_.AddColumn("Exit", 76, Align::Right);
  trades_.AddColumn("Points", 64, Align::Right);
  trades_.AddColumn("P/L", 84, Align::Right);
  trades_.AddColumn("Closed by", 72);
  trades_.AddColumn("Commission", 84, Align::Right);
  trades_.AddColumn("Net P/L", 84, Align::Right);
  trades_.SetEmptyText(std::string(kEmptyText));
  controls().Add(controls::List(kTradesListId, trades_));
  controls().Add(controls::Button(kCloseId, "Close"));
  controls().on_event = [this](const ControlEvent& e) { OnControlEvent(e); };
  journal_token_ = journal_.AddObserver([this] { Sync(); });
  Sync();
}

CDlgJournal::~CDlgJournal() { journal_.RemoveObserver(journal_token_); }

void CDlgJournal::OnControlEvent(const ControlEvent& e) {
  const bool hide = (e.id == kCloseId && e.action == ControlAction::Click) ||
                    e.action == ControlAction::KeyEscape || e.action == ControlAction::KeyEnter;
  if (hide && on_hide) on_hide();
}

void CDlgJournal::Sync() {
  const std::vector<RoundTrip>& trips = journal_.trips();
  trades_.Freeze();
  // Only the new trips are appended: the cost of a trip does not grow with
  // the day's count.
  for (; shown_ < trips.size(); ++shown_) {
    const RoundTrip& t = trips[shown_];
    const int row =
        trades_.AppendRow(t.account.empty() ? Format("TWS%i", Number(t.tws)) : t.account);
    trades_.SetText(row, kColSide, t.direction > 0 ? "Long" : "Short");
    trades_.SetText(row, kColQuantity, std::to_string(t.quantity));
    trades_.SetText(row, kColEntryTime, t.entry_time);
    trades_.SetText(row, kColExitTime, t.exit_time);
    trades_.SetText(row, kColEntry, Decimals(t.entry_average, false));
    trades_.SetText(row, kColExit, Decimals(t.exit_average, false));
    trades_.SetText(row, kColPoints, Decimals(t.points, true));
    trades_.SetText(row, kColProfitLoss, SignedMoney(t.currency));
    const Color pl = t.currency > 0.005 ? palette::kGreen
                                        : (t.currency < -0.005 ? palette::kRed : palette::kBlack);
    trades_.SetCellColors(row, kColProfitLoss, pl, std::nullopt);
    trades_.SetText(row, kColClosedBy, ClosedByText(t.closed_by));
    trades_.SetText(row, kColCommission, Format("%.2f", t.commission));
    trades_.SetText(row, kColNetProfitLoss, SignedMoney(t.net));
    const Color net =
        t.net > 0.005 ? palette::kGreen : (t.net < -0.005 ? palette::kRed : palette::kBlack);
    trades_.SetCellColors(row, kColNetProfitLoss, net, std::nullopt);

    // The chart: each account's running total, in the order the trips ended.
    const std::string name = t.account.empty() ? Format("TWS%i", Number(t.tws)) : t.account;
    Series* series = nullptr;
    for (Series& s : series_) {
      if (s.account == name) series = &s;
    }
    if (series == nullptr) {
      series_.push_back(Series{name, {}});
      series = &series_.back();
    }
    const double before = series->points.empty() ? 0.0 : series->points.back().second;
    const int second = t.exit_second_of_day >= 0
                           ? t.exit_second_of_day
                           : (series->points.empty() ? 0 : series->points.back().first);
    if (series->points.empty()) {
      series->points.emplace_back(t.entry_second_of_day >= 0 ? t.entry_second_of_day : second, 0.0);
    }
    series->points.emplace_back(second, before + t.currency);
  }
  trades_.Thaw();
  NotifyChanged();
}

}  // namespace kestrun
