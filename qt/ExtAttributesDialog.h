#pragma once

#include "qt/ModelDialog.h"

namespace kestrun {
class CDlgExtAttributes;
}

namespace kestrun::qt {

// "Ext.Attributes: Defaults": the four edited attributes, the trigger method
// explanation, and OK, Cancel and "IB API Web Help".
class ExtAttributesDialog : public ModelDialog {
  Q_OBJECT
 public:
  explicit ExtAttributesDialog(CDlgExtAttributes& dialog, QWidget* parent = nullptr);
};

}  // namespace kestrun::qt
