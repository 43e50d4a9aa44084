#pragma once

#include <array>

#include "qt/ModelDialog.h"

namespace kestrun {
class CDlgSLEntry;
class CDlgSLExits;
}  // namespace kestrun

namespace kestrun::qt {

class PriceFieldWidget;
class QtWindowHost;

// The entry price window: the limit and the stop price fields above its
// four buttons. A tool window on top of the others, with no close button:
// Enter is "Adjust Prices & Close", Esc "Cancel Open Order".
class EntryPriceWindow : public ModelDialog {
  Q_OBJECT
 public:
  explicit EntryPriceWindow(CDlgSLEntry& window, QWidget* parent = nullptr);

  PriceFieldWidget* limit_field() const { return limit_; }
  PriceFieldWidget* stop_field() const { return stop_; }

 private:
  PriceFieldWidget* limit_ = nullptr;
  PriceFieldWidget* stop_ = nullptr;
};

// The exit price window: a row per exit (check box, price field, apply
// button, and for the limit targets a cancel button), then "apply all and
// close" and "close". Enter, Esc and the close button hide it.
class ExitPriceWindow : public ModelDialog {
  Q_OBJECT
 public:
  explicit ExitPriceWindow(CDlgSLExits& window, QWidget* parent = nullptr);

  PriceFieldWidget* field(int row) const { return fields_[static_cast<std::size_t>(row)]; }

 private:
  std::array<PriceFieldWidget*, 4> fields_{};
};

void RegisterPriceWindows(QtWindowHost& host);

}  // namespace kestrun::qt
