/*
 * Shows a core report list as a Qt table and turns mouse input into list events for the window's
 * controls. Each catch-up of the model ends in ApplyLook, which takes a fingerprint of what
 * decides the layout and sets colours, column widths and fitted sizes again only when it differs.
 * Painting, hit testing, width fitting and the cut-off test all take their cell geometry from the
 * delegate's two rectangle helpers, so they agree on where box and text lie. The selected row is
 * set from outside and put back at each catch-up. The view can outlast its list: once the model is
 * detached the list pointer is null, and the entry points test for that.
 */
#include "qt/ReportListView.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionProgressBar>
#include <QToolTip>

namespace kestrun::qt {

namespace {

constexpr int kTextPaddingPx = 3;

// The length is passed along because a string_view need not end in a zero byte.
QString ToQString(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A tooltip that shows its text as it is: a cell may hold a console's text,
// which must never be taken for markup.
QString PlainToolTip(const QString& text) {
  // The paragraph tag makes Qt treat the tip as rich text, so the escaped characters are turned
  // back into what the cell holds; the pre style keeps line breaks and runs of spaces.
  return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
         QStringLiteral("</p>");
}

}  // namespace

// The style decides the indicator's size, and the box is centred vertically: a 13 px box in a 21
// px cell starts (21 - 13) / 2 = 4 px down.
QRect ReportCellDelegate::CheckBoxRect(const QRect& cell, const QWidget* widget) {
  QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, widget);
  const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, widget);
  return QRect(cell.left() + kTextPaddingPx, cell.top() + (cell.height() - h) / 2, w, h);
}

// QRect::right() is the last pixel inside, hence the + 1. In a cell 100 px wide at x = 0 with a 13
// px box, the box covers 3 to 15 and the text 19 to 96, 78 px; without a box the text gets 94 px.
QRect ReportCellDelegate::TextRect(const QRect& cell, bool has_check, const QWidget* widget) {
  QRect r = cell.adjusted(kTextPaddingPx, 0, -kTextPaddingPx, 0);
  if (has_check) r.setLeft(CheckBoxRect(cell, widget).right() + 1 + kTextPaddingPx);
  return r;
}

// Paints the whole cell without the base class, back to front: background, bar, check box, text. A
// cell may have several of these, and the text then lies over the bar.
void ReportCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
  const QWidget* widget = option.widget;
  QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  painter->save();
  const QRect cell = option.rect;
  const bool selected = (option.state & QStyle::State_Selected) != 0;
  const QPalette& colours = widget != nullptr ? widget->palette() : option.palette;
  // The Active colour group is named outright so that a marked row looks the same when the window
  // is inactive; this view never takes the focus itself.
  painter->fillRect(cell, selected ? colours.brush(QPalette::Active, QPalette::Highlight)
                                   : index.data(Qt::BackgroundRole).value<QBrush>());

  const QVariant progress = index.data(ReportTableModel::ProgressRole);
  // Validity, not the value, decides: a progress of 0 still draws an empty bar, and a cell without
  // progress draws none.
  if (progress.isValid()) {
    QStyleOptionProgressBar bar;
    bar.rect = cell.adjusted(1, 1, -1, -1);
    bar.minimum = 0;
    bar.maximum = 100;
    bar.progress = progress.toInt();
    bar.state = QStyle::State_Enabled | QStyle::State_Horizontal;
    bar.textVisible = false;
    style->drawControl(QStyle::CE_ProgressBar, &bar, painter, widget);
  }

  const QVariant check = index.data(ReportTableModel::CheckRole);
  // Likewise a false check draws an empty box, while an invalid one means the cell has no box and
  // its text starts further left.
  if (check.isValid()) {
    QStyleOptionButton box;
    box.rect = CheckBoxRect(cell, widget);
    box.state = QStyle::State_Enabled | (check.toBool() ? QStyle::State_On : QStyle::State_Off);
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
  }

  const QString text = index.data(Qt::DisplayRole).toString();
  if (!text.isEmpty()) {
    const QRect text_rect = TextRect(cell, check.isValid(), widget);
    const auto align = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
    painter->setPen(selected ? colours.color(QPalette::Active, QPalette::HighlightedText)
                             : index.data(Qt::ForegroundRole).value<QBrush>().color());
    painter->setFont(option.font);
    const QString shown = option.fontMetrics.elidedText(text, Qt::ElideRight, text_rect.width());
    painter->drawText(text_rect, static_cast<int>(align), shown);
  }
  painter->restore();
}

