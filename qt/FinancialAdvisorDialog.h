#pragma once

#include "qt/ModelDialog.h"

namespace kestrun {
class CDlgFinancialAdvisor;
}

namespace kestrun::qt {

class QtWindowHost;

// "Financial Advisor": the three documents one above the other, each under
// its label and as tall as the others, with OK and Cancel below.
class FinancialAdvisorDialog : public ModelDialog {
  Q_OBJECT
 public:
  explicit FinancialAdvisorDialog(CDlgFinancialAdvisor& dialog, QWidget* parent = nullptr);
};

void RegisterFinancialAdvisorDialog(QtWindowHost& host);

}  // namespace kestrun::qt
