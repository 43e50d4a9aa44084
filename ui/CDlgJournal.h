#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/Controls.h"
#include "kit/ReportList.h"
#include "trading/TradeJournal.h"

namespace kestrun {

// The "Trade Journal" window: the session's round trips, newest last, and
// the cumulative profit or loss of each account over the day, which the
// shell draws as a chart. Modeless; Close and Esc hide it.
class CDlgJournal final : public DialogModel {
 public:
  static constexpr int kTradesListId = 1301;
  static constexpr int kCloseId = 2;
  static constexpr std::string_view kCaption = "Trade Journal";
  static constexpr std::string_view kEmptyText = "No trade closed yet in this session";

  // Columns of the trades list.
  static constexpr int kColAccount = 0;
  static constexpr int kColSide = 1;
  static constexpr int kColQuantity = 2;
  static constexpr int kColEntryTime = 3;
  static constexpr int kColExitTime = 4;
  static constexpr int kColEntry = 5;
  static constexpr int kColExit = 6;
  static constexpr int kColPoints = 7;
  static constexpr int kColProfitLoss = 8;
  static constexpr int kColClosedBy = 9;
  static constexpr int kColCommission = 10;
  static constexpr int kColNetProfitLoss = 11;

  // One account's line on the chart: (second of the day, cumulative P/L),
  // starting at 0 before its first trip.
  struct Series {
    std::string account;
    std::vector<std::pair<int, double>> points;
  };

  explicit CDlgJournal(TradeJournal& journal);
  ~CDlgJournal() override;
  CDlgJournal(const CDlgJournal&) = delete;
  CDlgJournal& operator=(const CDlgJournal&) = delete;

  std::string_view Kind() const override { return "CDlgJournal"; }

  ReportList& trades() { return trades_; }
  const std::vector<Series>& series() const { return series_; }
  // The hide request, for the owner (Close, Esc, the title bar).
  std::function<void()> on_hide;

  // The journal changed: new rows are appended, the chart is rebuilt.
  void Sync();

 private:
  void OnControlEvent(const ControlEvent& event);

  TradeJournal& journal_;
  ReportList trades_;
  std::vector<Series> series_;
  std::size_t shown_ = 0;
  Observable::Token journal_token_{};
};

}  // namespace kestrun
