#pragma once

#include "qt/ModelDialog.h"

class QGridLayout;

namespace kestrun {
class CDlgSettings;
}

namespace kestrun::qt {

class QtWindowHost;

// "Ticker Settings, Order Defaults & Other settings", laid out as the form
// always was: ticker description, exit settings, volume alerts, log settings
// beside the extended attributes button, trading mode, time server, the help
// buttons and "Close", and the note. Everything it shows and does is the
// CDlgSettings model's.
class SettingsDialog : public ModelDialog {
  Q_OBJECT
 public:
  explicit SettingsDialog(CDlgSettings& dialog, QWidget* parent = nullptr);

  // The form has no close box: Esc and the title bar reach the model's
  // cancel command (the extended attributes), which never ends the dialog.
  void CancelCommand() override;

 private:
  // Label and field of control `id` in row `row`, columns `column`, `column` + 1.
  void AddField(QGridLayout* grid, int id, int row, int column);
};

// Makes the host put the settings, extended attributes and fractional exits
// widgets over their core dialogs.
void RegisterSettingsDialogs(QtWindowHost& host);

}  // namespace kestrun::qt
