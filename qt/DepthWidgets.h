#pragma once

#include "qt/ModelDialog.h"

namespace kestrun {
class CDlgMktDepth;
class CDoM;
}  // namespace kestrun

namespace kestrun::qt {

class QtWindowHost;
class ReportListView;

// "Market Depth": the bid list and the ask list side by side, the threshold
// and the two buttons below. A tool window that stays on top, beside the
// main window rather than owned by it.
class MarketDepthWidget : public ModelDialog {
  Q_OBJECT
 public:
  explicit MarketDepthWidget(CDlgMktDepth& window, QWidget* parent = nullptr);
};

// The price ladder: the 21-row list at the left, the count, recording,
// totals, order default and info box at the right. Everything shown and
// done is the CDoM model's; the widget only lays it out.
class LadderWidget : public ModelDialog {
  Q_OBJECT
 public:
  explicit LadderWidget(CDoM& ladder, QWidget* parent = nullptr);
  ReportListView* listView() { return list_; }

 protected:
  // The mouse over the ladder's rows holds their prices; leaving frees them.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  CDoM& ladder_;
  ReportListView* list_ = nullptr;
};

// Makes the host put these widgets over the depth windows.
void RegisterDepthWindows(QtWindowHost& host);

}  // namespace kestrun::qt