QSize ReportCellDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  QSize s = QStyledItemDelegate::sizeHint(option, index);
  s.setHeight(std::max(s.height(), option.fontMetrics.height() + 4));
  return s;
}

// The signals are connected before the first ApplyLook, which is called by hand because the model
// took its rows and columns in its own constructor, before anyone could hear of it.
ReportListView::ReportListView(ReportList& list, QWidget* parent) : QTableView(parent) {
  model_ = new ReportTableModel(list, this);
  setModel(model_);
  setItemDelegate(new ReportCellDelegate(this));
  setShowGrid(true);
  setGridStyle(Qt::SolidLine);
  // This stops only selection by the user; SetSelectedRow still selects through the selection
  // model.
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setFocusPolicy(Qt::NoFocus);
  setWordWrap(false);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  verticalHeader()->hide();
  // Every row keeps the default height, which lets ApplyFit and sizeHint multiply it by a row
  // count instead of measuring rows.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setHighlightSections(false);
  // Without this the style's minimum could keep a narrow column wider than the list asks.
  horizontalHeader()->setMinimumSectionSize(0);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  connect(model_, &ReportTableModel::listLookChanged, this, &ReportListView::ApplyLook);
  // A reset can replace the columns, so the look is applied in full whatever the fingerprint says.
  // Detaching the model also resets it; ApplyLook then finds no list and returns.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] {
    look_applied_ = false;
    ApplyLook();
  });
  // A click on a header goes out as a cell click with row -1.
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int column) { Send(ControlAction::CellClick, -1, column); });
  ApplyLook();
}

// The pointer is kept, not owned, so the control set must stay alive for as long as it is set
// here. Null stops the events.
void ReportListView::SetEventTarget(ControlSet* controls, int control_id) {
  controls_ = controls;
  control_id_ = control_id;
}

// What the look is made of: the background, the rows (a view that fits its
// rows), and each column's width, fitted text, header and check box. At a
// catch-up that changed only cells none of it moves, and measuring the
// texts again (the fitted widths, the header's height) was most of an idle
// window's time.
std::uint64_t ReportListView::LookFingerprint() const {
  // The list is used unchecked; ApplyLook tests for null before it calls this.
  const ReportList& list = *model_->list();
  std::uint64_t h = 1469598103934665603ull;
  // Multiplying after each xor makes the order count, so two columns that swap their widths give a
  // different result.
  const auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  const std::hash<std::string> hash;
  const Color background = list.ListBackground();
  mix((std::uint64_t{background.r} << 16) | (std::uint64_t{background.g} << 8) | background.b);
  mix(static_cast<std::uint64_t>(model_->rowCount()));
  mix(static_cast<std::uint64_t>(model_->columnCount()));
  mix(horizontalHeader()->isHidden() ? 1 : 0);
  // What the view holds now, so that a width dragged or a size changed from
  // outside is set back as before.
  mix(static_cast<std::uint64_t>(width()) << 32 | static_cast<std::uint32_t>(height()));
  for (int c = 0; c < list.ColumnCount(); ++c) {
    const ReportColumn& col = list.Column(c);
    // Between catch-ups the list may already have more columns than the model, and the header has
    // no sections for those yet.
    if (c < model_->columnCount()) {
      mix(static_cast<std::uint64_t>(horizontalHeader()->sectionSize(c)));
      mix(isColumnHidden(c) ? 1 : 0);
    }
    mix(static_cast<std::uint64_t>(static_cast<std::int64_t>(col.width_px)));
    mix(hash(col.fit_text));
    mix(hash(col.header));
    bool has_check = false;
    // Same condition as in ShownWidth: there a box in any row widens a fitted column, so all rows
    // are searched until one is found. For other columns the first row is enough.
    if (col.width_px > 0 && !col.fit_text.empty()) {
      for (int r = 0; r < list.RowCount() && !has_check; ++r) {
        const ReportCell* cell = list.Cell(r, c);
        has_check = cell != nullptr && cell->check.has_value();
      }
    } else if (list.RowCount() > 0) {
      const ReportCell* first = list.Cell(0, c);
      has_check = first != nullptr && first->check.has_value();
    }
    mix(has_check ? 2 : 1);
  }
  return h;
}

