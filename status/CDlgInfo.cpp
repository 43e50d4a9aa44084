#include "status/CDlgInfo.h"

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

CDlgInfo::CDlgInfo() {
  SetCaption(std::string(kCaption));
  Control list;
  list.id = kStatusListId;
  list.kind = ControlKind::List;
  list.list = &list_;
  controls().Add(std::move(list));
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
  list_.AddColumn("Status", first.list.width - 1, Align::Left);
  list_.DeleteAllRows();
  list_.AppendRow();
  rect_ = outer;
  OnWindowPosChanged(outer);
}

InfoLayout CDlgInfo::ComputeLayout(int outer_width_px, int outer_height_px) {
  InfoLayout l;
  l.list = Rect{0, 0, outer_width_px - 60, outer_height_px - 20};
  l.column_width_px = outer_width_px - 63;
  const int x = outer_width_px - 58;
  l.clear = Rect{x, 0, kButtonWidth_px, kButtonHeight_px};
  l.hide = Rect{x, 35, kButtonWidth_px, kButtonHeight_px};
  l.close = Rect{x, 70, kButtonWidth_px, kButtonHeight_px};
  return l;
}

void CDlgInfo::OnWindowPosChanged(const Rect& outer) {
  layout_ = ComputeLayout(outer.width, outer.height);
  if (list_.ColumnCount() > 0) list_.SetColumnWidth(0, layout_.column_width_px);
  rect_ = outer;
  NotifyChanged();
}

int CDlgInfo::ColumnWidthFor(int list_client_width_px, int row_count) {
  // Past 13 rows the vertical scroll bar takes its room.
  return list_client_width_px - (row_count > 13 ? 6 : 3);
}

void CDlgInfo::InsertStatusRow(std::string_view text, StatusKind kind) {
  list_.Freeze();
  const int row = list_.InsertRow(0, text);
  list_.SetRowColors(row, palette::kWhite, BackgroundOf(kind));
  if (list_.ColumnCount() > 0) {
    list_.SetColumnWidth(0, ColumnWidthFor(layout_.list.width, list_.RowCount()));
  }
  list_.Thaw();
}

void CDlgInfo::OnClear() {
  list_.DeleteAllRows();
  // A rose background tells a cleared list from a freshly opened one.
  list_.SetListBackground(palette::kRose);
}

void CDlgInfo::OnHide() {
  if (on_hide) on_hide();
}

void CDlgInfo::OnClose() {
  if (on_close) on_close();
}

void CDlgInfo::OnControlEvent(const ControlEvent& event) {
  switch (event.action) {
    case ControlAction::KeyEnter:
    case ControlAction::KeyEscape:
      OnHide();
      return;
    case ControlAction::DoubleClick:
    case ControlAction::CellDoubleClick:
      if (event.id == kStatusListId) OnClear();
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
