/*
 * Builds the two price windows and tells the host how to make them. Each constructor takes its
 * controls from the binder it gets through ModelDialog, lays them out in a grid above a row of
 * buttons, and syncs the binder last. The host calls the registered factories when it needs a
 * widget for a window of that kind.
 */
#include "qt/PriceWindows.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "qt/Icons.h"
#include "qt/PriceFieldWidget.h"
#include "qt/QtWindowHost.h"
#include "trading/CDlgSLEntry.h"
#include "trading/CDlgSLExits.h"

namespace kestrun::qt {

namespace {

// A binder-made button placed in `layout`, with an icon where one fits.
QWidget* PlaceButton(ControlBinder& binder, int id, QBoxLayout* layout,
                     const char* icon = nullptr) {
  // An id the binder has no widget for adds nothing to the layout, and the caller gets null.
  QWidget* w = binder.WidgetFor(id);
  if (w == nullptr) return nullptr;
  if (auto* button = qobject_cast<QAbstractButton*>(w); button != nullptr && icon != nullptr) {
    button->setIcon(Icon(icon));
  }
  layout->addWidget(w);
  return w;
}

}  // namespace

EntryPriceWindow::EntryPriceWindow(CDlgSLEntry& window, QWidget* parent)
    : ModelDialog(window, parent) {
  // On top of the others, its own window beside the main one; no close
  // button on its caption, as its buttons say what closing does.
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                 Qt::WindowTitleHint);
  ControlBinder& b = binder();
  auto* outer = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  limit_ = new PriceFieldWidget(b, window.limit_field(), this);
  stop_ = new PriceFieldWidget(b, window.stop_field(), this);
  int row = 0;
  // The label is looked up by the edit box's id, so each field is paired with that id. A missing
  // label leaves column 0 empty; the field still takes its row.
  for (auto [field, id] :
       {std::pair{limit_, CDlgSLEntry::kLimitEdit}, std::pair{stop_, CDlgSLEntry::kStopEdit}}) {
    if (QLabel* label = b.LabelFor(id)) grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1);
    ++row;
  }
  outer->addLayout(grid);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  PlaceButton(b, CDlgSLEntry::kAdjust, buttons, "entry-prices");
  PlaceButton(b, CDlgSLEntry::kAdjustAndClose, buttons, "entry-prices");
  PlaceButton(b, CDlgSLEntry::kCancelOrder, buttons, "cancel");
  PlaceButton(b, CDlgSLEntry::kJustClose, buttons, "close");
  outer->addLayout(buttons);
  b.SyncNow();
}

ExitPriceWindow::ExitPriceWindow(CDlgSLExits& window, QWidget* parent)
    : ModelDialog(window, parent) {
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  ControlBinder& b = binder();
  auto* outer = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  // One index picks the row's check box, field and buttons. fields_ holds four, so kRows must not
  // exceed that.
  for (int row = 0; row < CDlgSLExits::kRows; ++row) {
    const auto r = static_cast<std::size_t>(row);
    if (QWidget* check = b.WidgetFor(CDlgSLExits::kCheck[r])) grid->addWidget(check, row, 0);
    fields_[r] = new PriceFieldWidget(b, window.field(row), this);
    grid->addWidget(fields_[r], row, 1);
    if (QWidget* apply = b.WidgetFor(CDlgSLExits::kApply[r])) grid->addWidget(apply, row, 2);
    // Row 0 has no cancel button, so its column 3 stays empty.
    if (row > 0) {
      if (QWidget* cancel = b.WidgetFor(CDlgSLExits::kCancel[r])) grid->addWidget(cancel, row, 3);
    }
  }
  // Spare width goes to the price fields, where the trackbar takes it up.
  grid->setColumnStretch(1, 1);
  outer->addLayout(grid);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  PlaceButton(b, CDlgSLExits::kApplyAllAndClose, buttons, "exit-prices");
  PlaceButton(b, CDlgSLExits::kClose, buttons, "close");
  outer->addLayout(buttons);
  b.SyncNow();
}

void RegisterPriceWindows(QtWindowHost& host) {
  // The host finds a factory by the window's Kind(), so this text must match it exactly. For a
  // model of another class the factory gives null, and the host falls back to a generic window.
  host.Register("CDlgSLEntry", [](Window& w) -> QWidget* {
    auto* model = dynamic_cast<CDlgSLEntry*>(&w);
    return model == nullptr ? nullptr : new EntryPriceWindow(*model);
  });
  host.Register("CDlgSLExits", [](Window& w) -> QWidget* {
    auto* model = dynamic_cast<CDlgSLExits*>(&w);
    return model == nullptr ? nullptr : new ExitPriceWindow(*model);
  });
}

}  // namespace kestrun::qt
