#include "qt/SettingsDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include "config/CDlgExtAttributes.h"
#include "config/CDlgFractExits.h"
#include "config/CDlgSettings.h"
#include "qt/ExtAttributesDialog.h"
#include "qt/FractExitsDialog.h"
#include "qt/QtWindowHost.h"

namespace kestrun::qt {
namespace {

using S = CDlgSettings;

QGroupBox* Group(ControlBinder& binder, int id) {
  auto* box = qobject_cast<QGroupBox*>(binder.WidgetFor(id));
  return box != nullptr ? box : new QGroupBox;
}

template <typename Model, typename Widget>
QtWindowHost::Factory MakeFactory() {
  return [](Window& window) -> QWidget* {
    auto* model = dynamic_cast<Model*>(&window);
    return model == nullptr ? nullptr : new Widget(*model);
  };
}

// A wrapping caption that toggles its check box when clicked.
class ClickLabel : public QLabel {
 public:
  ClickLabel(const QString& text, QCheckBox* box) : QLabel(text), box_(box) {
    setWordWrap(true);
    // Mnemonic marks are not shown in a plain label.
    setText(text.contains(QLatin1Char('&')) ? QString(text).remove(QLatin1Char('&')) : text);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLabel::mouseReleaseEvent(event);
    if (box_ != nullptr && box_->isEnabled()) box_->click();
  }

