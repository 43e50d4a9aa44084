#include "qt/JournalWindowWidget.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "kit/Format.h"
#include "qt/ReportListView.h"
#include "ui/CDlgJournal.h"

namespace kestrun::qt {

namespace {

// One colour per account, told apart on white and by the legend's order.
const QColor kLineColors[] = {QColor(0, 0, 255), QColor(0, 128, 0), QColor(128, 0, 0),
                              QColor(100, 100, 100)};

QString ClockText(int second_of_day) {
  return QString::asprintf("%02d:%02d", second_of_day / 3600, (second_of_day / 60) % 60);
}

}  // namespace

JournalChart::JournalChart(const CDlgJournal& journal, QWidget* parent)
    : QWidget(parent), journal_(journal) {
  setObjectName(QStringLiteral("journalChart"));
  setMinimumSize(400, 160);
}

void JournalChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  p.setRenderHint(QPainter::Antialiasing, true);
  const auto& series = journal_.series();
  const QFontMetrics fm = fontMetrics();
  if (series.empty()) {
    p.setPen(QColor(100, 100, 100));
    p.drawText(rect(), Qt::AlignCenter,
               tr("Cumulative P/L per account appears here after the first closed trade"));
    return;
  }
  int first_s = 86400;
  int last_s = 0;
  double low = 0.0;
  double high = 0.0;
  for (const auto& s : series) {
    for (const auto& [second, value] : s.points) {
      first_s = std::min(first_s, second);
      last_s = std::max(last_s, second);
      low = std::min(low, value);
      high = std::max(high, value);
    }
  }
  if (last_s <= first_s) last_s = first_s + 60;
  if (high - low < 1e-9) high = low + 1.0;
  const int left = fm.horizontalAdvance(QStringLiteral("-000000.00")) + 8;
  const QRect plot(left, fm.height() + 6, width() - left - 10, height() - 3 * fm.height() - 12);
  auto x = [&](int second) {
    return plot.left() + plot.width() * double(second - first_s) / double(last_s - first_s);
  };
  auto y = [&](double value) {
    return plot.bottom() - plot.height() * (value - low) / (high - low);
  };

  // Axes: the zero line, the value range and the time range.
  p.setPen(QColor(150, 150, 150));
  p.drawRect(plot);
  p.setPen(QPen(QColor(50, 50, 50), 1, Qt::DashLine));
  p.drawLine(QPointF(plot.left(), y(0.0)), QPointF(plot.right(), y(0.0)));
  p.setPen(QColor(50, 50, 50));
  p.drawText(QRect(0, int(y(high)) - fm.height() / 2, left - 4, fm.height()), Qt::AlignRight,
             QString::fromStdString(Format("%+.2f", high)));
  p.drawText(QRect(0, int(y(low)) - fm.height() / 2, left - 4, fm.height()), Qt::AlignRight,
             QString::fromStdString(Format("%+.2f", low)));
  p.drawText(QRect(plot.left(), plot.bottom() + 2, 80, fm.height()), Qt::AlignLeft,
             ClockText(first_s));
  p.drawText(QRect(plot.right() - 80, plot.bottom() + 2, 80, fm.height()), Qt::AlignRight,
             ClockText(last_s));

  // A step line per account: the total changes when a trip ends.
  int legend_x = plot.left();
  for (std::size_t i = 0; i < series.size(); ++i) {
    const QColor color = kLineColors[std::min<std::size_t>(i, std::size(kLineColors) - 1)];
    QPainterPath path;
    const auto& pts = series[i].points;
    path.moveTo(x(pts.front().first), y(pts.front().second));
    for (std::size_t k = 1; k < pts.size(); ++k) {
      path.lineTo(x(pts[k].first), y(pts[k - 1].second));
      path.lineTo(x(pts[k].first), y(pts[k].second));
    }
    path.lineTo(plot.right(), y(pts.back().second));
    p.setPen(QPen(color, 2));
    p.drawPath(path);
    const QString label =
        QString::fromStdString(series[i].account + " " + Format("%+.2f", pts.back().second));
    p.drawLine(legend_x, 3 + fm.height() / 2, legend_x + 16, 3 + fm.height() / 2);
    p.drawText(legend_x + 20, 3 + fm.ascent(), label);
    legend_x += 28 + fm.horizontalAdvance(label);
  }
}

JournalWindowWidget::JournalWindowWidget(CDlgJournal& journal, QWidget* parent)
    : ModelDialog(journal, parent) {
  // In the on-top layer of the status and price windows, so it opens over
  // them when the trader asks for it.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::WindowMinMaxButtonsHint | Qt::WindowStaysOnTopHint);
  auto* layout = new QVBoxLayout(this);
  if (QWidget* list = binder().WidgetFor(CDlgJournal::kTradesListId)) {
    list->setParent(this);
    list->setMinimumHeight(160);
    layout->addWidget(list, 1);
  }
  chart_ = new JournalChart(journal, this);
  layout->addWidget(chart_, 1);
  if (QWidget* close = binder().WidgetFor(CDlgJournal::kCloseId)) {
    close->setParent(this);
    layout->addWidget(close, 0, Qt::AlignRight);
  }
  resize(900, 480);
}

void JournalWindowWidget::ModelChanged() {
  if (chart_ != nullptr) chart_->update();
}

}  // namespace kestrun::qt
