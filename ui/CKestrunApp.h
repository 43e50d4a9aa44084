#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "broker/CTws.h"
#include "config/RegistryStore.h"
#include "ui/Services.h"

namespace kestrun {

class CDlgSession;
class CKestrunDlg;

// The application: broker-layer check, session dialog, main window, exit.
class CKestrunApp {
 public:
  CKestrunApp(Services& services, BrokerApiReport broker_api);

  // The whole start-up and the run of the main window. Returns the process
  // exit code: 0 after a normal end (the session dialog closed or the main
  // window closed), 1 when the start-up could not go on.
  int InitInstance();

  // The broker-layer check; shows its message and returns false when the
  // program must not start.
  static bool CheckBrokerApi(const BrokerApiReport& report, Prompter& prompter);
  // major * 10 + minor: 8.7 -> 87, 8.10 -> 90.
  static int VersionNumber(int major, int minor) { return major * 10 + minor; }
  static constexpr int kMinimumVersion = 87;
  // The message box of a settings store that cannot be used: what is
  // wrong, the file, and what that costs.
  static std::string StoreUnusableText(const RegistryStore& store);
  // Why a session cannot be run: another Kestrun holds its lock (`why`
  // empty), or the lock file cannot be made.
  static std::string SessionTakenText(int session, const std::string& lock_path,
                                      const std::string& why);

  int linked_accounts() const { return linked_accounts_; }

  // Called with the main window once it is set up and before it runs.
  std::function<void(CKestrunDlg&)> on_main_window;

  static constexpr std::string_view kApiMissing =
      "Please make sure the latest compatible IB API is installed!!!";
  static constexpr std::string_view kApiTooOld =
      "Please first install/update to IB API v8.7 or above";
  static constexpr std::string_view kCannotStart =
      "Kestrun prog can't start correctly. Please check latest compatible IB API has been "
      "installed";

 private:
  Services& services_;
  BrokerApiReport broker_api_;
  int linked_accounts_ = 1;
};

}  // namespace kestrun