 private:
  QCheckBox* box_;
};

}  // namespace

SettingsDialog::SettingsDialog(CDlgSettings& dialog, QWidget* parent)
    : ModelDialog(dialog, parent) {
  setWindowFlag(Qt::WindowCloseButtonHint, false);
  ControlBinder& b = binder();
  auto* outer = new QVBoxLayout(this);

  // Ticker description: the contract on the left, exchange and size on the right.
  {
    QGroupBox* box = Group(b, S::kIdTickerGroup);
    auto* grid = new QGridLayout(box);
    AddField(grid, S::kIdTickerId, 0, 0);
    AddField(grid, S::kIdSymbol, 1, 0);
    AddField(grid, S::kIdType, 2, 0);
    AddField(grid, S::kIdExpiry, 3, 0);
    AddField(grid, S::kIdExchange, 0, 2);
    AddField(grid, S::kIdPrimExchange, 1, 2);
    AddField(grid, S::kIdMultiplier, 2, 2);
    AddField(grid, S::kIdOrderSize, 3, 2);
    outer->addWidget(box);
  }

  // Exit orders.
  {
    QGroupBox* box = Group(b, S::kIdExitGroup);
    auto* grid = new QGridLayout(box);
    grid->addWidget(b.WidgetFor(S::kIdAutoStop), 0, 0);
    grid->addWidget(b.WidgetFor(S::kIdTrail), 0, 1);
    AddField(grid, S::kIdStopPoints, 0, 2);
    grid->addWidget(b.WidgetFor(S::kIdAutoLimit), 1, 0, 1, 2);
    AddField(grid, S::kIdLimitPoints, 1, 2);
    grid->addWidget(b.WidgetFor(S::kIdUseFractExits), 2, 0, 1, 2);
    grid->addWidget(b.WidgetFor(S::kIdFractSummary), 2, 2, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(b.WidgetFor(S::kIdSetFractExits));
    buttons->addWidget(b.WidgetFor(S::kIdUpdateFractExits));
    buttons->addStretch();
    grid->addLayout(buttons, 3, 0, 1, 4);
    grid->addWidget(b.LabelFor(S::kIdOcaType), 4, 0);
    grid->addWidget(b.WidgetFor(S::kIdOcaType), 4, 1, 1, 2, Qt::AlignLeft);
    grid->addWidget(b.WidgetFor(S::kIdHeldExits), 4, 3);
    grid->addWidget(b.WidgetFor(S::kIdAutoClose), 5, 0, 1, 2);
    auto* eod = new QHBoxLayout;
    eod->addWidget(b.LabelFor(S::kIdEodTime));
    eod->addWidget(b.WidgetFor(S::kIdEodTime));
    eod->addSpacing(12);
    eod->addWidget(b.LabelFor(S::kIdTimeOffset));
    QWidget* offset = b.WidgetFor(S::kIdTimeOffset);
    offset->setMaximumWidth(40);
    eod->addWidget(offset);
    // The spin shows only its arrows beside the hour field, as a buddy spin does.
    if (auto* spin = qobject_cast<QSpinBox*>(b.WidgetFor(S::kIdTimeOffsetSpin))) {
      spin->setFixedWidth(spin->sizeHint().height());
      spin->setStyleSheet(QStringLiteral("QSpinBox { color: transparent; }"));
      eod->addWidget(spin);
    }
    eod->addStretch();
    grid->addLayout(eod, 6, 0, 1, 4);
    grid->setColumnStretch(3, 1);
    outer->addWidget(box);
  }

  // Volume alerts.
  {
    QGroupBox* box = Group(b, S::kIdVolumeGroup);
    auto* row = new QHBoxLayout(box);
    row->addWidget(b.WidgetFor(S::kIdVolumeAlerts));
    for (const int id : {S::kIdLowVolume, S::kIdPeakVolume}) {
      row->addSpacing(8);
      row->addWidget(b.LabelFor(id));
      QWidget* field = b.WidgetFor(id);
      field->setMaximumWidth(70);
      row->addWidget(field);
    }
    row->addStretch();
    outer->addWidget(box);
  }

  // Log settings beside the large extended attributes button.
  {
    auto* row = new QHBoxLayout;
    QGroupBox* box = Group(b, S::kIdLogGroup);
    auto* grid = new QGridLayout(box);
    grid->addWidget(b.WidgetFor(S::kIdPopupStatus), 0, 0);
    grid->addWidget(b.WidgetFor(S::kIdVerbose), 0, 1);
    grid->addWidget(b.WidgetFor(S::kIdDebug), 0, 2);
    grid->addWidget(b.LabelFor(S::kIdLogFile), 1, 0);
    grid->addWidget(b.WidgetFor(S::kIdLogFile), 1, 1, 1, 2);
    row->addWidget(box, 1);
    QWidget* ext = b.WidgetFor(S::kIdExtAttributes);
    ext->setMinimumHeight(box->sizeHint().height() - 8);
    ext->setMinimumWidth(120);
    row->addWidget(ext);
    outer->addLayout(row);
  }

  // Trading mode.
  {
    QGroupBox* box = Group(b, S::kIdTradingModeGroup);
    auto* column = new QVBoxLayout(box);
    column->addWidget(b.WidgetFor(S::kIdPaperTrade));
    // The transmit caption is two lines long: the box keeps its indicator
    // and a wrapping label beside it shows the text and toggles the box.
    auto* transmit = qobject_cast<QCheckBox*>(b.WidgetFor(S::kIdTransmit));
    auto* row = new QHBoxLayout;
    if (transmit != nullptr) {
      transmit->setFixedWidth(transmit->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 6);
      row->addWidget(transmit, 0, Qt::AlignTop);
      auto* text = new ClickLabel(transmit->text(), transmit);
      row->addWidget(text, 1);
    }
    column->addLayout(row);
    outer->addWidget(box);
  }

  {
    auto* row = new QHBoxLayout;
    row->addWidget(b.LabelFor(S::kIdTimeServer));
    row->addWidget(b.WidgetFor(S::kIdTimeServer), 1);
    outer->addLayout(row);
  }
  {
    auto* row = new QHBoxLayout;
    row->addWidget(b.WidgetFor(S::kIdOnlineHelp));
    row->addWidget(b.WidgetFor(S::kIdOnlineDoc));
    row->addStretch();
    QWidget* close = b.WidgetFor(S::kIdClose);
    if (auto* button = qobject_cast<QPushButton*>(close)) button->setDefault(true);
    row->addWidget(close);
    outer->addLayout(row);
  }
  // The note never changes; a doubled ampersand shows as one.
  if (const Control* note = model().controls().Find(S::kIdNote)) {
    auto* label = new QLabel(
        QString::fromStdString(note->caption).replace(QStringLiteral("&&"), QStringLiteral("&")));
    label->setWordWrap(true);
    outer->addWidget(label);
  }
  setFixedWidth(600);
  b.SyncNow();
  adjustSize();
}

void SettingsDialog::AddField(QGridLayout* grid, int id, int row, int column) {
  grid->addWidget(binder().LabelFor(id), row, column);
  grid->addWidget(binder().WidgetFor(id), row, column + 1);
}

void SettingsDialog::CancelCommand() {
  if (detached()) return;
  ControlSet& controls = model().controls();
  if (controls.on_event) controls.on_event(ControlEvent{0, ControlAction::KeyEscape});
}

void RegisterSettingsDialogs(QtWindowHost& host) {
  host.Register("CDlgSettings", MakeFactory<CDlgSettings, SettingsDialog>());
  host.Register("CDlgExtAttributes", MakeFactory<CDlgExtAttributes, ExtAttributesDialog>());
  host.Register("CDlgFractExits", MakeFactory<CDlgFractExits, FractExitsDialog>());
}

}  // namespace kestrun::qt
