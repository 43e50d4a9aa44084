#include <gtest/gtest.h>

#include <QApplication>
#include <QBrush>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QTextDocumentFragment>
#include <QToolTip>

#include <functional>
#include <string>
#include <vector>

#include "kit/Controls.h"
#include "kit/Palette.h"
#include "kit/ReportList.h"
#include "qt/ReportListView.h"
#include "qt/ReportTableModel.h"
#include "tests/qt/QtTestApp.h"

namespace kestrun::qt {
namespace {

using kestrun::testing::DoubleClick;
using kestrun::testing::Press;
using kestrun::testing::TestApplication;

// Records the model's signals with their row ranges.
struct Signals {
  explicit Signals(QAbstractItemModel& m) {
    QObject::connect(
        &m, &QAbstractItemModel::rowsInserted,
        [this](const QModelIndex&, int first, int last) { inserted.emplace_back(first, last); });
    QObject::connect(&m, &QAbstractItemModel::modelReset, [this] { ++resets; });
    QObject::connect(&m, &QAbstractItemModel::dataChanged, [this] { ++changes; });
  }
  std::vector<std::pair<int, int>> inserted;
  int resets = 0;
  int changes = 0;
};

class ReportTableModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApplication();
    list.AddColumn("Tws", 60, Align::Left);
    list.AddColumn("Qty", 40, Align::Right);
    list.AppendRow("Acc1");
    list.AppendRow("Acc2");
  }
  QColor Foreground(const ReportTableModel& m, int r, int c) {
    return m.data(m.index(r, c), Qt::ForegroundRole).value<QBrush>().color();
  }
  QColor Background(const ReportTableModel& m, int r, int c) {
    return m.data(m.index(r, c), Qt::BackgroundRole).value<QBrush>().color();
  }
  ReportList list;
};

