#pragma once

#include "qt/ModelDialog.h"

namespace kestrun {
class CDlgFractExits;
}

namespace kestrun::qt {

// "Fractional Exits (Limit Orders)": three rows of contracts and points under
// their heading, the total, OK and Cancel.
class FractExitsDialog : public ModelDialog {
  Q_OBJECT
 public:
  explicit FractExitsDialog(CDlgFractExits& dialog, QWidget* parent = nullptr);
};

}  // namespace kestrun::qt