void ReportListView::ApplyLook() {
  if (model_->list() == nullptr) return;
  const ReportList& list = *model_->list();
  const std::uint64_t look = LookFingerprint();
  if (look_applied_ && look == applied_look_) {
    // Even with nothing to lay out, the selection is put back and the cells are repainted.
    SetSelectedRow(selected_row_);
    viewport()->update();
    return;
  }
  const QColor base = ToQColor(list.ListBackground());
  if (palette().color(QPalette::Base) != base) {
    QPalette p = palette();
    p.setColor(QPalette::Base, base);
    setPalette(p);
  }
  // The smaller count keeps the loop to columns that both the list and the header have.
  const int n = std::min(list.ColumnCount(), model_->columnCount());
  for (int c = 0; c < n; ++c) {
    const int width_px = ShownWidth(c);
    if (width_px <= 0) {
      setColumnHidden(c, true);
    } else {
      setColumnHidden(c, false);
      if (horizontalHeader()->sectionSize(c) != width_px) setColumnWidth(c, width_px);
    }
  }
  ApplyFit();
  SetSelectedRow(selected_row_);
  viewport()->update();
  // Taken again because the fingerprint includes the view's own sizes. If a column went from 80 to
  // 120 px, the earlier value still holds 80, and the next catch-up would needlessly do all of
  // this again.
  applied_look_ = LookFingerprint();  // the sizes just set included
  look_applied_ = true;
}

int ReportListView::ShownWidth(int column) const {
  const ReportColumn& c = model_->list()->Column(column);
  // A width of zero or less is returned as it is, so a fit text cannot bring back a hidden column.
  if (c.width_px <= 0 || c.fit_text.empty()) return c.width_px;
  const ReportList& list = *model_->list();
  bool has_check = false;
  for (int r = 0; r < list.RowCount() && !has_check; ++r) {
    const ReportCell* cell = list.Cell(r, column);
    has_check = cell != nullptr && cell->check.has_value();
  }
  // The text's room in a cell that wide, plus the grid line.
  const int text_px = fontMetrics().horizontalAdvance(ToQString(c.fit_text)) + 1;
  // The padding is measured on a wide dummy cell rather than repeated here. Without a box TextRect
  // leaves 994 of 1000 px, so the overhead is 6 + 1 = 7; a 50 px fit text then needs 51 + 7 = 58
  // px, which widens a 40 px column but leaves an 80 px one alone.
  const QRect probe(0, 0, 1000, 20);
  const int overhead_px =
      probe.width() - ReportCellDelegate::TextRect(probe, has_check, this).width() + 1;
  return std::max(c.width_px, text_px + overhead_px);
}

QSize ReportListView::sizeHint() const {
  const ReportList* list = model_->list();
  int width_px = 2 * frameWidth();
  const int columns = list != nullptr ? list->ColumnCount() : 0;
  for (int c = 0; c < columns; ++c) width_px += std::max(0, ShownWidth(c));
  // The hint asks for 2 to 8 rows: an empty or detached list gets 2, a list of 20 gets 8.
  const int rows = std::max(2, std::min(list != nullptr ? list->RowCount() : 0, 8));
  const int height_px = horizontalHeader()->sizeHint().height() +
                        rows * verticalHeader()->defaultSectionSize() + 2 * frameWidth() + 2;
  return QSize(std::max(width_px, 60), height_px);
}