TEST_F(ReportTableModelTest, ShowsCellsHeadersAlignmentAndColours) {
  ReportTableModel model(list);
  list.SetText(1, 1, "3");
  list.SetRowColors(0, palette::kWhite, palette::kNavy);
  list.SetCellColors(1, 1, palette::kRed, std::nullopt);
  model.Flush();

  ASSERT_EQ(model.rowCount(), 2);
  ASSERT_EQ(model.columnCount(), 2);
  EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Qty");
  EXPECT_EQ(model.data(model.index(0, 0), Qt::DisplayRole).toString(), "Acc1");
  EXPECT_EQ(model.data(model.index(1, 1), Qt::DisplayRole).toString(), "3");
  EXPECT_EQ(model.data(model.index(1, 1), Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
            Qt::AlignRight);
  EXPECT_EQ(Foreground(model, 0, 0), QColor(255, 255, 255));
  EXPECT_EQ(Background(model, 0, 1), QColor(0, 0, 128));
  // A cell colour wins over the row's; the unset background falls back to the list default.
  EXPECT_EQ(Foreground(model, 1, 1), QColor(255, 0, 0));
  EXPECT_EQ(Background(model, 1, 1), QColor(255, 255, 255));
}

TEST_F(ReportTableModelTest, RowsInsertedOnTopOrAppendedBecomeRowInserts) {
  ReportTableModel model(list);
  Signals seen(model);

  list.InsertRow(0, "newest");
  model.Flush();
  ASSERT_EQ(seen.inserted.size(), 1u);
  EXPECT_EQ(seen.inserted[0], std::make_pair(0, 0));

  list.AppendRow("last");
  list.AppendRow("after last");
  model.Flush();
  ASSERT_EQ(seen.inserted.size(), 2u);
  EXPECT_EQ(seen.inserted[1], std::make_pair(3, 4));
  EXPECT_EQ(seen.resets, 0);
  EXPECT_EQ(model.rowCount(), 5);
  EXPECT_EQ(model.data(model.index(4, 0), Qt::DisplayRole).toString(), "after last");

  // Rows gone from the middle cannot be told apart: the view starts afresh.
  list.DeleteRow(2);
  model.Flush();
  EXPECT_EQ(seen.resets, 1);
  EXPECT_EQ(model.rowCount(), 4);
}

// What a view believes, kept only from the model's signals: rows it was
// told about hold what it last read, so a change the model did not report
// stays stale.
class Mirror {
 public:
  explicit Mirror(ReportTableModel& m) : m_(m) {
    Reload();
    QObject::connect(&m, &QAbstractItemModel::rowsInserted,
                     [this](const QModelIndex&, int first, int last) {
                       for (int r = first; r <= last; ++r) rows_.insert(rows_.begin() + r, Read(r));
                     });
    QObject::connect(&m, &QAbstractItemModel::rowsRemoved,
                     [this](const QModelIndex&, int first, int last) {
                       rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
                     });
    QObject::connect(&m, &QAbstractItemModel::modelReset, [this] {
      ++resets;
      Reload();
    });
    QObject::connect(&m, &QAbstractItemModel::dataChanged,
                     [this](const QModelIndex& from, const QModelIndex& to) {
                       changed_rows += to.row() - from.row() + 1;
                       for (int r = from.row(); r <= to.row(); ++r)
                         rows_[static_cast<std::size_t>(r)] = Read(r);
                     });
  }
  // Every row as "a|b|{background}".
  std::vector<std::string> Rows() const { return rows_; }
  static std::vector<std::string> Of(const ReportList& list) {
    std::vector<std::string> out;
    for (int r = 0; r < list.RowCount(); ++r) {
      std::string row;
      for (int c = 0; c < list.ColumnCount(); ++c) row += std::string(list.Text(r, c)) + "|";
      out.push_back(row + ColorName(list.BackgroundAt(r, 0)));
    }
    return out;
  }
  int resets = 0;
  int changed_rows = 0;

 private:
  std::string Read(int r) const {
    std::string row;
    for (int c = 0; c < m_.columnCount(); ++c) {
      row += m_.data(m_.index(r, c), Qt::DisplayRole).toString().toStdString() + "|";
    }
    const QColor bg = m_.data(m_.index(r, 0), Qt::BackgroundRole).value<QBrush>().color();
    return row + ColorName(Color{static_cast<std::uint8_t>(bg.red()),
                                 static_cast<std::uint8_t>(bg.green()),
                                 static_cast<std::uint8_t>(bg.blue())});
  }
  void Reload() {
    rows_.clear();
    for (int r = 0; r < m_.rowCount(); ++r) rows_.push_back(Read(r));
  }
  ReportTableModel& m_;
  std::vector<std::string> rows_;
};

// The model tells its view exactly which rows came and changed (no reset,
// nothing more than the changed rows), frame after frame, in a long list.
TEST_F(ReportTableModelTest, TellsExactlyWhatChangedAtAnyLength) {
  for (int i = 0; i < 5000; ++i) list.AppendRow("old" + std::to_string(i));
  ReportTableModel model(list);
  Mirror view(model);
  struct Frame {
    const char* what;
    std::function<void()> edit;
    int changed_rows;  // at most this many rows told as changed
  };
  const std::vector<Frame> frames = {
      {"lines on top, coloured as they come",
       [&] {
         for (int i = 0; i < 3; ++i) {
           list.InsertRow(0, "new" + std::to_string(i));
           list.SetRowColors(0, palette::kWhite, palette::kNavy);
         }
       },
       3},
      {"an old row changes after rows came on top",
       [&] {
         list.InsertRow(0, "newer");
         list.SetText(10, 1, "ten");
         list.SetText(4000, 1, "far");
       },
       3991},
      {"appended below, then a cell of the new row",
       [&] {
         list.AppendRow("tail");
         list.SetText(list.RowCount() - 1, 1, "t");
       },
       1},
      {"rows on top and below in one frame",
       [&] {
         list.AppendRow("tail2");
         list.InsertRow(0, "top");
         list.SetCheck(1, 1, true);
       },
       2},
      {"a cell set back to what it was",
       [&] { list.SetText(10, 1, std::string(list.Text(10, 1))); }, 0},
      {"everything removed", [&] { list.DeleteAllRows(); }, 0},
      {"then new lines",
       [&] {
         list.InsertRow(0, "a");
         list.InsertRow(0, "b");
       },
       0},
  };
  for (const Frame& frame : frames) {
    SCOPED_TRACE(frame.what);
    view.changed_rows = 0;
    frame.edit();
    model.Flush();
    EXPECT_EQ(view.Rows(), Mirror::Of(list));
    EXPECT_LE(view.changed_rows, frame.changed_rows);
  }
  EXPECT_EQ(view.resets, 0);

  // A row taken from the middle has no cheap answer: the view starts again.
  list.InsertRow(1, "inside");
  list.DeleteRow(0);
  model.Flush();
  EXPECT_EQ(view.Rows(), Mirror::Of(list));
  EXPECT_EQ(view.resets, 1);
}

TEST_F(ReportTableModelTest, CellChangesAreOneDataChangedPerFrameWithTheLatestState) {
  ReportTableModel model(list);
  Signals seen(model);
  for (int tick = 0; tick < 500; ++tick) list.SetText(0, 1, std::to_string(tick));
  EXPECT_TRUE(model.IsDirty());
  EXPECT_EQ(seen.changes, 0);  // nothing is drawn before the frame
  model.Flush();
  EXPECT_EQ(seen.changes, 1);
  EXPECT_EQ(model.SyncCount(), 1);
  EXPECT_EQ(model.data(model.index(0, 1), Qt::DisplayRole).toString(), "499");
  model.Flush();  // nothing new: nothing sent
  EXPECT_EQ(seen.changes, 1);
}

// A change that finds the model idle is shown at the next turn of the event
// loop; one that follows a catch-up closely waits for the frame.
TEST_F(ReportTableModelTest, IdleChangesShowAtOnceBusyOnesOncePerFrame) {
  ReportTableModel model(list);
  list.SetText(0, 1, "1");
  QCoreApplication::processEvents();
  EXPECT_FALSE(model.IsDirty());
  EXPECT_EQ(model.SyncCount(), 1);

  QElapsedTimer since_catch_up;
  since_catch_up.start();
  list.SetText(0, 1, "2");
  QCoreApplication::processEvents();
  if (since_catch_up.elapsed() < FrameCoalescer::kFramePeriodMs / 2) {
    EXPECT_TRUE(model.IsDirty());  // not yet: the last catch-up was just now
  }
  QElapsedTimer waited;
  waited.start();
  while (model.IsDirty() && waited.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(model.SyncCount(), 2);
  EXPECT_EQ(model.data(model.index(0, 1), Qt::DisplayRole).toString(), "2");
}

TEST_F(ReportTableModelTest, ViewSeesOldCountsUntilTheFrameAndNeverReadsPastTheList) {
  ReportTableModel model(list);
  list.DeleteAllRows();
  // Not yet caught up: the view still believes in two rows; reading them is safe.
  EXPECT_EQ(model.rowCount(), 2);
  EXPECT_FALSE(model.data(model.index(1, 1), Qt::DisplayRole).isValid());
  model.Flush();
  EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(ReportTableModelTest, ProgressAndCheckRoles) {
  ReportTableModel model(list);
  list.SetProgress(0, 1, 140);
  list.SetCheck(0, 0, false);
  list.SetCheck(1, 0, true);
  model.Flush();
  EXPECT_EQ(model.data(model.index(0, 1), ReportTableModel::ProgressRole).toInt(), 100);
  EXPECT_FALSE(model.data(model.index(0, 0), ReportTableModel::ProgressRole).isValid());
  EXPECT_TRUE(model.data(model.index(1, 0), ReportTableModel::CheckRole).toBool());
  const QVariant unticked = model.data(model.index(0, 0), ReportTableModel::CheckRole);
  ASSERT_TRUE(unticked.isValid());
  EXPECT_FALSE(unticked.toBool());
  EXPECT_FALSE(model.data(model.index(1, 1), ReportTableModel::CheckRole).isValid());
  // A column of check boxes shows the check image in its header.
  EXPECT_FALSE(model.headerData(0, Qt::Horizontal, Qt::DecorationRole).isNull());
  EXPECT_TRUE(model.headerData(1, Qt::Horizontal, Qt::DecorationRole).isNull());
}

TEST_F(ReportTableModelTest, DetachedModelShowsNothing) {
  auto model = std::make_unique<ReportTableModel>(list);
  model->Detach();
  EXPECT_EQ(model->rowCount(), 0);
  list.SetText(0, 0, "x");  // no observer left to call
  EXPECT_FALSE(model->IsDirty());
}

// The view: clicks reach the window's handler with row and column, a click
// on a check box toggles it first, and cut-off text gets a tooltip.
class ReportListViewTest : public ReportTableModelTest {
 protected:
  void SetUp() override {
    ReportTableModelTest::SetUp();
    controls.Add(Control{.id = 42,
                         .kind = ControlKind::List,
                         .caption = {},
                         .text = {},
                         .tooltip = {},
                         .items = {},
                         .list = &list});
    controls.on_event = [this](const ControlEvent& e) { events.push_back(e); };
    list.SetCheck(0, 0, true);
    list.SetCheck(1, 0, true);
  }
  ControlSet controls;
  std::vector<ControlEvent> events;
};

TEST_F(ReportListViewTest, ClicksGoToTheHandlerAndCheckBoxesToggle) {
  ReportListView view(list);
  view.SetEventTarget(&controls, 42);
  view.resize(200, 150);
  view.show();
  view.reportModel().Flush();

  const QRect cell = view.visualRect(view.model()->index(1, 0));
  const QRect box = ReportCellDelegate::CheckBoxRect(cell, &view);
  Press(view.viewport(), box.center());
  EXPECT_FALSE(list.Checked(1, 0));
  EXPECT_TRUE(list.Checked(0, 0));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].id, 42);
  EXPECT_EQ(events[0].action, ControlAction::CellClick);
  EXPECT_EQ(events[0].row, 1);
  EXPECT_EQ(events[0].column, 0);

  // Beside the box, only the click is reported.
  const QRect qty = view.visualRect(view.model()->index(0, 1));
  Press(view.viewport(), qty.center(), Qt::RightButton);
  DoubleClick(view.viewport(), qty.center());
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[1].action, ControlAction::RightClick);
  EXPECT_EQ(events.back().action, ControlAction::CellDoubleClick);
  EXPECT_EQ(events.back().column, 1);
  EXPECT_TRUE(list.Checked(0, 0));

  // Below the last row: a click on no row.
  events.clear();
  Press(view.viewport(), QPoint(5, view.viewport()->height() - 3));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].row, -1);
}

