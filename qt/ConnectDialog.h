#pragma once

#include "qt/DialogWidget.h"

namespace kestrun {
class CDlgConnect;
}

namespace kestrun::qt {

class QtWindowHost;

// "Connect Parameters for Tws%i": host, port, client id, the "Account
// Specifics" box with the order size it shows, and the note about ports.
// Everything it shows and does is the CDlgConnect model's; the widget only
// lays it out.
class ConnectDialog : public DialogWidget {
  Q_OBJECT
 public:
  explicit ConnectDialog(CDlgConnect& dialog, QWidget* parent = nullptr);
};

// Makes the host put a ConnectDialog over every CDlgConnect.
void RegisterConnectDialog(QtWindowHost& host);

}  // namespace kestrun::qt
