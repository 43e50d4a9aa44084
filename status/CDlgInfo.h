#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "kit/Controls.h"
#include "kit/ReportList.h"
#include "platform/WindowHost.h"
#include "status/StatusReporter.h"

namespace kestrun {

// Where the status window keeps its screen position between openings (the
// session's INFOleft / INFOtop); the main window supplies it over the
// settings store.
class InfoPositionStore {
 public:
  virtual ~InfoPositionStore() = default;
  // The stored position, or nothing when the settings key cannot be opened
  // (then the window stays where the host put it).
  virtual std::optional<std::pair<int, int>> Load() = 0;
  // Nothing happens when the key cannot be opened.
  virtual void Save(int left, int top) = 0;
};

// Geometry of the status window's controls for a given outer size, in pixels
// relative to the window.
struct InfoLayout {
  Rect pinned;  // the alerts not seen yet, above the list; empty without any
  Rect list;
  Rect clear;
  Rect hide;
  Rect close;
  int column_width_px = 0;
  friend bool operator==(const InfoLayout&, const InfoLayout&) = default;
};

// The status window "IB Status / Info": a list of coloured status lines,
// newest on top, each with the time it was posted, and the buttons Clear,
// Hide and Close. Alerts are also pinned above the list until the trader
// has seen them (a click on one), so they do not scroll away. Its
// life cycle (create, show, hide, destroy) belongs to StatusLog; the shell
// calls OnWindowPosChanged whenever the window moves, is resized or restacked.
class CDlgInfo final : public DialogModel {
 public:
  static constexpr int kStatusListId = 1062;
  static constexpr int kPinnedListId = 1063;
  static constexpr int kClearId = 1009;
  static constexpr int kHideId = 1008;
  static constexpr int kCloseId = 1007;
  static constexpr std::string_view kCaption = "IB Status / Info";
  // The window as it first opens, before any layout by the shell.
  static constexpr int kInitialWidth_px = 602;
  static constexpr int kInitialHeight_px = 236;
  static constexpr int kButtonWidth_px = 56;
  static constexpr int kButtonHeight_px = 28;
  // The time column ("%H:%M:%S") beside the text; the text's column is the
  // rest of the width the layout rule gives.
  static constexpr int kTimeColumn = 1;
  static constexpr int kTimeColumnWidth_px = 64;
  // At most this many alerts are pinned (the newest); each is a row this high.
  static constexpr int kMaxPinned = 3;
  static constexpr int kPinnedRowHeight_px = 22;

  CDlgInfo();
  CDlgInfo(const CDlgInfo&) = delete;
  CDlgInfo& operator=(const CDlgInfo&) = delete;

  std::string_view Kind() const override { return "CDlgInfo"; }

  ReportList& list() { return list_; }
  const ReportList& list() const { return list_; }
  // The alerts not seen yet, newest on top ("%H:%M:%S " + text).
  const ReportList& pinned() const { return pinned_; }

  // Dialog initialisation: silver list, the column "Status", one empty row,
  // and the layout for `outer` (the window's rectangle as the host has it).
  void OnInitDialog(const Rect& outer);

  // The layout rule for a window of outer size W x H, with `pinned_rows`
  // alerts pinned above the list.
  static InfoLayout ComputeLayout(int outer_width_px, int outer_height_px, int pinned_rows = 0);
  // Lays the controls out again and remembers the window rectangle.
  void OnWindowPosChanged(const Rect& outer);
  const InfoLayout& layout() const { return layout_; }
  const Rect& remembered_rect() const { return rect_; }
  void RememberRect(const Rect& outer) { rect_ = outer; }

  // A new top row in the colours of its kind, posted at `time_text`, then
  // the column width rule.
  void InsertStatusRow(std::string_view text, StatusKind kind, std::string_view time_text = {});
  // An alert pinned above the list until seen.
  void PinAlert(std::string_view text, std::string_view time_text);
  // The trader has seen pinned alert `row` (a click on it).
  void OnPinnedSeen(int row);
  // Column width from the list's client width: -3 up to 13 rows, -6 beyond.
  static int ColumnWidthFor(int list_client_width_px, int row_count);

  // Handlers (also reachable through controls().Act).
  void OnClear();  // also a double click anywhere in the list
  void OnHide();   // also Enter and Esc
  void OnClose();

  // Wired by the owner: what Hide and Close do to the window's life cycle.
  std::function<void()> on_hide;
  std::function<void()> on_close;
  // Told after Clear.
  std::function<void()> on_clear;

 private:
  void OnControlEvent(const ControlEvent& event);

  void Relayout();

  ReportList list_;
  ReportList pinned_;
  InfoLayout layout_;
  Rect rect_;
};

}  // namespace kestrun
