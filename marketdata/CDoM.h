#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kit/Controls.h"
#include "kit/Palette.h"
#include "kit/ReportList.h"
#include "marketdata/DepthBook.h"
#include "marketdata/DepthContext.h"
#include "marketdata/DepthSubscription.h"
#include "marketdata/LadderTrading.h"
#include "platform/Timers.h"

namespace kestrun {

// The price ladder, "Advanced Market Depth": 21 price rows around the market
// (ten ask prices, the last trade, ten bid prices) with the book size at each
// price, the program's working orders, each row's share of its side of the
// book, and the trade activity per price over a recording window, fading
// with the age of the last trade. Double clicks on prices trade through the
// main window's order paths.
//
// The book is kept as the console numbers it (DepthBookSide) and every row
// shows the book's size at the row's own price, so re-pricing the rows on a
// new bid or ask shows at once what the book holds there.
class CDoM final : public DialogModel {
 public:
  // Controls.
  static constexpr int kListId = 1008;
  static constexpr int kHideId = 1007;
  static constexpr int kCloseId = 1009;
  static constexpr int kTickRadioId = 1049;
  static constexpr int kVolumeRadioId = 1050;
  static constexpr int kRecordingId = 1075;
  static constexpr int kTotalBidId = 1010;
  static constexpr int kTotalAskId = 1011;
  static constexpr int kStopRadioId = 1051;
  static constexpr int kLimitRadioId = 1052;
  static constexpr int kInfoId = 1144;
  static constexpr int kClearId = 1043;
  static constexpr int kCountGroupId = 1200;
  static constexpr int kDefaultGroupId = 1201;

  // Rows: 0 "Iup10" .. 9 "Iup1" (ask prices, rising upwards), 10 "Curr",
  // 11 "Idn1" .. 20 "Idn10" (bid prices, falling downwards).
  static constexpr int kRowCount = 21;
  static constexpr int kRowIup1 = 9;
  static constexpr int kRowCurr = 10;
  static constexpr int kRowIdn1 = 11;
  // Columns.
  static constexpr int kColName = 0;
  static constexpr int kColActivity = 1;
  static constexpr int kColBidBook = 2;
  static constexpr int kColBidOrd = 3;
  static constexpr int kColPrice = 4;
  static constexpr int kColAskOrd = 5;
  static constexpr int kColAskBook = 6;
  static constexpr int kColSupRes = 7;
  static constexpr int kListWidth_px = 480;

  // The activity grid: level 0 is the highest price, level 40 the centre.
  static constexpr int kLevels = 81;
  static constexpr int kCentreLevel = 40;
  // When the last trade reaches this many levels from either end, the grid
  // moves so that the price is at its centre again.
  static constexpr int kRecentreMargin = 10;

  static constexpr int kDepthRows = 8;
  static constexpr int kMaxPosition = 8;
  static constexpr int kSecondsPerPeriod = 300;

  static inline const TimerKey kMarksTimer{"ladder", 1};
  static inline const TimerKey kActivityTimer{"ladder", 2};
  static constexpr int kMarksPeriod_ms = 1000;
  static constexpr int kActivityPeriod_ms = 2000;

  static constexpr std::string_view kLimitInfo = "Limit type order: LMT, LIT, MIT";
  static constexpr std::string_view kStopInfo = "Option currently disabled";
  static constexpr std::string_view kClosingText = "Closing DOM. Please start ticker again";
  static constexpr std::string_view kPivotText = "Pivot price not found...";

  enum class CountMode { Tick, Volume };

  struct ActivityRecord {
    int count = 0;   // trades, or traded volume
    int time_s = 0;  // seconds since the start time of the last trade; 0 = none
  };
  struct ActivityLevel {
    double price = 0.0;
    ActivityRecord ticks;
    ActivityRecord volume;
  };
  struct Row {
    double bookSize = 0.0;
    double age = 0.0;
    double price = 0.0;
  };

  CDoM(DepthContext& context, LadderTrading& trading, int& reported_book_left);
  CDoM(const CDoM&) = delete;
  CDoM& operator=(const CDoM&) = delete;
  ~CDoM() override;

  std::string_view Kind() const override { return "CDoM"; }

  // Wired by the owner: "Hide" and "Close" as the window's life cycle sees
  // them, and the pivot failure's close.
  std::function<void()> on_hide;
  std::function<void()> on_close;

  // Caption, lists, rows priced around the market, activity grid around the
  // last price, depth subscription, timers, stored period. The owner places
  // the window and shows it.
  void OnInitDialog();
  // Window destruction: the depth subscription ends, the timers stop.
  void OnDestroy();
  // The subscription went away with TWS1's link: the book is empty now.
  void OnDepthLost();
  // TWS1 is back: the depth lost with it is asked for again.
  void ResumeDepth();
  // The other depth window opens: it takes the ticker's one subscription
  // (this window follows its stream) until it is gone and this one asks
  // again.
  void StandDownDepth();
  void TakeBackDepth();
  // The window's data changed as a whole: the shell reads it again.
  void RefreshControls() { NotifyChanged(); }

  // TWS1's depth events.
  void OnDepth(int ticker_id, int position, std::string_view market_maker, int operation, int side,
               double price, int size);

