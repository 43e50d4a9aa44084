#include "qt/ReportTableModel.h"

#include "qt/Icons.h"

#include <QBrush>
#include <QString>
#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>

namespace kestrun::qt {

QColor ToQColor(const Color& c) { return QColor(c.r, c.g, c.b); }

namespace {

Qt::Alignment ToQtAlign(Align a) {
  switch (a) {
    case Align::Left:
      return Qt::AlignLeft | Qt::AlignVCenter;
    case Align::Center:
      return Qt::AlignHCenter | Qt::AlignVCenter;
    case Align::Right:
      return Qt::AlignRight | Qt::AlignVCenter;
  }
  return Qt::AlignLeft | Qt::AlignVCenter;
}

QString ToQString(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

ReportTableModel::ReportTableModel(ReportList& list, QObject* parent)
    : QAbstractTableModel(parent), list_(&list), coalescer_([this] { Sync(); }, this) {
  rows_ = list.RowCount();
  columns_ = list.ColumnCount();
  header_fingerprint_ = HeaderFingerprint();
  edit_token_ = list.AddEditListener([this](const ReportEdit& edit) { Note(edit); });
  token_ = list.AddObserver([this] { coalescer_.MarkDirty(); });
}

ReportTableModel::~ReportTableModel() {
  if (list_ != nullptr) {
    list_->RemoveObserver(token_);
    list_->RemoveEditListener(edit_token_);
  }
}

void ReportTableModel::Detach() {
  if (list_ == nullptr) return;
  list_->RemoveObserver(token_);
  list_->RemoveEditListener(edit_token_);
  beginResetModel();
  list_ = nullptr;
  rows_ = 0;
  columns_ = 0;
  pending_ = {};
  endResetModel();
}

int ReportTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int ReportTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columns_;
}

QVariant ReportTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || list_ == nullptr) return {};
  const ReportList& list = *list_;
  const int row = index.row();
  const int column = index.column();
  const ReportCell* cell = list.Cell(row, column);
  if (cell == nullptr) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      return ToQString(cell->text);
    case Qt::ForegroundRole:
      return QBrush(ToQColor(list.TextColorAt(row, column)));
    case Qt::BackgroundRole:
      return QBrush(ToQColor(list.BackgroundAt(row, column)));
    case Qt::TextAlignmentRole:
      if (column < list.ColumnCount())
        return QVariant::fromValue(ToQtAlign(list.Column(column).align));
      return {};
    case ProgressRole:
      return cell->progress ? QVariant(*cell->progress) : QVariant();
    case CheckRole:
      return cell->check ? QVariant(*cell->check) : QVariant();
    case Qt::CheckStateRole:
      if (!cell->check) return {};
      return *cell->check ? Qt::Checked : Qt::Unchecked;
    default:
      return {};
  }
}

QVariant ReportTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (list_ == nullptr) return {};
  const ReportList& list = *list_;
  if (orientation != Qt::Horizontal || section < 0 || section >= list.ColumnCount() ||
      section >= columns_) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  const ReportColumn& c = list.Column(section);
  switch (role) {
    case Qt::DisplayRole:
      return ToQString(c.header);
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(ToQtAlign(c.align));
    case Qt::DecorationRole:
      // A column of check boxes (its first row tells) shows a check mark in its header.
      if (rows_ > 0) {
        const ReportCell* cell = list.Cell(0, section);
        if (cell != nullptr && cell->check) return Icon("check-header");
      }
      return {};
    default:
      return {};
  }
}

