#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/Observable.h"
#include "kit/Palette.h"

namespace kestrun {

enum class Align { Left, Center, Right };

struct ReportColumn {
  std::string header;
  int width_px = 80;
  Align align = Align::Left;
  // A text the column must show whole at whatever font the trader uses; the
  // view widens the column beyond width_px when it needs to.
  std::string fit_text;
};

struct ReportCell {
  std::string text;
  std::optional<Color> text_color;  // unset: the row's colour
  std::optional<Color> background;  // unset: the row's colour
  std::optional<int> progress;      // 0..100: drawn as a progress bar
  std::optional<bool> check;        // drawn as a check box
};

struct ReportRow {
  std::vector<ReportCell> cells;
  std::optional<Color> text_color;  // unset: the list's default
  std::optional<Color> background;  // unset: the list's default
};

// One change of a list, as a view needs it to update only what changed.
// Rows are numbered as they are right after the change.
struct ReportEdit {
  enum class Kind {
    RowsInserted,  // rows [first, first + count) are new
    RowsRemoved,   // the rows that stood at [first, first + count) are gone
    RowsChanged,   // cells or colours of rows [first, first + count) changed
    Reshaped,      // the columns changed: everything may differ
  };
  Kind kind = Kind::RowsChanged;
  int first = 0;
  int count = 0;
};

// The extended list control: rows and columns of cells with per-row and
// per-cell colours, progress bars and check boxes. A Qt view draws it; tests
// read it or compare its Dump() with a golden text.
class ReportList : public Observable {
 public:
  ReportList() = default;
  ReportList(const ReportList&) = delete;
  ReportList& operator=(const ReportList&) = delete;

  // Columns.
  void AddColumn(std::string header, int width_px, Align align = Align::Left);
  void SetColumnWidth(int column, int width_px);
  void SetColumnFitText(int column, std::string text);
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  const ReportColumn& Column(int column) const {
    return columns_.at(static_cast<std::size_t>(column));
  }
  void ClearColumns();

  // Rows. Row indexes count from 0 at the top.
  int RowCount() const { return static_cast<int>(rows_.size()); }
  int InsertRow(int index, std::string_view first_cell_text = {});  // returns the index used
  int AppendRow(std::string_view first_cell_text = {});
  void DeleteRow(int row);
  void DeleteAllRows();
  void SetRowColors(int row, std::optional<Color> text, std::optional<Color> background);

  // Cells. Writing a cell outside the rows is ignored; a column past the
  // last one is ignored too, so a caller never grows the list by accident.
  void SetText(int row, int column, std::string_view text);
  void SetCellColors(int row, int column, std::optional<Color> text,
                     std::optional<Color> background);
  void SetProgress(int row, int column, std::optional<int> percent);
  void SetCheck(int row, int column, std::optional<bool> checked);
  // Written by the view when the trader clicks a check box.
  void ToggleCheck(int row, int column);

  std::string_view Text(int row, int column) const;
  const ReportCell* Cell(int row, int column) const;
  const ReportRow* Row(int row) const;
  bool Checked(int row, int column) const;
  // Colours as drawn: cell colour, else row colour, else the list default.
  Color TextColorAt(int row, int column) const;
  Color BackgroundAt(int row, int column) const;

  // The list's own look.
  void SetDefaultColors(Color text, Color background);
  void SetListBackground(Color c);  // what shows below the last row
  Color ListBackground() const { return list_background_; }
  void SetEmptyText(std::string text) { empty_text_ = std::move(text); }
  const std::string& EmptyText() const { return empty_text_; }

  // Increases whenever rows or columns are added or removed, so a view knows
  // when a cell update is not enough.
  std::uint64_t StructureRevision() const { return structure_revision_; }

  // Told every change as it happens (Freeze holds back the plain change
  // notification only), so a view can gather what to redraw without
  // comparing rows. Listeners must not change the list.
  using EditListener = std::function<void(const ReportEdit&)>;
  Token AddEditListener(EditListener listener);
  void RemoveEditListener(Token token);

  // "| a | b |" rows with "{text/background}" colour marks where they differ
  // from the defaults; headers first.
  std::string Dump() const;

 private:
  ReportCell* MutableCell(int row, int column);
  void StructureChanged(ReportEdit edit);
  void RowsChanged(int first, int count);
  void Tell(const ReportEdit& edit);

  std::vector<ReportColumn> columns_;
  // New rows come on top of long lists (the status list): a deque takes
  // them there without moving the others.
  std::deque<ReportRow> rows_;
  std::vector<std::pair<Token, EditListener>> edit_listeners_;
  Token last_edit_token_ = 0;
  Color default_text_ = palette::kBlack;
  Color default_background_ = palette::kWhite;
  Color list_background_ = palette::kWhite;
  std::string empty_text_;
  std::uint64_t structure_revision_ = 0;
};

}  // namespace kestrun