  // The market data: a new bid or ask re-prices its side's rows; a new last
  // price moves the "Curr" row; a trade is counted in the activity grid.
  // A changed bid re-prices the bid rows, a changed ask the ask rows;
  // not while the rows are held (see HoldRows).
  void OnBidChanged(double bid);
  void OnAskChanged(double ask);

  // While the mouse is over the ladder its rows keep their prices, so the
  // price the trader aims at is still there at the double click; on
  // leaving, the rows are priced around the market again.
  void HoldRows(bool held);
  bool rows_held() const { return rows_held_; }
  // The rows priced around the current bid and ask now (the re-centre key).
  void RecentreRows();

  // Why the quotes are stale ("" while fresh), as the main window says it:
  // the caption carries it and the current price is greyed.
  void SetStaleMark(std::string_view mark);
  void OnLast(double last, Color trend);
  void OnTrade(double last, int size, std::string_view size_text);

  // The book size at `price` on the bid rows (or the ask rows and "Curr"),
  // or nothing when no row holds the price.
  std::optional<int> BookSizeAt(double price, bool bid_side) const;
  void StoreBookAtEntry(int size, bool bid_side);
  void ClearBookAtEntry();
  // The info box.
  void SetInfoText(std::string_view text);

  // Timers 1 and 2.
  void OnMarksTimer();
  void OnActivityTimer();

  ReportList& list() { return list_; }
  const ReportList& list() const { return list_; }
  const Row& row(int index) const { return rows_.at(static_cast<std::size_t>(index)); }
  const ActivityLevel& level(int index) const { return grid_.at(static_cast<std::size_t>(index)); }
  CountMode countMode() const { return count_mode_; }
  int recordingPeriod() const { return recording_period_; }
  bool depthRequested() const { return depth_.requested(); }
  int bidBookTotal() const { return bid_book_total_; }
  int askBookTotal() const { return ask_book_total_; }
  int bidBookAtEntry() const { return bid_book_at_entry_; }
  int bidBookRemaining() const { return bid_book_remaining_; }
  int askBookAtEntry() const { return ask_book_at_entry_; }
  int askBookRemaining() const { return ask_book_remaining_; }
  const Rect& windowRect() const { return window_rect_; }
  void RememberRect(const Rect& rect) { window_rect_ = rect; }
  // Seconds since the main window was made.
  int ElapsedSeconds() const;

  static std::string_view RowName(int row);

 private:
  void ClearBook();
  void OnControlEvent(const ControlEvent& event);
  void OnListEvent(const ControlEvent& event);
  void OnPriceDoubleClick(int row);
  void OnOrdDoubleClick(int row);
  void OnRightClick(int row);
  void OnHide();
  void OnClose();
  void OnClear();
  void SetLimitMode();

  bool IsAskRow(int row) const { return row >= 0 && row < kRowCurr; }
  bool IsBidRow(int row) const { return row > kRowCurr && row < kRowCount; }
  bool SamePrice(double a, double b) const;
  // A price above the top ask row or below the bottom bid row.
  bool OutsideTheBook(double price) const;
  // `ticks` whole ticks away from `price`, on the grid where the price is.
  double OffsetPrice(double price, int ticks) const;
  void PriceRow(int row, double price, Color text);
  // Book size of one row from the book of its side.
  void FillBookCell(int row);
  void FillBookRowsAt(double price, bool bid_side);
  void UpdateTotals();
  // The grid from `top` price downwards, keeping the counters of the prices
  // that stay on it.
  void SetGridTop(std::int64_t top_ticks);
  int LevelOf(double price) const;  // -1 when not on the grid
  void RecentreAround(double price);
  void WriteActivityCell(int row, const ActivityRecord* record, int elapsed, int window_s);
  void EmptyOrdCells(int row);
  void PutMark(int row, std::string_view mark, Color background);
  // The working orders' marks and the price colours of `s` on the rows as
  // they are priced now.
  void PaintMarks(const LadderOrderState& s);
  void ShowCaption();
  void UpdateBookAtEntry(double last, int size);

  DepthContext& c_;
  LadderTrading& trading_;
  int& reported_book_left_;
  ReportList list_;
  std::array<Row, kRowCount> rows_{};
  // Each row's price on the tick grid; unpriced rows match nothing.
  std::array<std::int64_t, kRowCount> row_ticks_{};
  std::array<bool, kRowCount> row_priced_{};
  std::array<ActivityLevel, kLevels> grid_{};
  std::int64_t grid_top_ticks_ = 0;
  bool grid_ready_ = false;
  bool rows_held_ = false;
  std::string stale_mark_;
  // The order state the marks were last painted from (the marks timer's).
  LadderOrderState marks_state_{};
  DepthBookSide bid_book_;
  DepthBookSide ask_book_;
  DepthSubscription depth_;
  CountMode count_mode_ = CountMode::Tick;
  int recording_period_ = 1;
  bool limit_mode_ = true;
  bool stop1_selected_ = false;
  bool limit_selected_[3] = {false, false, false};
  bool exit_selected_ = false;
  int bid_book_total_ = 0;
  int ask_book_total_ = 0;
  int bid_book_at_entry_ = 0;
  int bid_book_remaining_ = 0;
  int ask_book_at_entry_ = 0;
  int ask_book_remaining_ = 0;
  Rect window_rect_;
};

}  // namespace kestrun
