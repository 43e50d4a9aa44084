#pragma once

#include <functional>
#include <string_view>

#include "kit/Controls.h"
#include "kit/ReportList.h"
#include "marketdata/DepthBook.h"
#include "marketdata/DepthContext.h"
#include "marketdata/DepthSubscription.h"
#include "platform/Timers.h"

namespace kestrun {

// "Market Depth": the first six levels of each side of the book with
// cumulative sizes and average prices, and a buying or selling pressure line
// every five seconds while one side outweighs the other.
//
// The window keeps the whole book as the console numbers it and shows its
// first six levels, so levels below the sixth move up into view when a
// better one goes.
class CDlgMktDepth final : public DialogModel {
 public:
  static constexpr int kCloseId = 1;
  static constexpr int kHideId = 2;
  static constexpr int kAskListId = 1008;
  static constexpr int kBidListId = 1009;
  static constexpr int kThresholdId = 1010;

  static constexpr int kColMarketMaker = 0;
  static constexpr int kColPrice = 1;
  static constexpr int kColSize = 2;
  static constexpr int kColCumSize = 3;
  static constexpr int kColPos = 4;
  static constexpr int kColAvgPrice = 5;
  static constexpr int kListWidth_px = 250;

  static constexpr int kShownLevels = 6;
  static constexpr int kDepthRows = 10;

  static inline const TimerKey kPressureTimer{"depth", 1};
  static constexpr int kPressurePeriod_ms = 5000;

  static constexpr std::string_view kStrongBuying = " Strong buying pressure";
  static constexpr std::string_view kBuying = " Buying pressure";
  static constexpr std::string_view kStrongSelling = " Strong selling pressure";
  static constexpr std::string_view kSelling = " Selling pressure";

  explicit CDlgMktDepth(DepthContext& context);
  CDlgMktDepth(const CDlgMktDepth&) = delete;
  CDlgMktDepth& operator=(const CDlgMktDepth&) = delete;
  ~CDlgMktDepth() override;

  std::string_view Kind() const override { return "CDlgMktDepth"; }

  // Wired by the owner: what "Hide" and "Close" do to the window's life.
  std::function<void()> on_hide;
  std::function<void()> on_close;

  // Caption, depth subscription (unless the ladder is the depth display),
  // columns, stored threshold, pressure timer.
  void OnInitDialog();
  // Window destruction: the subscription ends.
  void OnDestroy();
  void OnDepthLost();
  void ResumeDepth();
  // The other depth window opens: it takes the ticker's one subscription
  // (this window follows its stream) until it is gone and this one asks
  // again.
  void StandDownDepth();
  void TakeBackDepth();
  void RefreshControls() { NotifyChanged(); }

  void OnDepth(int ticker_id, int position, std::string_view market_maker, int operation, int side,
               double price, int size);
  // Cumulative size and average price of one list, and its total.
  void RecalcBook(ReportList& list);
  // The pressure timer.
  void OnPressureTimer();

  ReportList& bidList() { return bid_list_; }
  ReportList& askList() { return ask_list_; }
  int bidTotal() const { return bid_total_; }
  int askTotal() const { return ask_total_; }
  bool depthRequested() const { return depth_.requested(); }

 private:
  void ClearBook();
  void OnControlEvent(const ControlEvent& event);
  void ShowBook(ReportList& list, const DepthBookSide& book);
  void SaveThreshold();
  void SetUpList(ReportList& list);

  DepthContext& c_;
  ReportList bid_list_;
  ReportList ask_list_;
  DepthBookSide bid_book_;
  DepthBookSide ask_book_;
  DepthSubscription depth_;
  int bid_total_ = 0;
  int ask_total_ = 0;
};

// The leading decimal integer of a text, as the threshold reads it; 0 for
// text that is not a number.
int LeadingDecimal(std::string_view text);

}  // namespace kestrun
