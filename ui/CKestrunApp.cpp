#include "ui/CKestrunApp.h"

#include <memory>
#include <string>

#include "platform/SessionLock.h"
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

std::string CKestrunApp::SessionTakenText(int session, const std::string& lock_path,
                                          const std::string& why) {
  const std::string name = "Session " + std::to_string(session);
  if (!why.empty()) {
    return name + " cannot be locked for this Kestrun (" + lock_path + ": " + why +
           ").\nChoose another session, or mend the folder of the settings store.";
  }
  return name + " is already run by another Kestrun (it holds " + lock_path +
         ").\nTwo programs on one session would send orders under the same stored ids: close "
         "the other Kestrun, or choose another session.";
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

  std::unique_ptr<CDlgSession> session;
  std::unique_ptr<SessionLock> lock;
  int accounts = 0;
  for (;;) {
    session =
        std::make_unique<CDlgSession>(services_.registry_store, services_.timers,
                                      services_.prompter, services_.clock, services_.clock_setter);
    session->OnInitDialog();
    // A dialog ended by anything but Proceed (its Close, or a host that
    // shut it) starts nothing.
    const DialogResult session_result = services_.windows.RunModal(*session);
    accounts = session_result == DialogResult::Ok ? session->number_of_accounts() : 0;
    if (accounts > 3) accounts = 1;
    if (accounts <= 0) return 0;
    // Two programs on one session would share its stored order ids and
    // send under the same ones: the second is refused, and the trader may
    // choose another session.
    const std::string lock_path =
        SessionLock::PathFor(services_.registry_store.FilePath(), session->session_number());
    if (lock_path.empty()) break;
    std::string why;
    lock = SessionLock::TryAcquire(lock_path, why);
    if (lock) break;
    services_.prompter.Tell(SessionTakenText(session->session_number(), lock_path, why),
                            PromptIcon::Warning);
  }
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
