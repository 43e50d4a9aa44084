#include "marketdata/CDoM.h"

#include <algorithm>
#include <cmath>

#include "config/Catalogue.h"
#include "kit/ControlBuilders.h"
#include "kit/Format.h"
#include "marketdata/CellText.h"

namespace kestrun {

namespace {

constexpr std::string_view kRowNames[CDoM::kRowCount] = {
    "Iup10", "Iup9", "Iup8", "Iup7", "Iup6", "Iup5", "Iup4", "Iup3", "Iup2", "Iup1", "Curr",
    "Idn1",  "Idn2", "Idn3", "Idn4", "Idn5", "Idn6", "Idn7", "Idn8", "Idn9", "Idn10"};

constexpr const char* kRecordingItems[] = {"5m", "10m", "15m", "20m", "25m", "30m"};
constexpr int kRecordingEntries = 6;

constexpr int kBeepHz = 500;
constexpr int kBeepMs = 1000;

int Truncated(double value) {
  if (!(value > -2.0e9 && value < 2.0e9)) return 0;
  return static_cast<int>(value);
}

}  // namespace

std::string_view CDoM::RowName(int row) {
  if (row < 0 || row >= kRowCount) return {};
  return kRowNames[row];
}

CDoM::CDoM(DepthContext& context, LadderTrading& trading, int& reported_book_left)
    : c_(context),
      trading_(trading),
      reported_book_left_(reported_book_left),
      depth_(context.tws1, kDepthRows) {
  using controls::Button;
  using controls::Make;
  ControlSet& set = controls();
  set.Add(controls::List(kListId, list_));
  set.Add(Make(kCountGroupId, ControlKind::Group, "Count"));
  set.Add(Make(kTickRadioId, ControlKind::Radio, "Tick"));
  set.Add(Make(kVolumeRadioId, ControlKind::Radio, "Volume"));
  set.Add(Make(kRecordingId, ControlKind::Combo, "Recording"));
  Control total_bid = Make(kTotalBidId, ControlKind::Edit, "Total Bid Volume");
  total_bid.read_only = true;
  set.Add(std::move(total_bid));
  Control total_ask = Make(kTotalAskId, ControlKind::Edit, "Total Ask Volume");
  total_ask.read_only = true;
  set.Add(std::move(total_ask));
  set.Add(Make(kDefaultGroupId, ControlKind::Group, "Default"));
  set.Add(Make(kStopRadioId, ControlKind::Radio, "Stp"));
  set.Add(Make(kLimitRadioId, ControlKind::Radio, "Lmt"));
  Control info = Make(kInfoId, ControlKind::Edit);
  info.read_only = true;
  set.Add(std::move(info));
  set.Add(Button(kClearId, "clear", "Empty the activity column"));
  set.Add(Button(kHideId, "Hide"));
  set.Add(Button(kCloseId, "Close"));
  set.on_event = [this](const ControlEvent& e) { OnControlEvent(e); };
  SetCaption("Advanced Market Depth");
}

CDoM::~CDoM() {
  c_.timers.Stop(kMarksTimer);
  c_.timers.Stop(kActivityTimer);
}

int CDoM::ElapsedSeconds() const {
  const std::int64_t ms = c_.clock.MonotonicMs() - c_.start_ms;
  const std::int64_t s = ms / 1000;
  return s < 0 ? 0 : (s > 2'000'000'000 ? 2'000'000'000 : static_cast<int>(s));
}

bool CDoM::SamePrice(double a, double b) const {
  const auto ta = PriceTicks(a, c_.market.tickSize);
  const auto tb = PriceTicks(b, c_.market.tickSize);
  if (ta && tb) return *ta == *tb;
  return a == b;
}

void CDoM::OnInitDialog() {
  const MarketState& m = c_.market;
  ShowCaption();

  ControlSet& set = controls();
  set.SetItems(kRecordingId,
               std::vector<std::string>(std::begin(kRecordingItems), std::end(kRecordingItems)));
  set.Select(kRecordingId, 0);
  set.SetChecked(kTickRadioId, true);
  set.SetChecked(kVolumeRadioId, false);
  count_mode_ = CountMode::Tick;

  depth_.Request(c_.settings.tickerId, c_.settings.contract);

  FrozenFor frozen(list_);
  list_.ClearColumns();
  list_.SetDefaultColors(palette::kBlack, palette::kWhite);
  list_.SetListBackground(palette::kWhite);
  const int w = kListWidth_px;
  list_.AddColumn("0", 0, Align::Center);
  list_.AddColumn("Activity", w / 6, Align::Center);
  list_.AddColumn("BidBook", w / 6, Align::Center);
  list_.AddColumn("Ord", w / 12, Align::Center);
  list_.AddColumn("Price", w / 6, Align::Center);
  list_.AddColumn("Ord", w / 12, Align::Center);
  list_.AddColumn("AskBook", w / 6, Align::Center);
  list_.AddColumn("Sup/Res", w - 5 * (w / 6), Align::Center);

  for (int r = 0; r < kRowCount; ++r) {
    list_.AppendRow(kRowNames[r]);
    if (IsAskRow(r)) {
      list_.SetRowColors(r, palette::kWhite, palette::kBlue);
    } else if (r == kRowCurr) {
      list_.SetRowColors(r, palette::kWhite, palette::kGrey50);
    } else {
      list_.SetRowColors(r, palette::kWhite, palette::kRed);
    }
    list_.SetProgress(r, kColSupRes, 0);
    for (int col = 0; col <= kColAskBook; ++col) {
      if (col != kColName) list_.SetText(r, col, "");
      list_.SetCellColors(r, col, palette::kBlack, palette::kWhite);
    }
    rows_[static_cast<std::size_t>(r)] = Row{};
  }
  row_ticks_.fill(0);
  row_priced_.fill(false);

  for (int k = 0; k < 10; ++k) {
    PriceRow(kRowIdn1 + k, OffsetPrice(m.bid, -k), palette::kBlue);
    PriceRow(kRowIup1 - k, OffsetPrice(m.ask, k), palette::kRed);
  }
  list_.SetProgress(kRowCurr, kColActivity, 0);

  grid_ready_ = false;
  grid_ = {};
  if (const auto last = PriceTicks(m.last, m.tickSize)) SetGridTop(*last + kCentreLevel);

  rows_[kRowCurr].price = m.last;
  list_.SetText(kRowCurr, kColPrice, PriceText(m.last).view());
  list_.SetCellColors(kRowCurr, kColPrice, palette::kBlack, palette::kWhite);
  for (int r = 0; r < kRowCount; ++r) FillBookCell(r);
  UpdateTotals();

  c_.timers.Start(kMarksTimer, kMarksPeriod_ms, [this] { OnMarksTimer(); });
  c_.timers.Start(kActivityTimer, kActivityPeriod_ms, [this] { OnActivityTimer(); });

  if (const std::optional<int> stored = c_.store.Read(catalogue::kDOMrec)) {
    const int entry = std::clamp(*stored, 1, kRecordingEntries);
    set.Select(kRecordingId, entry - 1);
    recording_period_ = entry;
  }
  SetLimitMode();
}

void CDoM::ResumeDepth() { depth_.Resume(); }

void CDoM::ClearBook() {
  bid_book_.Clear();
  ask_book_.Clear();
  FrozenFor frozen(list_);
  for (int r = 0; r < kRowCount; ++r) FillBookCell(r);
  UpdateTotals();
}

void CDoM::OnDepthLost() {
  depth_.Lost();
  ClearBook();
}

void CDoM::StandDownDepth() {
  depth_.StandDown();
  ClearBook();
}

void CDoM::TakeBackDepth() {
  // The console starts the book afresh for the new request.
  ClearBook();
  depth_.TakeBack();
}

void CDoM::OnDestroy() {
  c_.timers.Stop(kMarksTimer);
  c_.timers.Stop(kActivityTimer);
  c_.store.Write(catalogue::kDOMleft, window_rect_.left);
  c_.store.Write(catalogue::kDOMtop, window_rect_.top);
  depth_.Cancel();
}

double CDoM::OffsetPrice(double price, int ticks) const {
  const double tick = c_.market.tickSize;
  if (const auto t = PriceTicks(price, tick)) return static_cast<double>(*t + ticks) * tick;
  return price + ticks * tick;
}

void CDoM::PriceRow(int row, double price, Color text) {
  const auto r = static_cast<std::size_t>(row);
  rows_[r].price = price;
  rows_[r].bookSize = 0.0;
  const auto ticks = PriceTicks(price, c_.market.tickSize);
  row_priced_[r] = ticks.has_value() && price > 0;
  row_ticks_[r] = ticks.value_or(0);
  list_.SetText(row, kColPrice, PriceText(price).view());
  list_.SetCellColors(row, kColPrice, text, palette::kWhite);
}

void CDoM::FillBookCell(int row) {
  if (row == kRowCurr || row < 0 || row >= kRowCount) return;
  const auto r = static_cast<std::size_t>(row);
  const bool bid = IsBidRow(row);
  const DepthBookSide& book = bid ? bid_book_ : ask_book_;
  std::optional<int> size;
  if (row_priced_[r]) size = book.SizeAt(row_ticks_[r], c_.market.tickSize);
  rows_[r].bookSize = size.value_or(0);
  const int column = bid ? kColBidBook : kColAskBook;
  list_.SetText(row, column, size ? IntText(*size).view() : std::string_view{});
  list_.SetCellColors(row, column, bid ? palette::kBlue : palette::kRed, palette::kWhite);
}

void CDoM::FillBookRowsAt(double price, bool bid_side) {
  const auto ticks = PriceTicks(price, c_.market.tickSize);
  if (!ticks) return;
  const int first = bid_side ? kRowIdn1 : 0;
  const int end = bid_side ? kRowCount : kRowCurr;
  for (int row = first; row < end; ++row) {
    const auto r = static_cast<std::size_t>(row);
    if (row_priced_[r] && row_ticks_[r] == *ticks) FillBookCell(row);
  }
}

void CDoM::UpdateTotals() {
  long long bid = 0;
  long long ask = 0;
  for (int k = 0; k < 10; ++k) {
    bid += Truncated(rows_[static_cast<std::size_t>(kRowIdn1 + k)].bookSize);
    ask += Truncated(rows_[static_cast<std::size_t>(kRowIup1 - k)].bookSize);
  }
  bid_book_total_ = static_cast<int>(std::min<long long>(bid, 2'000'000'000));
  ask_book_total_ = static_cast<int>(std::min<long long>(ask, 2'000'000'000));
  controls().SetText(kTotalBidId, IntText(bid_book_total_).view());
  controls().SetText(kTotalAskId, IntText(ask_book_total_).view());
}

void CDoM::OnDepth(int /*ticker_id*/, int position, std::string_view /*market_maker*/,
                   int operation, int side, double price, int size) {
  if (position > kMaxPosition) return;
  const bool bid = IsBidSide(side);
  DepthBookSide& book = bid ? bid_book_ : ask_book_;
  const DepthBookSide::Change change = book.Apply(position, operation, price, size);
  if (!change.applied) return;
  FrozenFor frozen(list_);
  FillBookRowsAt(price, bid);
  if (change.left_price) FillBookRowsAt(*change.left_price, bid);
  UpdateTotals();
}

void CDoM::OnBidChanged(double bid) {
  if (rows_held_) return;
  FrozenFor frozen(list_);
  for (int k = 0; k < 10; ++k) {
    PriceRow(kRowIdn1 + k, OffsetPrice(bid, -k), palette::kBlue);
    FillBookCell(kRowIdn1 + k);
  }
  UpdateTotals();
  // The rows' new prices carry the marks of the orders working at them.
  PaintMarks(marks_state_);
}

void CDoM::OnAskChanged(double ask) {
  if (rows_held_) return;
  FrozenFor frozen(list_);
  for (int k = 0; k < 10; ++k) {
    PriceRow(kRowIup1 - k, OffsetPrice(ask, k), palette::kRed);
    FillBookCell(kRowIup1 - k);
  }
  UpdateTotals();
  PaintMarks(marks_state_);
}

void CDoM::HoldRows(bool held) {
  if (held == rows_held_) return;
  rows_held_ = held;
  if (!held) RecentreRows();
}

void CDoM::RecentreRows() {
  const bool held = rows_held_;
  rows_held_ = false;
  if (c_.market.bid > 0) OnBidChanged(c_.market.bid);
  if (c_.market.ask > 0) OnAskChanged(c_.market.ask);
  rows_held_ = held;
}

void CDoM::SetStaleMark(std::string_view mark) {
  if (mark == stale_mark_) return;
  stale_mark_ = std::string(mark);
  ShowCaption();
  FrozenFor frozen(list_);
  if (!stale_mark_.empty()) {
    list_.SetCellColors(kRowCurr, kColPrice, palette::kGrey100, palette::kGrey150);
  }
}

void CDoM::ShowCaption() {
  std::string caption =
      Format("Advanced Market Depth for: %s", c_.settings.contract.symbol.c_str());
  if (!stale_mark_.empty()) caption += "   " + stale_mark_;
  SetCaption(std::move(caption));
}

void CDoM::OnLast(double last, Color trend) {
  rows_[kRowCurr].price = last;
  FrozenFor frozen(list_);
  list_.SetText(kRowCurr, kColPrice, PriceText(last).view());
  // A stale price stays greyed whatever its trend, as in the quote list.
  list_.SetCellColors(kRowCurr, kColPrice, stale_mark_.empty() ? trend : palette::kGrey100,
                      palette::kGrey150);
}

// ---- activity grid ----------------------------------------------------------

void CDoM::SetGridTop(std::int64_t top_ticks) {
  const double tick = c_.market.tickSize;
  std::array<ActivityLevel, kLevels> moved{};
  for (int j = 0; j < kLevels; ++j) {
    const std::int64_t ticks = top_ticks - j;
    auto& level = moved[static_cast<std::size_t>(j)];
    level.price = static_cast<double>(ticks) * tick;
    if (!grid_ready_) continue;
    const std::int64_t old_index = grid_top_ticks_ - ticks;
    if (old_index >= 0 && old_index < kLevels) {
      const auto& old = grid_[static_cast<std::size_t>(old_index)];
      level.ticks = old.ticks;
      level.volume = old.volume;
    }
  }
  grid_ = moved;
  grid_top_ticks_ = top_ticks;
  grid_ready_ = true;
}

int CDoM::LevelOf(double price) const {
  if (!grid_ready_) return -1;
  const auto ticks = PriceTicks(price, c_.market.tickSize);
  if (!ticks) return -1;
  const std::int64_t index = grid_top_ticks_ - *ticks;
  return index >= 0 && index < kLevels ? static_cast<int>(index) : -1;
}

void CDoM::RecentreAround(double price) {
  if (!grid_ready_) return;
  const int level = LevelOf(price);
  if (level > kRecentreMargin && level < kLevels - 1 - kRecentreMargin) return;
  const auto ticks = PriceTicks(price, c_.market.tickSize);
  if (!ticks || !(price > 0)) return;
  SetGridTop(*ticks + kCentreLevel);
}

void CDoM::OnTrade(double last, int size, std::string_view size_text) {
  FrozenFor frozen(list_);
  if (grid_ready_) {
    RecentreAround(last);
    const int level = LevelOf(last);
    if (level >= 0) {
      // A trade in the program's first second still counts as a trade.
      const int now = std::max(1, ElapsedSeconds());
      auto& l = grid_[static_cast<std::size_t>(level)];
      l.volume.count = static_cast<int>(
          std::clamp<long long>(static_cast<long long>(l.volume.count) + size, 0, 2'000'000'000));
      if (l.ticks.count < 2'000'000'000) ++l.ticks.count;
      l.ticks.time_s = now;
      l.volume.time_s = now;
    }
    if (level <= 0) {
      c_.speaker.Beep(kBeepHz, kBeepMs);
      list_.SetText(kRowCurr, kColBidBook, "ERROR");
      list_.SetText(kRowCurr, kColAskBook, "ERROR");
      list_.SetCellColors(kRowCurr, kColBidBook, palette::kRed, palette::kBlack);
      list_.SetCellColors(kRowCurr, kColAskBook, palette::kRed, palette::kBlack);
    }
  }

  UpdateBookAtEntry(last, size);

  const MarketState& m = c_.market;
  if (SamePrice(last, m.ask)) {
    list_.SetText(kRowIup1, kColActivity, size_text);
    list_.SetCellColors(kRowIup1, kColActivity, palette::kWhite, palette::kRose);
    list_.SetText(kRowCurr, kColBidBook, "");
    list_.SetText(kRowCurr, kColAskBook, size_text);
  } else if (SamePrice(last, m.bid)) {
    list_.SetText(kRowIdn1, kColActivity, size_text);
    list_.SetCellColors(kRowIdn1, kColActivity, palette::kWhite, palette::kRose);
    list_.SetText(kRowCurr, kColAskBook, "");
    list_.SetText(kRowCurr, kColBidBook, size_text);
  } else if (OutsideTheBook(last)) {
    list_.SetText(kRowCurr, kColBidBook, "ERROR");
    list_.SetText(kRowCurr, kColAskBook, "ERROR");
  } else {
    // A trade the quotes have not caught up with yet, or inside a wide
    // spread: its size on the side it traded nearer to.
    const bool at_ask_side = !(m.bid > 0) || (m.ask > 0 && last - m.bid >= m.ask - last);
    list_.SetText(kRowCurr, at_ask_side ? kColBidBook : kColAskBook, "");
    list_.SetText(kRowCurr, at_ask_side ? kColAskBook : kColBidBook, size_text);
  }
  list_.SetCellColors(kRowCurr, kColBidBook, palette::kWhite, palette::kGrey150);
  list_.SetCellColors(kRowCurr, kColAskBook, palette::kWhite, palette::kGrey150);
}

void CDoM::UpdateBookAtEntry(double last, int size) {
  const double entry = trading_.OrderState().entryPriceLevel;
  if (!(entry > 0) || !SamePrice(last, entry)) return;
  const MarketState& m = c_.market;
  const auto consume = [&](bool at_side, int& at_entry, int& remaining, int column, bool bid_side) {
    if (!at_side) {
      list_.SetProgress(kRowCurr, column, 0);
      return;
    }
    if (at_entry <= 0) return;
    remaining -= size;
    if (remaining < 0) {
      ClearBookAtEntry();
      c_.status.AddStatusLine(bid_side ? Format("Bid book exhausted for price level:%.3f", entry)
                                       : Format("Ask book exhausted for price level:%.3f", entry),
                              StatusKind::Info);
      list_.SetProgress(kRowCurr, column, 0);
      return;
    }
    list_.SetProgress(kRowCurr, column,
                      Truncated(static_cast<double>(at_entry - remaining) / at_entry * 100.0));
  };
  consume(SamePrice(last, m.bid), bid_book_at_entry_, bid_book_remaining_, kColActivity, true);
  consume(SamePrice(last, m.ask), ask_book_at_entry_, ask_book_remaining_, kColSupRes, false);
}

std::optional<int> CDoM::BookSizeAt(double price, bool bid_side) const {
  const int first = bid_side ? kRowIdn1 : 0;
  const int end = bid_side ? kRowCount : kRowCurr + 1;
  for (int row = first; row < end; ++row) {
    const Row& r = rows_[static_cast<std::size_t>(row)];
    if (r.price > 0 && SamePrice(r.price, price)) return Truncated(r.bookSize);
  }
  return std::nullopt;
}

void CDoM::StoreBookAtEntry(int size, bool bid_side) {
  if (bid_side) {
    bid_book_at_entry_ = size;
    bid_book_remaining_ = size;
  } else {
    ask_book_at_entry_ = size;
    ask_book_remaining_ = size;
  }
}

void CDoM::ClearBookAtEntry() {
  bid_book_at_entry_ = 0;
  bid_book_remaining_ = 0;
  ask_book_at_entry_ = 0;
  ask_book_remaining_ = 0;
}

bool CDoM::OutsideTheBook(double price) const {
  // Beyond the last ask row above or the last bid row below.
  const double top = rows_[0].price;
  const double bottom = rows_[kRowCount - 1].price;
  if (top > 0 && price > top && !SamePrice(price, top)) return true;
  if (bottom > 0 && price < bottom && !SamePrice(price, bottom)) return true;
  return false;
}

void CDoM::SetInfoText(std::string_view text) { controls().SetText(kInfoId, text); }

// ---- timers -----------------------------------------------------------------

void CDoM::EmptyOrdCells(int row) {
  for (int column : {kColBidOrd, kColAskOrd}) {
    list_.SetText(row, column, "");
    list_.SetCellColors(row, column, palette::kBlack, palette::kWhite);
  }
}

void CDoM::PutMark(int row, std::string_view mark, Color background) {
  const int column = IsAskRow(row) ? kColAskOrd : kColBidOrd;
  list_.SetText(row, column, mark);
  list_.SetCellColors(row, column, palette::kWhite, background);
}

void CDoM::OnMarksTimer() {
  marks_state_ = trading_.OrderState();
  PaintMarks(marks_state_);
}

void CDoM::PaintMarks(const LadderOrderState& s) {
  const MarketState& m = c_.market;
  FrozenFor frozen(list_);

  for (int row = 0; row < kRowCount; ++row) EmptyOrdCells(row);
  if (s.stopPrice > 0) {
    for (int row = 0; row < kRowCount; ++row) {
      if (row == kRowCurr) continue;
      const double price = rows_[static_cast<std::size_t>(row)].price;
      if (!(price > 0)) continue;
      if (SamePrice(price, s.stopPrice) && (s.position != 0 || s.exitsHeld)) {
        PutMark(row, "S", palette::kRed);
      } else if (s.limitPrice[0] > 0 && SamePrice(price, s.limitPrice[0])) {
        PutMark(row, "L1", palette::kBlue);
      } else if (s.limitPrice[1] > 0 && SamePrice(price, s.limitPrice[1])) {
        PutMark(row, "L2", palette::kNavy);
      } else if (s.limitPrice[2] > 0 && SamePrice(price, s.limitPrice[2])) {
        PutMark(row, "L3", palette::kDeepBlue);
      }
    }
  }
  // A resting entry shows its price, its held exits beside it.
  if (!(s.stopPrice > 0) || s.exitsHeld) {
    const double entry = s.entryLimitPrice > 0 ? s.entryLimitPrice : s.entryStopPrice;
    if (entry > 0) {
      for (int row = 0; row < kRowCount; ++row) {
        if (!SamePrice(rows_[static_cast<std::size_t>(row)].price, entry)) continue;
        if (row != kRowCurr) {
          list_.SetCellColors(row, kColPrice, palette::kWhite,
                              IsAskRow(row) ? palette::kDarkRed : palette::kNavy);
        }
        break;
      }
    }
  }

  for (int k = 0; k < 10; ++k) {
    const int bid_row = kRowIdn1 + k;
    const int ask_row = kRowIup1 - k;
    const auto share = [](double size, int total) {
      return total > 0 ? Truncated(size * 100.0 / total) : 0;
    };
    list_.SetProgress(bid_row, kColSupRes,
                      share(rows_[static_cast<std::size_t>(bid_row)].bookSize, bid_book_total_));
    list_.SetProgress(ask_row, kColSupRes,
                      share(rows_[static_cast<std::size_t>(ask_row)].bookSize, ask_book_total_));

    const double ask_price = rows_[static_cast<std::size_t>(k)].price;
    if (m.high > 0 && SamePrice(ask_price, m.high)) {
      list_.SetCellColors(k, kColPrice, palette::kBlue, palette::kGrey150);
    } else if (s.entryPriceLevel > 0 && SamePrice(ask_price, s.entryPriceLevel)) {
      list_.SetCellColors(k, kColPrice, palette::kWhite, palette::kBlue);
    }
    const double bid_price = rows_[static_cast<std::size_t>(bid_row)].price;
    if (m.low > 0 && SamePrice(bid_price, m.low)) {
      list_.SetCellColors(bid_row, kColPrice, palette::kRed, palette::kGrey150);
    } else if (s.entryPriceLevel > 0 && SamePrice(bid_price, s.entryPriceLevel)) {
      list_.SetCellColors(bid_row, kColPrice, palette::kWhite, palette::kRed);
    }
  }
}

void CDoM::WriteActivityCell(int row, const ActivityRecord* record, int elapsed, int window_s) {
  if (record == nullptr || record->time_s <= 0) {
    list_.SetText(row, kColActivity, "");
    list_.SetCellColors(row, kColActivity, palette::kGrey50, palette::kGrey50);
    return;
  }
  const double age = static_cast<double>(elapsed - record->time_s);
  rows_[static_cast<std::size_t>(row)].age = age;
  const int pct = Truncated(age * 100) / window_s;
  const int shade = std::clamp(255 - (pct * 255) / 100, 0, 255);
  list_.SetText(row, kColActivity, Format("%i (%.0fs)", record->count, age));
  const auto grey = static_cast<std::uint8_t>(shade);
  list_.SetCellColors(row, kColActivity, shade > 127 ? palette::kBlack : palette::kWhite,
                      Color{grey, grey, grey});
}

void CDoM::OnActivityTimer() {
  if (!(rows_[kRowCurr].price > 0)) return;
  const int window_s = recording_period_ * kSecondsPerPeriod;
  const int elapsed = ElapsedSeconds();

  {
    if (bid_book_remaining_ > 0 && bid_book_remaining_ != reported_book_left_) {
      c_.status.AddStatusLine(Format("Bid Left: %i", bid_book_remaining_), StatusKind::Info);
      reported_book_left_ = bid_book_remaining_;
    } else if (ask_book_remaining_ > 0 && ask_book_remaining_ != reported_book_left_) {
      c_.status.AddStatusLine(Format("Ask Left: %i", ask_book_remaining_), StatusKind::Info);
      reported_book_left_ = ask_book_remaining_;
    } else if (bid_book_remaining_ <= 0 && ask_book_remaining_ <= 0) {
      reported_book_left_ = 0;
    }
  }

  for (ActivityLevel& level : grid_) {
    for (ActivityRecord* record : {&level.ticks, &level.volume}) {
      if (record->time_s > 0 && static_cast<long long>(record->time_s) + window_s < elapsed) {
        *record = ActivityRecord{};
      }
    }
  }

  RecentreAround(rows_[kRowCurr].price);

  if (LevelOf(rows_[0].price) < 0) {
    c_.status.AddStatusLine(kClosingText, StatusKind::Notice);
    c_.status.AddStatusLine(kPivotText, StatusKind::Notice);
    OnClose();
    return;
  }

  FrozenFor frozen(list_);
  for (int row = 0; row < kRowCount; ++row) {
    if (row == kRowCurr) continue;
    const int level = LevelOf(rows_[static_cast<std::size_t>(row)].price);
    if (level < 0) continue;
    const ActivityLevel& l = grid_[static_cast<std::size_t>(level)];
    WriteActivityCell(row, count_mode_ == CountMode::Tick ? &l.ticks : &l.volume, elapsed,
                      window_s);
  }
}

// ---- the trader -------------------------------------------------------------

void CDoM::SetLimitMode() {
  limit_mode_ = true;
  controls().SetChecked(kLimitRadioId, true);
  controls().SetChecked(kStopRadioId, false);
  SetInfoText(kLimitInfo);
  c_.status.AddStatusLine(kLimitInfo, StatusKind::Notice);
}

void CDoM::OnControlEvent(const ControlEvent& e) {
  switch (e.id) {
    case kListId:
      OnListEvent(e);
      return;
    case kTickRadioId:
    case kVolumeRadioId:
      if (e.action != ControlAction::Click) return;
      count_mode_ = e.id == kTickRadioId ? CountMode::Tick : CountMode::Volume;
      controls().SetChecked(kTickRadioId, count_mode_ == CountMode::Tick);
      controls().SetChecked(kVolumeRadioId, count_mode_ == CountMode::Volume);
      return;
    case kLimitRadioId:
      if (e.action != ControlAction::Click) return;
      trading_.ApplyOrderType();
      SetLimitMode();
      return;
    case kStopRadioId:
      if (e.action != ControlAction::Click) return;
      // Not offered: the mode stays on limit orders.
      controls().SetChecked(kStopRadioId, false);
      controls().SetChecked(kLimitRadioId, limit_mode_);
      SetInfoText(kStopInfo);
      return;
    case kRecordingId:
      if (e.action != ControlAction::SelectionChanged) return;
      recording_period_ = std::clamp(controls().Selected(kRecordingId) + 1, 1, kRecordingEntries);
      c_.store.Write(catalogue::kDOMrec, recording_period_);
      return;
    case kClearId:
      if (e.action == ControlAction::Click) OnClear();
      return;
    case kHideId:
      if (e.action == ControlAction::Click) OnHide();
      return;
    case kCloseId:
      if (e.action == ControlAction::Click) OnClose();
      return;
    default:
      // The title bar's close box and Esc hide the window, as "Hide" does.
      if (e.action == ControlAction::KeyEscape) OnHide();
      return;
  }
}

void CDoM::OnListEvent(const ControlEvent& e) {
  if (e.action == ControlAction::CellClick && e.row < 0 && e.column >= 0) {
    trading_.OpenExitPriceWindow();
    return;
  }
  if (e.row < 0 || e.row >= kRowCount) return;
  if (e.action == ControlAction::RightClick) {
    OnRightClick(e.row);
  } else if (e.action == ControlAction::CellDoubleClick) {
    if (e.column == kColPrice) {
      OnPriceDoubleClick(e.row);
    } else if (e.column == kColBidOrd || e.column == kColAskOrd) {
      OnOrdDoubleClick(e.row);
    }
  }
}

void CDoM::OnRightClick(int row) {
  stop1_selected_ = false;
  limit_selected_[0] = limit_selected_[1] = limit_selected_[2] = false;
  exit_selected_ = false;
  const double price = rows_[static_cast<std::size_t>(row)].price;
  if (!(price > 0) || row == kRowCurr) return;
  const LadderOrderState s = trading_.OrderState();
  if (s.stopPrice > 0 && SamePrice(price, s.stopPrice)) {
    stop1_selected_ = true;
  } else {
    for (int k = 0; k < 3; ++k) {
      if (s.limitPrice[k] > 0 && SamePrice(price, s.limitPrice[k])) {
        limit_selected_[k] = true;
        break;
      }
    }
  }
  exit_selected_ =
      stop1_selected_ || limit_selected_[0] || limit_selected_[1] || limit_selected_[2];
}

void CDoM::OnOrdDoubleClick(int row) {
  const double price = rows_[static_cast<std::size_t>(row)].price;
  if (exit_selected_ && row != kRowCurr && price > 0) {
    if (stop1_selected_) {
      trading_.RepriceStops(price);
    } else {
      for (int k = 0; k < 3; ++k) {
        if (limit_selected_[k]) trading_.RepriceLimit(k + 1, price);
      }
    }
  }
  stop1_selected_ = false;
  limit_selected_[0] = limit_selected_[1] = limit_selected_[2] = false;
  exit_selected_ = false;
}

void CDoM::OnPriceDoubleClick(int row) {
  if (row == kRowCurr) return;
  const double price = rows_[static_cast<std::size_t>(row)].price;
  if (!(price > 0)) return;
  trading_.ApplyLimitOrderType();
  if (!limit_mode_) return;
  trading_.SetEntryPriceTexts(list_.Text(row, kColPrice), "0");
  if (trading_.TradeAtPrice(price, IsBidRow(row)))
    list_.SetCellColors(row, kColPrice, palette::kWhite, palette::kBlue);
}

void CDoM::OnClear() {
  for (ActivityLevel& level : grid_) {
    level.ticks = ActivityRecord{};
    level.volume = ActivityRecord{};
  }
  FrozenFor frozen(list_);
  for (int row = 0; row < kRowCount; ++row) {
    if (row != kRowCurr) WriteActivityCell(row, nullptr, 0, 1);
  }
}

void CDoM::OnHide() {
  if (on_hide) on_hide();
}

void CDoM::OnClose() {
  c_.timers.Stop(kMarksTimer);
  c_.timers.Stop(kActivityTimer);
  depth_.Cancel();
  trading_.FocusMainWindow();
  if (on_close) on_close();
}

}  // namespace kestrun