TEST_F(ReportListViewTest, TooltipOnlyForCutOffText) {
  ReportListView view(list);
  list.SetText(0, 1, "1");
  list.SetText(1, 1, "a text far too long for forty pixels");
  view.reportModel().Flush();
  EXPECT_TRUE(view.CutOffText(0, 1).isEmpty());
  EXPECT_EQ(view.CutOffText(1, 1), "a text far too long for forty pixels");
}

TEST_F(ReportListViewTest, ACutOffCellsTooltipShowsAConsolesTextAsItIs) {
  ReportListView view(list);
  view.resize(200, 120);
  view.show();
  const QString console_text = QStringLiteral("<b>Order</b> rejected: price &lt; 0 <img src=x>");
  list.SetText(0, 1, console_text.toStdString());
  view.reportModel().Flush();
  const QRect cell = view.visualRect(view.reportModel().index(0, 1));
  QHelpEvent help(QEvent::ToolTip, cell.center(), view.viewport()->mapToGlobal(cell.center()));
  QApplication::sendEvent(view.viewport(), &help);
  ASSERT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QTextDocumentFragment::fromHtml(QToolTip::text()).toPlainText(), console_text);
  QToolTip::hideText();
}

TEST_F(ReportListViewTest, AColumnWithAFitTextShowsItWholeAtEveryFontSize) {
  list.SetColumnFitText(0, "DU0000000");
  list.SetCheck(0, 0, true);  // the orders list's account column has a check box
  list.SetText(0, 0, "DU1000003");
  list.SetText(1, 0, "DU1000003");
  for (const double scale : {1.0, 1.5, 2.0}) {
    ReportListView view(list);
    QFont font = view.font();
    font.setPointSizeF(QApplication::font().pointSizeF() * scale);
    view.setFont(font);
    view.FitColumns();
    view.reportModel().Flush();
    EXPECT_TRUE(view.CutOffText(0, 0).isEmpty()) << "with its check box, at " << scale;
    EXPECT_TRUE(view.CutOffText(1, 0).isEmpty()) << scale;
    EXPECT_GE(view.width(), view.columnWidth(0) + 40)
        << "the view holds the widened column, at " << scale;
  }
}