Qt::ItemFlags ReportTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // The view routes check-box clicks to the core itself; Qt must not toggle them.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// Keeps up with the list between catch-ups in a few numbers: new rows in
// one block above and one below the rows the view knows, and the span of
// changed rows. What does not fit those (rare: a row put in or taken out in
// the middle, columns) is caught up with a reset.
void ReportTableModel::Note(const ReportEdit& edit) {
  Pending& p = pending_;
  if (p.reset) return;
  const int known = p.all_removed ? 0 : rows_;
  const int now_before = known + p.above + p.below;  // the list's rows before this edit
  switch (edit.kind) {
    case ReportEdit::Kind::RowsInserted:
      if (p.all_removed && now_before == 0) {
        p.reset = true;  // removed and refilled in one frame
      } else if (edit.first <= p.above) {
        p.above += edit.count;
        if (p.changed_first != p.changed_end) {
          if (p.changed_first >= edit.first) p.changed_first += edit.count;
          if (p.changed_end > edit.first) p.changed_end += edit.count;
        }
      } else if (edit.first >= p.above + known) {
        p.below += edit.count;
      } else {
        p.reset = true;
      }
      return;
    case ReportEdit::Kind::RowsRemoved:
      if (edit.first == 0 && edit.count == now_before && p.above == 0 && p.below == 0) {
        p.all_removed = rows_ > 0;
        p.changed_first = p.changed_end = 0;
      } else {
        p.reset = true;
      }
      return;
    case ReportEdit::Kind::RowsChanged:
      if (p.changed_first == p.changed_end) {
        p.changed_first = edit.first;
        p.changed_end = edit.first + edit.count;
      } else {
        p.changed_first = std::min(p.changed_first, edit.first);
        p.changed_end = std::max(p.changed_end, edit.first + edit.count);
      }
      return;
    case ReportEdit::Kind::Reshaped:
      p.reset = true;
      return;
  }
}

std::uint64_t ReportTableModel::HeaderFingerprint() const {
  if (list_ == nullptr) return 0;
  const ReportList& list = *list_;
  std::uint64_t h = 1469598103934665603ull;
  const std::hash<std::string> hash;
  for (int c = 0; c < list.ColumnCount(); ++c) {
    const ReportColumn& col = list.Column(c);
    h = (h ^ hash(col.header)) * 1099511628211ull;
    h = (h ^ static_cast<std::uint64_t>(col.align)) * 1099511628211ull;
    const ReportCell* first = list.RowCount() > 0 ? list.Cell(0, c) : nullptr;
    h = (h ^ static_cast<std::uint64_t>(first != nullptr && first->check ? 2 : 1)) *
        1099511628211ull;
  }
  return h;
}

// A header change makes the view lay itself out and repaint again, so it is
// announced only when the header really changed, not at every catch-up.
void ReportTableModel::EmitHeaderChangedIfNeeded(bool force) {
  const std::uint64_t now = HeaderFingerprint();
  if (!force && now == header_fingerprint_) return;
  header_fingerprint_ = now;
  if (columns_ > 0) emit headerDataChanged(Qt::Horizontal, 0, columns_ - 1);
}

void ReportTableModel::Sync() {
  if (list_ == nullptr) return;
  const ReportList& list = *list_;
  ++sync_count_;
  const Pending p = std::exchange(pending_, Pending{});
  const bool reset = p.reset || list.ColumnCount() != columns_;
  if (reset) {
    beginResetModel();
    rows_ = list.RowCount();
    columns_ = list.ColumnCount();
    endResetModel();
  } else {
    if (p.all_removed) {
      beginRemoveRows({}, 0, rows_ - 1);
      rows_ = 0;
      endRemoveRows();
    }
    if (p.above > 0) {
      beginInsertRows({}, 0, p.above - 1);
      rows_ += p.above;
      endInsertRows();
    }
    if (p.below > 0) {
      beginInsertRows({}, rows_, rows_ + p.below - 1);
      rows_ += p.below;
      endInsertRows();
    }
    const int first = std::max(p.changed_first, 0);
    const int last = std::min(p.changed_end, rows_) - 1;
    if (first <= last && columns_ > 0) emit dataChanged(index(first, 0), index(last, columns_ - 1));
  }
  // A header change makes the view lay itself out again: only when it did
  // change (a check-box column's mark follows the first row), or after a reset.
  EmitHeaderChangedIfNeeded(reset);
  emit listLookChanged();
}

}  // namespace kestrun::qt
