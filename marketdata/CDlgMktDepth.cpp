/*
 * Shows the two sides of an order book and reports when one side clearly outweighs the other. Each
 * depth message goes through OnDepth into that side's book, ShowBook copies the top levels into
 * the list, and RecalcBook reads the list back to fill in running sizes and averages and to keep
 * the side's total. A timer compares the two totals with the threshold in the edit box and writes
 * status lines. OnInitDialog must run first: it creates the columns the cells are written to and
 * starts the timer.
 */
#include "marketdata/CDlgMktDepth.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/Catalogue.h"
#include "kit/ControlBuilders.h"
#include "kit/Format.h"
#include "marketdata/CellText.h"

namespace kestrun {

// Reads as far as the digits go and ignores the rest: " 12abc" gives 12, "-5" gives -5, and an
// empty or wordy text gives 0.
int LeadingDecimal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Held at the int maximum after each digit, so a long run of digits can overflow neither value
    // nor the cast below.
    if (value > 2'147'483'647LL) value = 2'147'483'647LL;
  }
  return static_cast<int>(negative ? -value : value);
}

CDlgMktDepth::CDlgMktDepth(DepthContext& context) : c_(context), depth_(context.tws1, kDepthRows) {
  using controls::Button;
  using controls::Make;
  ControlSet& set = controls();
  set.Add(controls::List(kBidListId, bid_list_, "Bid"));
  set.Add(controls::List(kAskListId, ask_list_, "Ask"));
  set.Add(Make(kThresholdId, ControlKind::Edit, "Book Size Threshold"));
  set.Add(Button(kCloseId, "Close"));
  set.Add(Button(kHideId, "Hide"));
  set.on_event = [this](const ControlEvent& e) { OnControlEvent(e); };
  SetCaption("Market Depth");
}

// The timer's callback holds this, so it must not outlive the dialog, whichever way the dialog
// goes.
CDlgMktDepth::~CDlgMktDepth() { c_.timers.Stop(kPressureTimer); }

void CDlgMktDepth::SetUpList(ReportList& list) {
  // Cleared first, so that setting up the list again does not double its columns.
  list.ClearColumns();
  list.AddColumn("MM", 0, Align::Left);
  list.AddColumn("Price", 60, Align::Center);
  list.AddColumn("Size", 40, Align::Left);
  list.AddColumn("Cum Size", 55, Align::Left);
  list.AddColumn("Pos", 20, Align::Center);
  // 175 is the sum of the widths before it, 0 + 60 + 40 + 55 + 20, and this column takes the rest
  // of the list; change a width above and this number changes too.
  list.AddColumn("Avg P", kListWidth_px - 175, Align::Center);
  // Headers whole at the trader's font: the view widens these if it must.
  list.SetColumnFitText(3, "Cum Size");
  list.SetColumnFitText(4, "Pos");
}

void CDlgMktDepth::OnInitDialog() {
  SetCaption(Format("Market Depth for: %s", c_.settings.contract.symbol.c_str()));
  // With advancedDepth set, no depth is requested here.
  if (!c_.market.advancedDepth) depth_.Request(c_.settings.tickerId, c_.settings.contract);
  SetUpList(bid_list_);
  SetUpList(ask_list_);
  if (const std::optional<int> threshold = c_.store.Read(catalogue::kActivThres)) {
    controls().SetText(kThresholdId, IntText(*threshold).view());
  }
  c_.timers.Start(kPressureTimer, kPressurePeriod_ms, [this] { OnPressureTimer(); });
}

void CDlgMktDepth::ResumeDepth() { depth_.Resume(); }

// Showing an empty book also brings that side's total to 0, so the pressure timer finds nothing to
// report until new levels arrive.
void CDlgMktDepth::ClearBook() {
  bid_book_.Clear();
  ask_book_.Clear();
  ShowBook(bid_list_, bid_book_);
  ShowBook(ask_list_, ask_book_);
}

void CDlgMktDepth::OnDepthLost() {
  depth_.Lost();
  ClearBook();
}

void CDlgMktDepth::StandDownDepth() {
  depth_.StandDown();
  ClearBook();
}

void CDlgMktDepth::TakeBackDepth() {
  // The console starts the book afresh for the new request.
  ClearBook();
  depth_.TakeBack();
}

void CDlgMktDepth::OnDestroy() {
  c_.timers.Stop(kPressureTimer);
  depth_.Cancel();
}