TEST_F(ReportListViewTest, ListLookFollowsTheModel) {
  ReportListView view(list);
  list.SetListBackground(palette::kRose);
  list.SetColumnWidth(1, 0);  // a zero width hides the column
  view.reportModel().Flush();
  EXPECT_EQ(view.palette().color(QPalette::Base), QColor(210, 140, 140));
  EXPECT_TRUE(view.isColumnHidden(1));
  EXPECT_EQ(view.columnWidth(0), 60);

  // The window's selection is shown, and kept when rows come and go.
  view.SetSelectedRow(1);
  EXPECT_TRUE(view.selectionModel()->isRowSelected(1, {}));
  list.AppendRow("Acc3");
  view.reportModel().Flush();
  EXPECT_TRUE(view.selectionModel()->isRowSelected(1, {}));
  view.SetSelectedRow(-1);
  EXPECT_FALSE(view.selectionModel()->hasSelection());

  // A fitted list is exactly as wide as its columns and as high as its rows.
  view.FitColumns();
  view.FitRows(ReportListView::kAllRows);
  const int three_rows_px = view.height();
  list.AppendRow("Acc4");
  view.reportModel().Flush();
  EXPECT_EQ(view.width(), 60 + 2 * view.frameWidth());
  EXPECT_EQ(view.height() - three_rows_px, view.verticalHeader()->defaultSectionSize());
}

}  // namespace
}  // namespace kestrun::qt
