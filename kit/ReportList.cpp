/*
 * Holds a table of styled cells and reports what changes in it. A cell setter finds its cell
 * through MutableCell, does nothing when there is none or the value is already there, and
 * otherwise ends in RowsChanged; adding or removing rows or columns ends in StructureChanged. Both
 * tell the edit listeners first and then send the plain notification. Dump prints colours through
 * TextColorAt and BackgroundAt, so it shows the resolved colours, not the stored ones.
 */
#include "kit/ReportList.h"

#include <algorithm>
#include <utility>

namespace kestrun {

void ReportList::AddColumn(std::string header, int width_px, Align align) {
  columns_.push_back(ReportColumn{std::move(header), width_px, align, {}});
  // Rows already present get an empty cell for the new column; without it MutableCell would ignore
  // writes there.
  for (auto& r : rows_) r.cells.resize(columns_.size());
  StructureChanged({ReportEdit::Kind::Reshaped, 0, 0});
}

void ReportList::SetColumnWidth(int column, int width_px) {
  if (column < 0 || column >= ColumnCount()) return;
  auto& c = columns_[static_cast<std::size_t>(column)];
  if (c.width_px == width_px) return;
  c.width_px = width_px;
  // Widths and fit texts send the plain notification only: no edit reaches the listeners and the
  // structure revision stays.
  NotifyChanged();
}

void ReportList::SetColumnFitText(int column, std::string text) {
  if (column < 0 || column >= ColumnCount()) return;
  auto& c = columns_[static_cast<std::size_t>(column)];
  if (c.fit_text == text) return;
  c.fit_text = std::move(text);
  NotifyChanged();
}

// The rows go with the columns, and the single Reshaped edit stands for both; no RowsRemoved is
// sent.
void ReportList::ClearColumns() {
  columns_.clear();
  rows_.clear();
  StructureChanged({ReportEdit::Kind::Reshaped, 0, 0});
}

// An index outside the list is moved to the nearest end: with 3 rows, -5 inserts at 0 and 99 at 3.
// Callers should go on with the returned index, not the one they passed.
int ReportList::InsertRow(int index, std::string_view first_cell_text) {
  index = std::clamp(index, 0, RowCount());
  ReportRow row;
  // At least one cell even before any column exists, so that cells[0] on the next line is there.
  row.cells.resize(std::max<std::size_t>(columns_.size(), 1));
  row.cells[0].text = std::string(first_cell_text);
  rows_.insert(rows_.begin() + index, std::move(row));
  StructureChanged({ReportEdit::Kind::RowsInserted, index, 1});
  return index;
}

int ReportList::AppendRow(std::string_view first_cell_text) {
  return InsertRow(RowCount(), first_cell_text);
}

void ReportList::DeleteRow(int row) {
  if (row < 0 || row >= RowCount()) return;
  rows_.erase(rows_.begin() + row);
  StructureChanged({ReportEdit::Kind::RowsRemoved, row, 1});
}

void ReportList::DeleteAllRows() {
  if (rows_.empty()) return;
  // Counted before the clear, since the edit must say how many rows went.
  const int count = RowCount();
  rows_.clear();
  StructureChanged({ReportEdit::Kind::RowsRemoved, 0, count});
}

void ReportList::SetRowColors(int row, std::optional<Color> text, std::optional<Color> background) {
  if (row < 0 || row >= RowCount()) return;
  auto& r = rows_[static_cast<std::size_t>(row)];
  if (r.text_color == text && r.background == background) return;
  r.text_color = text;
  r.background = background;
  RowsChanged(row, 1);
}

// The bounds check behind the cell setters and readers. The pointer goes into the row's own
// storage, so use it at once: adding a column or a row may move the cells.
ReportCell* ReportList::MutableCell(int row, int column) {
  if (row < 0 || row >= RowCount() || column < 0) return nullptr;
  auto& cells = rows_[static_cast<std::size_t>(row)].cells;
  if (static_cast<std::size_t>(column) >= cells.size()) return nullptr;
  return &cells[static_cast<std::size_t>(column)];
}

void ReportList::SetText(int row, int column, std::string_view text) {
  ReportCell* c = MutableCell(row, column);
  if (c == nullptr || c->text == text) return;
  c->text.assign(text.data(), text.size());
  RowsChanged(row, 1);
}

void ReportList::SetCellColors(int row, int column, std::optional<Color> text,
                               std::optional<Color> background) {
  ReportCell* c = MutableCell(row, column);
  if (c == nullptr || (c->text_color == text && c->background == background)) return;
  c->text_color = text;
  c->background = background;
  RowsChanged(row, 1);
}

void ReportList::SetProgress(int row, int column, std::optional<int> percent) {
  ReportCell* c = MutableCell(row, column);
  if (c == nullptr) return;
  // Clamped before the comparison, so 130 written over a stored 100 counts as no change.
  if (percent) percent = std::clamp(*percent, 0, 100);
  if (c->progress == percent) return;
  c->progress = percent;
  RowsChanged(row, 1);
}

void ReportList::SetCheck(int row, int column, std::optional<bool> checked) {
  ReportCell* c = MutableCell(row, column);
  if (c == nullptr || c->check == checked) return;
  c->check = checked;
  RowsChanged(row, 1);
}

void ReportList::ToggleCheck(int row, int column) {
  ReportCell* c = MutableCell(row, column);
  // A cell without a check box does not gain one by a click.
  if (c == nullptr || !c->check) return;
  c->check = !*c->check;
  RowsChanged(row, 1);
}

// The view points into the cell and holds only until its text changes or the row goes. A missing
// cell reads the same as an empty one.
std::string_view ReportList::Text(int row, int column) const {
  const ReportCell* c = Cell(row, column);
  return c == nullptr ? std::string_view{} : std::string_view{c->text};
}

const ReportCell* ReportList::Cell(int row, int column) const {
  return const_cast<ReportList*>(this)->MutableCell(row, column);
}

const ReportRow* ReportList::Row(int row) const {
  if (row < 0 || row >= RowCount()) return nullptr;
  return &rows_[static_cast<std::size_t>(row)];
}

bool ReportList::Checked(int row, int column) const {
  const ReportCell* c = Cell(row, column);
  return c != nullptr && c->check.value_or(false);
}

// Text and background fall back separately: a cell with only its background set still takes its
// text colour from the row.
Color ReportList::TextColorAt(int row, int column) const {
  const ReportCell* c = Cell(row, column);
  if (c != nullptr && c->text_color) return *c->text_color;
  const ReportRow* r = Row(row);
  if (r != nullptr && r->text_color) return *r->text_color;
  return default_text_;
}

Color ReportList::BackgroundAt(int row, int column) const {
  const ReportCell* c = Cell(row, column);
  if (c != nullptr && c->background) return *c->background;
  const ReportRow* r = Row(row);
  if (r != nullptr && r->background) return *r->background;
  return default_background_;
}

void ReportList::SetDefaultColors(Color text, Color background) {
  default_text_ = text;
  default_background_ = background;
  // Reports all rows, as a cell with no colour set on itself or its row falls back to these. An
  // empty list gives no edit, only the notification.
  RowsChanged(0, RowCount());
}

void ReportList::SetListBackground(Color c) {
  if (list_background_ == c) return;
  list_background_ = c;
  NotifyChanged();
}

void ReportList::StructureChanged(ReportEdit edit) {
  // Raised before anyone is told, so a listener that reads the revision already sees the new one.
  ++structure_revision_;
  Tell(edit);
  NotifyChanged();
}

void ReportList::RowsChanged(int first, int count) {
  if (count > 0) Tell({ReportEdit::Kind::RowsChanged, first, count});
  NotifyChanged();
}

void ReportList::Tell(const ReportEdit& edit) {
  // Walks the live vector, so a listener must not add or remove listeners during its call.
  for (const auto& [token, listener] : edit_listeners_) listener(edit);
}

ReportList::Token ReportList::AddEditListener(EditListener listener) {
  // Tokens count up from 1 and are not handed out again after a removal, so an old token cannot
  // remove a later listener.
  edit_listeners_.emplace_back(++last_edit_token_, std::move(listener));
  return last_edit_token_;
}

void ReportList::RemoveEditListener(Token token) {
  std::erase_if(edit_listeners_, [token](const auto& entry) { return entry.first == token; });
}

std::string ReportList::Dump() const {
  std::string out;
  out += "|";
  for (const auto& c : columns_) {
    out += " ";
    out += c.header;
    out += " |";
  }
  out += "\n";
  for (int r = 0; r < RowCount(); ++r) {
    out += "|";
    const int n = static_cast<int>(rows_[static_cast<std::size_t>(r)].cells.size());
    for (int c = 0; c < n; ++c) {
      const ReportCell& cell =
          rows_[static_cast<std::size_t>(r)].cells[static_cast<std::size_t>(c)];
      out += " ";
      out += cell.text;
      const Color fg = TextColorAt(r, c);
      const Color bg = BackgroundAt(r, c);
      // One differing colour prints both: red text on the default white gives "{red/white}". A
      // cell coloured explicitly with the defaults gets no mark.
      if (!(fg == default_text_ && bg == default_background_)) {
        out += " {";
        out += ColorName(fg);
        out += "/";
        out += ColorName(bg);
        out += "}";
      }
      if (cell.progress) out += " [" + std::to_string(*cell.progress) + "%]";
      if (cell.check) out += *cell.check ? " [x]" : " [ ]";
      out += " |";
    }
    out += "\n";
  }
  return out;
}

}  // namespace kestrun
