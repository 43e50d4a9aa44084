#pragma once

#include "qt/ModelDialog.h"

namespace kestrun {
class CDlgSession;
}

namespace kestrun::qt {

// The session dialog: session number, number of linked accounts, the
// market-data note, the clock synchronisation's status list and Proceed /
// Close / Time Sync; "Clear All Registry Settings" sits in its menu.
class SessionDialogWidget : public ModelDialog {
  Q_OBJECT
 public:
  explicit SessionDialogWidget(CDlgSession& dlg, QWidget* parent = nullptr);
};

// The About box: its text and the icon button that closes it.
class AboutWidget : public ModelDialog {
  Q_OBJECT
 public:
  explicit AboutWidget(DialogModel& about, QWidget* parent = nullptr);
};

}  // namespace kestrun::qt
