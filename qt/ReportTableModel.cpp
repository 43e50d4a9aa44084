#include "qt/ReportTableModel.h"

#include "qt/Icons.h"

#include <QBrush>
#include <QString>
#include <algorithm>
#include <functional>
#include <string_view>

namespace kestrun::qt {

QColor ToQColor(const Color& c) { return QColor(c.r, c.g, c.b); }

namespace {

Qt::Alignment ToQtAlign(Align a) {
  switch (a) {
    case Align::Left: return Qt::AlignLeft | Qt::AlignVCenter;
    case Align::Center: return Qt::AlignHCenter | Qt::AlignVCenter;
    case Align::Right: return Qt::AlignRight | Qt::AlignVCenter;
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
  structure_revision_ = list.StructureRevision();
  fingerprints_ = RowFingerprints();
  header_fingerprint_ = HeaderFingerprint();
  token_ = list.AddObserver([this] { coalescer_.MarkDirty(); });
}

ReportTableModel::~ReportTableModel() {
  if (list_ != nullptr) list_->RemoveObserver(token_);
}

void ReportTableModel::Detach() {
  if (list_ == nullptr) return;
  list_->RemoveObserver(token_);
  beginResetModel();
  list_ = nullptr;
  rows_ = 0;
  columns_ = 0;
  fingerprints_.clear();
  endResetModel();
}

int ReportTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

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
      if (column < list.ColumnCount()) return QVariant::fromValue(ToQtAlign(list.Column(column).align));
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
    case Qt::DisplayRole: return ToQString(c.header);
    case Qt::TextAlignmentRole: return QVariant::fromValue(ToQtAlign(c.align));
    case Qt::DecorationRole:
      // A column of check boxes (its first row tells) shows a check mark in its header.
      if (rows_ > 0) {
        const ReportCell* cell = list.Cell(0, section);
        if (cell != nullptr && cell->check) return Icon("check-header");
      }
      return {};
    default: return {};
  }
}

Qt::ItemFlags ReportTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // The view routes check-box clicks to the core itself; Qt must not toggle them.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

std::vector<std::uint64_t> ReportTableModel::RowFingerprints() const {
  std::vector<std::uint64_t> out;
  if (list_ == nullptr) return out;
  const ReportList& list = *list_;
  out.reserve(static_cast<std::size_t>(list.RowCount()));
  const std::hash<std::string_view> hash;
  for (int r = 0; r < list.RowCount(); ++r) {
    std::uint64_t h = 1469598103934665603ull;
    const ReportRow* row = list.Row(r);
    for (const ReportCell& cell : row->cells) {
      h = (h ^ hash(cell.text)) * 1099511628211ull;
      h = (h ^ static_cast<std::uint64_t>(cell.check.value_or(false) ? 3 : cell.check ? 2 : 1)) * 1099511628211ull;
    }
    out.push_back(h);
  }
  return out;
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
    h = (h ^ static_cast<std::uint64_t>(first != nullptr && first->check ? 2 : 1)) * 1099511628211ull;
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
  const int new_rows = list.RowCount();
  const int new_columns = list.ColumnCount();
  if (list.StructureRevision() != structure_revision_ || new_rows != rows_ || new_columns != columns_) {
    std::vector<std::uint64_t> now = RowFingerprints();
    const int added = new_rows - rows_;
    bool handled = false;
    if (new_columns == columns_ && added > 0) {
      const auto old_begin = fingerprints_.begin();
      const auto old_end = fingerprints_.end();
      const auto n = static_cast<std::ptrdiff_t>(added);
      int first = -1;
      if (std::equal(old_begin, old_end, now.begin() + n)) {
        first = 0;  // new rows on top (the status list's way)
      } else if (std::equal(old_begin, old_end, now.begin())) {
        first = rows_;  // appended
      }
      if (first >= 0) {
        beginInsertRows({}, first, first + added - 1);
        rows_ = new_rows;
        endInsertRows();
        handled = true;
      }
    } else if (new_columns == columns_ && new_rows == 0 && rows_ > 0) {
      beginRemoveRows({}, 0, rows_ - 1);
      rows_ = 0;
      endRemoveRows();
      handled = true;
    }
    if (!handled) {
      beginResetModel();
      rows_ = new_rows;
      columns_ = new_columns;
      endResetModel();
    }
    structure_revision_ = list.StructureRevision();
    fingerprints_ = std::move(now);
    if (handled && rows_ > 0 && columns_ > 0) {
      // Cells of the rows that stayed may have changed in the same frame.
      emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1));
    }
    EmitHeaderChangedIfNeeded(true);
  } else {
    fingerprints_ = RowFingerprints();
    if (rows_ > 0 && columns_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1));
    EmitHeaderChangedIfNeeded(false);
  }
  emit listLookChanged();
}

}  // namespace kestrun::qt
