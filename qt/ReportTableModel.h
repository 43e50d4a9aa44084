#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <cstdint>
#include <vector>

#include "kit/Observable.h"
#include "kit/ReportList.h"
#include "qt/FrameCoalescer.h"

namespace kestrun::qt {

QColor ToQColor(const Color& c);

// Shows a core ReportList to Qt views. Change notifications only mark the
// model dirty; once per display frame it catches up with the list's latest
// state: rows inserted at the top or bottom become row inserts, other
// structure changes a reset, and cell changes one dataChanged over the table.
// Between two catch-ups the view sees the row and column counts it was last
// told about, and every cell read is bounds-checked against the list.
class ReportTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Role {
    ProgressRole = Qt::UserRole + 1,  // int 0..100, or invalid
    CheckRole,                        // bool, or invalid when the cell has no check box
  };

  explicit ReportTableModel(ReportList& list, QObject* parent = nullptr);
  ~ReportTableModel() override;

  // Null once detached (the core window is gone but the widget not yet freed).
  ReportList* list() { return list_; }
  const ReportList* list() const { return list_; }
  // Stops following the list; the view then shows nothing.
  void Detach();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Catch up with the list now instead of at the next frame.
  void Flush() { coalescer_.Flush(); }
  bool IsDirty() const { return coalescer_.IsDirty(); }
  // How many times the model caught up (for tests of the coalescing).
  int SyncCount() const { return sync_count_; }

 signals:
  // After each catch-up: column widths, list background or empty text may differ.
  void listLookChanged();

 private:
  void Sync();
  std::vector<std::uint64_t> RowFingerprints() const;
  // Header texts, alignment and check-box columns: what headerData shows.
  std::uint64_t HeaderFingerprint() const;
  void EmitHeaderChangedIfNeeded(bool force);

  ReportList* list_ = nullptr;
  Observable::Token token_ = 0;
  FrameCoalescer coalescer_;
  int rows_ = 0;
  int columns_ = 0;
  std::uint64_t structure_revision_ = 0;
  std::vector<std::uint64_t> fingerprints_;
  std::uint64_t header_fingerprint_ = 0;
  int sync_count_ = 0;
};

}  // namespace kestrun::qt
