#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <cstdint>

#include "kit/Observable.h"
#include "kit/ReportList.h"
#include "qt/FrameCoalescer.h"

namespace kestrun::qt {

QColor ToQColor(const Color& c);

// Shows a core ReportList to Qt views. The list tells the model every edit,
// which it only notes (rows added above or below the rows the view knows,
// the span of rows whose cells changed); once per display frame it catches
// up with the list's latest state: row inserts, the removal of all rows, one
// dataChanged over the changed rows, and a reset for anything else (a row
// inserted or removed in the middle, new columns). A catch-up costs the same
// whatever the length of the list. Between two catch-ups the view sees the
// row and column counts it was last told about, and every cell read is
// bounds-checked against the list.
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
  void Note(const ReportEdit& edit);
  // Header texts, alignment and check-box columns: what headerData shows.
  std::uint64_t HeaderFingerprint() const;
  void EmitHeaderChangedIfNeeded(bool force);

  ReportList* list_ = nullptr;
  Observable::Token token_ = 0;
  Observable::Token edit_token_ = 0;
  FrameCoalescer coalescer_;
  int rows_ = 0;  // what the view was last told
  int columns_ = 0;
  // What changed since the last catch-up.
  struct Pending {
    int above = 0;  // rows inserted above the rows the view knows
    int below = 0;  // rows inserted below them
    bool all_removed = false;
    bool reset = false;
    int changed_first = 0;  // rows with changed cells, numbered as the list is now
    int changed_end = 0;    // one past the last (empty when equal to changed_first)
  };
  Pending pending_;
  std::uint64_t header_fingerprint_ = 0;
  int sync_count_ = 0;
};

}  // namespace kestrun::qt
