#pragma once

#include <QWidget>

#include "qt/ModelDialog.h"

namespace kestrun {
class CDlgJournal;
}

namespace kestrun::qt {

// The cumulative profit or loss of each account over the day, one line per
// account, painted from the journal window's series: a handful of points a
// day needs no chart library.
class JournalChart : public QWidget {
  Q_OBJECT
 public:
  explicit JournalChart(const CDlgJournal& journal, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {640, 220}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const CDlgJournal& journal_;
};

// The "Trade Journal" window: the trips list above the chart, and Close.
class JournalWindowWidget : public ModelDialog {
  Q_OBJECT
 public:
  explicit JournalWindowWidget(CDlgJournal& journal, QWidget* parent = nullptr);
  JournalChart* chart() { return chart_; }

 protected:
  void ModelChanged() override;

 private:
  JournalChart* chart_ = nullptr;
};

}  // namespace kestrun::qt