void CDlgMktDepth::OnDepth(int /*ticker_id*/, int position, std::string_view /*market_maker*/,
                           int operation, int side, double price, int size) {
  const bool bid = IsBidSide(side);
  DepthBookSide& book = bid ? bid_book_ : ask_book_;
  // A change the book does not apply leaves the list as it stands.
  if (!book.Apply(position, operation, price, size).applied) return;
  // Only the first six levels show; a change further down is kept in the
  // book for when it moves up.
  if (position >= kShownLevels) return;
  // The whole side is shown again, not one row, because a change at one level may shift those
  // below it.
  ShowBook(bid ? bid_list_ : ask_list_, book);
}

// Rows are reused, not cleared and refilled, so SetText reports only the cells whose text differs.
// The freeze holds back the plain notification while the rows are written.
void CDlgMktDepth::ShowBook(ReportList& list, const DepthBookSide& book) {
  FrozenFor frozen(list);
  const int rows = static_cast<int>(std::min<std::size_t>(book.size(), kShownLevels));
  while (list.RowCount() > rows) list.DeleteRow(list.RowCount() - 1);
  while (list.RowCount() < rows) list.AppendRow();
  for (int row = 0; row < rows; ++row) {
    const DepthLevel& level = book[static_cast<std::size_t>(row)];
    list.SetText(row, kColPrice, PriceText(level.price, 2).view());
    list.SetText(row, kColSize, IntText(level.size).view());
    list.SetText(row, kColPos, IntText(row).view());
  }
  // The other side has not changed: its figures stand.
  RecalcBook(list);
}

void CDlgMktDepth::RecalcBook(ReportList& list) {
  long long cum = 0;
  double weighted = 0.0;
  FrozenFor frozen(list);
  for (int row = 0; row < list.RowCount(); ++row) {
    const int size = LeadingDecimal(list.Text(row, kColSize));
    // The price as shown, two decimals.
    const std::string_view price_text = list.Text(row, kColPrice);
    // Set to 0 first, since from_chars leaves it untouched when the text holds no number.
    double price = 0.0;
    std::from_chars(price_text.data(), price_text.data() + price_text.size(), price);
    cum += size;
    weighted += price * size;
    list.SetText(row, kColCumSize, IntText(cum).view());
    // No average of nothing: rows of size 0 at the top show none.
    list.SetText(
        row, kColAvgPrice,
        cum != 0 ? PriceText(weighted / static_cast<double>(cum), 2).view() : std::string_view{});
  }
  // An emptied side weighs nothing.
  const int total = static_cast<int>(std::clamp<long long>(cum, -2'000'000'000LL, 2'000'000'000LL));
  (&list == &bid_list_ ? bid_total_ : ask_total_) = total;
}

// The threshold is tested against the lighter side. With a threshold of 100 and 200 on the ask, a
// bid of 500 is strong buying (over 400), 350 is buying (over 300), and 300 reports nothing.
void CDlgMktDepth::OnPressureTimer() {
  const long long t = LeadingDecimal(controls().Text(kThresholdId));
  // Widened before doubling: a total may be 2,000,000,000, and twice that does not fit an int.
  const long long b = bid_total_;
  const long long a = ask_total_;
  const LocalTime now = c_.clock.Local();
  const std::string time_text = Format("%02d:%02d:%02d", now.hour, now.minute, now.second);
  if (b > 2 * a && a > t) {
    c_.status.AddStatusLine(time_text + std::string(kStrongBuying), StatusKind::Info);
  } else if (static_cast<double>(b) > 1.5 * static_cast<double>(a) && a > t) {
    c_.status.AddStatusLine(time_text + std::string(kBuying), StatusKind::Info);
  }
  if (a > 2 * b && b > t) {
    c_.status.AddStatusLine(time_text + std::string(kStrongSelling), StatusKind::Info);
  } else if (static_cast<double>(a) > 1.5 * static_cast<double>(b) && b > t) {
    c_.status.AddStatusLine(time_text + std::string(kSelling), StatusKind::Info);
  }
}

void CDlgMktDepth::SaveThreshold() {
  // Stores the number read, not the text, at each edit: typing 150 stores 1, 15 and then 150, and
  // an emptied box stores 0.
  c_.store.Write(catalogue::kActivThres, LeadingDecimal(controls().Text(kThresholdId)));
}

void CDlgMktDepth::OnControlEvent(const ControlEvent& e) {
  switch (e.id) {
    case kThresholdId:
      if (e.action == ControlAction::TextEdited) SaveThreshold();
      return;
    case kCloseId:
      if (e.action != ControlAction::Click) return;
      SaveThreshold();
      c_.timers.Stop(kPressureTimer);
      // Called last, so nothing here touches the dialog once its owner has been told.
      if (on_close) on_close();
      return;
    case kHideId:
      // Hiding stops neither the timer nor the depth request here, so status lines can go on.
      if (e.action == ControlAction::Click && on_hide) on_hide();
      return;
    default:
      return;
  }
}

}  // namespace kestrun