void ReportListView::SetSelectedRow(int row) {
  // Kept even when out of range: row 5 set while there are 3 rows selects nothing now, but is
  // marked at the catch-up that brings the sixth row.
  selected_row_ = row;
  if (selectionModel() == nullptr) return;
  if (row < 0 || row >= model_->rowCount()) {
    selectionModel()->clearSelection();
  } else {
    // One index in column 0 is enough, as the Rows flag extends it across the row; ClearAndSelect
    // drops the row marked before.
    selectionModel()->select(model_->index(row, 0),
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
}

void ReportListView::FitRows(int rows) {
  fit_rows_ = rows;
  // With all rows in view there is nothing to scroll; a fixed number of rows may be fewer than the
  // list has, so the bar stays available.
  setVerticalScrollBarPolicy(rows == kAllRows ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  ApplyFit();
}

void ReportListView::FitColumns() {
  fit_columns_ = true;
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ApplyFit();
}

void ReportListView::ApplyFit() {
  const ReportList* list = model_->list();
  if (list == nullptr) return;
  if (fit_columns_) {
    int width_px = 2 * frameWidth();
    for (int c = 0; c < list->ColumnCount(); ++c) width_px += std::max(0, ShownWidth(c));
    // The minimum is tested too, because a layout may have given the view the right width by
    // chance without fixing it.
    if (width() != width_px || minimumWidth() != width_px) setFixedWidth(width_px);
  }
  if (fit_rows_) {
    // An empty list keeps the height of one row.
    const int rows = *fit_rows_ == kAllRows ? std::max(1, model_->rowCount()) : *fit_rows_;
    const int header_px =
        horizontalHeader()->isHidden() ? 0 : horizontalHeader()->sizeHint().height();
    // With a 24 px header, 5 rows of 21 px and a 1 px frame this is 24 + 105 + 2 + 1 = 132 px.
    const int height_px =
        header_px + rows * verticalHeader()->defaultSectionSize() + 2 * frameWidth() + 1;
    if (height() != height_px || minimumHeight() != height_px) setFixedHeight(height_px);
  }
}

void ReportListView::Send(ControlAction action, int row, int column) {
  if (controls_ == nullptr || model_->list() == nullptr) return;
  controls_->Act(ControlEvent{control_id_, action, row, column});
}

// The base class is not called, so Qt starts no selection, drag or edit of its own. A press
// outside the cells is still sent, with row and column -1.
void ReportListView::mousePressEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  const int row = index.isValid() ? index.row() : -1;
  const int column = index.isValid() ? index.column() : -1;
  if (event->button() == Qt::RightButton) {
    Send(ControlAction::RightClick, row, column);
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  if (index.isValid() && index.data(ReportTableModel::CheckRole).isValid()) {
    const QRect box = ReportCellDelegate::CheckBoxRect(visualRect(index), this);
    // The box takes clicks up to 2 px outside it, so a 13 px box has a 17 px target.
    if (box.adjusted(-2, -2, 2, 2).contains(event->position().toPoint())) {
      // Toggled before the click is sent, so whoever handles the event finds the new state. This
      // works without an event target too.
      model_->list()->ToggleCheck(row, column);
    }
  }
  Send(ControlAction::CellClick, row, column);
}

// Qt delivers the second press of a double click here instead of to mousePressEvent, so a double
// click on a check box toggles it once, and the plain click has already been sent.
void ReportListView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QModelIndex index = indexAt(event->position().toPoint());
  Send(ControlAction::CellDoubleClick, index.isValid() ? index.row() : -1,
       index.isValid() ? index.column() : -1);
}

QString ReportListView::CutOffText(int row, int column) const {
  const QModelIndex index = model_->index(row, column);
  if (!index.isValid()) return {};
  const QString text = index.data(Qt::DisplayRole).toString();
  if (text.isEmpty()) return {};
  const bool has_check = index.data(ReportTableModel::CheckRole).isValid();
  // Only the width matters for the test, so the cell is placed at the origin rather than where it
  // is on screen.
  const QRect cell(0, 0, columnWidth(column), rowHeight(row));
  const QRect room = ReportCellDelegate::TextRect(cell, has_check, this);
  return fontMetrics().horizontalAdvance(text) > room.width() ? text : QString();
}

bool ReportListView::viewportEvent(QEvent* event) {
  // Handled here because the model offers every cell's text as a tooltip, and the default handling
  // would show it even where the text fits.
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    const QString text = index.isValid() ? CutOffText(index.row(), index.column()) : QString();
    if (text.isEmpty()) {
      // Takes away a tip still showing from a neighbouring cell.
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), PlainToolTip(text), viewport(), visualRect(index));
    }
    return true;
  }
  return QTableView::viewportEvent(event);
}

void ReportListView::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    // Rows and the columns that fit a text follow the trader's font.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // The fingerprint holds the fit texts but not the font they are measured in, so a new font
    // alone would not be noticed.
    look_applied_ = false;
    ApplyLook();
  }
}

void ReportListView::paintEvent(QPaintEvent* event) {
  QTableView::paintEvent(event);
  const ReportList* list = model_->list();
  // The model's row count is used, not the list's, so the text appears only once the view itself
  // shows no rows.
  if (list != nullptr && model_->rowCount() == 0 && !list->EmptyText().empty()) {
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(viewport()->rect().adjusted(4, 8, -4, -4),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     ToQString(list->EmptyText()));
  }
}

}  // namespace kestrun::qt
