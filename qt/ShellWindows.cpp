#include "qt/ShellWindows.h"

#include "qt/ConnectDialog.h"
#include "qt/DepthWidgets.h"
#include "qt/FinancialAdvisorDialog.h"
#include "qt/JournalWindowWidget.h"
#include "qt/MainWindowWidget.h"
#include "qt/PriceWindows.h"
#include "qt/QtWindowHost.h"
#include "qt/SessionDialogWidget.h"
#include "qt/SettingsDialog.h"
#include "qt/StatusWindowWidget.h"
#include "status/CDlgInfo.h"
#include "ui/CDlgAbout.h"
#include "ui/CDlgJournal.h"
#include "ui/CDlgSession.h"
#include "ui/CKestrunDlg.h"

namespace kestrun::qt {

namespace {

template <typename Model, typename Widget>
QtWindowHost::Factory MakeFactory() {
  return [](Window& window) -> QWidget* {
    auto* model = dynamic_cast<Model*>(&window);
    return model == nullptr ? nullptr : new Widget(*model);
  };
}

}  // namespace

void RegisterShellWindows(QtWindowHost& host) {
  host.Register("CKestrunDlg", MakeFactory<CKestrunDlg, MainWindowWidget>());
  host.Register("CDlgInfo", MakeFactory<CDlgInfo, StatusWindowWidget>());
  host.Register("CDlgSession", MakeFactory<CDlgSession, SessionDialogWidget>());
  host.Register("CDlgAbout", MakeFactory<CDlgAbout, AboutWidget>());
  host.Register("CDlgJournal", MakeFactory<CDlgJournal, JournalWindowWidget>());
  RegisterConnectDialog(host);
  RegisterFinancialAdvisorDialog(host);
  RegisterSettingsDialogs(host);
  RegisterDepthWindows(host);
  RegisterPriceWindows(host);
}

}  // namespace kestrun::qt
