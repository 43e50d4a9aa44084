#include "ui/CKestrunApp.h"

#include <memory>
#include <string>

#include "ui/CDlgSession.h"
#include "ui/CKestrunDlg.h"

namespace kestrun {

CKestrunApp::CKestrunApp(Services& services, BrokerApiReport broker_api)
    : services_(services), broker_api_(broker_api) {}

bool CKestrunApp::CheckBrokerApi(const BrokerApiReport& report, Prompter& prompter) {
  if (!report.available) {
    prompter.Tell(kApiMissing);
    return false;
  }
  // An unknown version is no reason to refuse.
  if (report.major && report.minor &&
      VersionNumber(*report.major, *report.minor) < kMinimumVersion) {
    prompter.Tell(kApiTooOld, PromptIcon::Error);
    return false;
  }
  return true;
}

std::string CKestrunApp::StoreUnusableText(const RegistryStore& store) {
  return "The settings store " +
         (store.FilePath().empty() ? std::string("(no location)") : store.FilePath()) +
         " cannot be used (" + store.FallbackReason() +
         ").\nKestrun runs on its default settings: settings and order ids will not be kept, so a "
         "restart "
         "will not find the orders that are working.";
}

int CKestrunApp::InitInstance() {
  if (!CheckBrokerApi(broker_api_, services_.prompter)) return 1;
  // Said before anything else opens: the trader decides with it whether to
  // trade at all.
  if (services_.registry_store.IsFallback()) {
    services_.prompter.Tell(StoreUnusableText(services_.registry_store), PromptIcon::Warning);
  } else if (!services_.registry_store.StartNotice().empty()) {
    services_.prompter.Tell(services_.registry_store.StartNotice(), PromptIcon::Warning);
  }

  auto session =
      std::make_unique<CDlgSession>(services_.registry_store, services_.timers, services_.prompter,
                                    services_.clock, services_.clock_setter);
  session->OnInitDialog();
  // A dialog ended by anything but Proceed (its Close, or a host that shut
  // it) starts nothing.
  const DialogResult session_result = services_.windows.RunModal(*session);
  int accounts = session_result == DialogResult::Ok ? session->number_of_accounts() : 0;
  if (accounts > 3) accounts = 1;
  if (accounts <= 0) return 0;
  linked_accounts_ = accounts;

  auto main_window =
      std::make_unique<CKestrunDlg>(services_, session->session_number(), linked_accounts_);
  const CKestrunDlg::InitOutcome outcome = main_window->OnInitDialog();
  int exit_code = 0;
  if (outcome == CKestrunDlg::InitOutcome::LinksFailed) {
    // The window could not be set up: what a run that "returns 0" means here.
    services_.prompter.Tell(kCannotStart);
    exit_code = 1;
  } else if (outcome == CKestrunDlg::InitOutcome::Ready) {
    if (on_main_window) on_main_window(*main_window);
    // The window is made before its run and destroyed after its own
    // destruction handler, as a dialog window lives: that handler still
    // finds it where the trader left it and stores that position.
    services_.windows.Create(*main_window);
    services_.windows.RunMain(*main_window);
    main_window->OnDestroy();
    services_.windows.Destroy(*main_window);
  }
  main_window.reset();
  session.reset();
  return exit_code;
}

}  // namespace kestrun
