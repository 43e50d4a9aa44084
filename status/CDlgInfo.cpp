/*
 * Models a status window with two lists: a log with the newest line on top and a short strip of
 * pinned alerts above it. The constructor registers the controls and routes their events to the
 * handlers; OnInitDialog gives the lists their columns and must run before alerts can be pinned.
 * Each change to the pinned rows ends in Relayout, which fits the list into the remembered
 * rectangle below them. Hiding and closing are left to the owner's callbacks.
 */
#include "status/CDlgInfo.h"

#include <algorithm>
#include <string>

#include "kit/Palette.h"

namespace kestrun {
namespace {

Color BackgroundOf(StatusKind kind) {
  switch (kind) {
    case StatusKind::Alert:
      return palette::kDarkRed;
    case StatusKind::Notice:
      return palette::kGreen;
    default:
      return palette::kNavy;
  }
}

Control Button(int id, std::string caption) {
  Control c;
  c.id = id;
  c.kind = ControlKind::Button;
  c.caption = std::move(caption);
  return c;
}

}  // namespace

// The controls get plain pointers to the two member lists and a callback holding this, which ties
// them to this object's address.
CDlgInfo::CDlgInfo() {
  SetCaption(std::string(kCaption));
  Control list;
  list.id = kStatusListId;
  list.kind = ControlKind::List;
  list.list = &list_;
  controls().Add(std::move(list));
  Control pinned;
  pinned.id = kPinnedListId;
  pinned.kind = ControlKind::List;
  pinned.list = &pinned_;
  pinned.tooltip = "Alerts not seen yet: click one once you have read it";
  controls().Add(std::move(pinned));
  controls().Add(Button(kClearId, "Clear"));
  controls().Add(Button(kHideId, "Hide"));
  controls().Add(Button(kCloseId, "Close"));
  controls().on_event = [this](const ControlEvent& e) { OnControlEvent(e); };
  rect_ = Rect{0, 0, kInitialWidth_px, kInitialHeight_px};
  layout_ = ComputeLayout(kInitialWidth_px, kInitialHeight_px);
}

void CDlgInfo::OnInitDialog(const Rect& outer) {
  list_.SetListBackground(palette::kSilver);
  list_.SetDefaultColors(palette::kBlack, palette::kSilver);
  list_.ClearColumns();
  const InfoLayout first = ComputeLayout(outer.width, outer.height);
  // Only a first width: at 602 px outer width it is 542 - 1 - 64 = 477, and the layout call at the
  // end of this method makes it 475.
  list_.AddColumn("Status", first.list.width - 1 - kTimeColumnWidth_px, Align::Left);
  list_.AddColumn("Time", kTimeColumnWidth_px, Align::Left);
  list_.DeleteAllRows();
  list_.AppendRow();
  pinned_.SetListBackground(palette::kDarkRed);
  pinned_.SetDefaultColors(palette::kWhite, palette::kDarkRed);
  pinned_.ClearColumns();
  pinned_.AddColumn("Alerts", first.list.width - 1, Align::Left);
  pinned_.DeleteAllRows();
  rect_ = outer;
  OnWindowPosChanged(outer);
}

// Pinned rows take their height and a 2 px gap from the list: at 602 x 236 the list is 542 x 216,
// and with two alerts it starts at 46 and is 170 high. Counts outside 0 to kMaxPinned are clamped.
// The buttons keep their place whatever is pinned.
InfoLayout CDlgInfo::ComputeLayout(int outer_width_px, int outer_height_px, int pinned_rows) {
  InfoLayout l;
  const int pinned_px = std::clamp(pinned_rows, 0, kMaxPinned) * kPinnedRowHeight_px;
  const int gap_px = pinned_px > 0 ? 2 : 0;
  l.pinned = Rect{0, 0, outer_width_px - 60, pinned_px};
  l.list =
      Rect{0, pinned_px + gap_px, outer_width_px - 60, outer_height_px - 20 - pinned_px - gap_px};
  l.column_width_px = outer_width_px - 63;
  const int x = outer_width_px - 58;
  l.clear = Rect{x, 0, kButtonWidth_px, kButtonHeight_px};
  l.hide = Rect{x, 35, kButtonWidth_px, kButtonHeight_px};
  l.close = Rect{x, 70, kButtonWidth_px, kButtonHeight_px};
  return l;
}

void CDlgInfo::OnWindowPosChanged(const Rect& outer) {
  rect_ = outer;
  Relayout();
}

void CDlgInfo::Relayout() {
  layout_ = ComputeLayout(rect_.width, rect_.height, pinned_.RowCount());
  // Before OnInitDialog the lists have no columns, so there is no width to set.
  if (list_.ColumnCount() > 0) {
    list_.SetColumnWidth(0, layout_.column_width_px - kTimeColumnWidth_px);
  }
  if (pinned_.ColumnCount() > 0) pinned_.SetColumnWidth(0, layout_.column_width_px);
  NotifyChanged();
}

int CDlgInfo::ColumnWidthFor(int list_client_width_px, int row_count) {
  // Past 13 rows the vertical scroll bar takes its room.
  return list_client_width_px - (row_count > 13 ? 6 : 3);
}

void CDlgInfo::InsertStatusRow(std::string_view text, StatusKind kind, std::string_view time_text) {
  list_.Freeze();
  const int row = list_.InsertRow(0, text);
  if (list_.ColumnCount() > kTimeColumn) list_.SetText(row, kTimeColumn, time_text);
  list_.SetRowColors(row, palette::kWhite, BackgroundOf(kind));
  if (list_.ColumnCount() > 0) {
    // Measured after the insert so that the new row counts: in a 542 px list the 13th row leaves
    // 542 - 3 - 64 = 475 for the text, the 14th 472.
    list_.SetColumnWidth(0, ColumnWidthFor(layout_.list.width, list_.RowCount()) -
                                (list_.ColumnCount() > kTimeColumn ? kTimeColumnWidth_px : 0));
  }
  list_.Thaw();
}

void CDlgInfo::PinAlert(std::string_view text, std::string_view time_text) {
  // Before OnInitDialog there is no column to hold the text, so the alert is dropped.
  if (pinned_.ColumnCount() == 0) return;
  std::string line(time_text);
  if (!line.empty()) line += ' ';
  line += text;
  pinned_.Freeze();
  const int row = pinned_.InsertRow(0, line);
  pinned_.SetRowColors(row, palette::kWhite, palette::kDarkRed);
  while (pinned_.RowCount() > kMaxPinned) pinned_.DeleteRow(pinned_.RowCount() - 1);
  pinned_.Thaw();
  // The strip may have grown by a row, which pushes the list down.
  Relayout();
}

void CDlgInfo::OnPinnedSeen(int row) {
  if (row < 0 || row >= pinned_.RowCount()) return;
  pinned_.DeleteRow(row);
  Relayout();
}

void CDlgInfo::OnClear() {
  list_.DeleteAllRows();
  // Cleared, the alerts have been seen too.
  pinned_.DeleteAllRows();
  Relayout();
  // A rose background tells a cleared list from a freshly opened one.
  list_.SetListBackground(palette::kRose);
  // Called last, so the owner finds both lists already emptied.
  if (on_clear) on_clear();
}

void CDlgInfo::OnHide() {
  if (on_hide) on_hide();
}

void CDlgInfo::OnClose() {
  if (on_close) on_close();
}

// Enter and Escape hide the window whichever control the event names; the other actions handled
// here depend on the id.
void CDlgInfo::OnControlEvent(const ControlEvent& event) {
  switch (event.action) {
    case ControlAction::KeyEnter:
    case ControlAction::KeyEscape:
      OnHide();
      return;
    case ControlAction::DoubleClick:
    case ControlAction::CellDoubleClick:
      if (event.id == kStatusListId) OnClear();
      if (event.id == kPinnedListId) OnPinnedSeen(event.row);
      return;
    case ControlAction::CellClick:
      if (event.id == kPinnedListId) OnPinnedSeen(event.row);
      return;
    case ControlAction::Click:
      if (event.id == kClearId)
        OnClear();
      else if (event.id == kHideId)
        OnHide();
      else if (event.id == kCloseId)
        OnClose();
      return;
    default:
      return;
  }
}

}  // namespace kestrun
