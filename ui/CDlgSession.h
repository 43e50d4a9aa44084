#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "config/CRegistry.h"
#include "kit/Controls.h"
#include "kit/ReportList.h"
#include "platform/Clock.h"
#include "platform/ClockSetter.h"
#include "platform/Prompter.h"
#include "platform/TimeServer.h"
#include "platform/Timers.h"
#include "ui/ClockSync.h"
#include "ui/SystemMenu.h"

namespace kestrun {

class RegistryStore;

// The session dialog: session number and number of linked accounts, before
// the main window. Proceed ends it with OK, Close with Cancel.
class CDlgSession final : public DialogModel, public HasSystemMenu {
 public:
  static constexpr int kProceedId = 1;  // OK
  static constexpr int kCloseId = 2;    // Cancel
  static constexpr int kTimeSyncId = 1013;
  static constexpr int kSyncTimerId = 1;
  static constexpr int kSyncTimerPeriod_ms = 1000;
  static constexpr int kSessionGroupId = 1101;
  static constexpr int kSessionNumberId = 1010;
  static constexpr int kAccountsId = 1075;
  static constexpr int kStatusListId = 1008;
  static constexpr int kNoteId = 1102;
  static constexpr int kClearAllCommand = 111;

  static constexpr std::string_view kAccountsCaption = "Number of IB Accounts to link to:";
  static constexpr std::string_view kClearAllText = "Clear All Registry Settings";
  static constexpr std::string_view kNote =
      "NOTE: 1st IB account must subscribe to Market Data in order to receive ticker data and "
      "process orders correctly.";
  static constexpr std::string_view kNotAnInteger = "Please enter an integer.";
  static constexpr std::string_view kWait = "Wait";

  // Opens (creating) session 1's three keys, so they always exist. "Time
  // Sync" sets the machine's clock through `clock_setter` (none: it cannot
  // be set) and shows the time of `clock`.
  CDlgSession(RegistryStore& store, Timers& timers, Prompter& prompter, const Clock& clock,
              std::shared_ptr<ClockSetter> clock_setter, TimeServerLimits time_server = {});
  ~CDlgSession() override;
  CDlgSession(const CDlgSession&) = delete;
  CDlgSession& operator=(const CDlgSession&) = delete;
  std::string_view Kind() const override { return "CDlgSession"; }
  SystemMenu& system_menu() override { return menu_; }

  // Dialog initialisation: session 1's stored number of accounts and time
  // server, the caption, the menu entry.
  void OnInitDialog();

  // Handlers (also reachable through controls().Act and the menu).
  void OnProceed();
  void OnClose();
  void OnAccountsChanged();
  void OnClearAllRegistrySettings();
  // "Time Sync": one attempt to set the PC clock from the time server.
  void OnTimeSync();
  void OnSyncTimer();  // timer 1, every second from the first attempt on

  int session_number() const { return session_number_; }
  const std::string& session_text() const { return session_text_; }
  // 1..3 after Proceed, 0 after Close.
  int number_of_accounts() const { return number_of_accounts_; }
  const std::string& time_server_host() const { return time_server_host_; }
  ReportList& status_list() { return status_list_; }
  const ClockSync& clock_sync() const { return clock_sync_; }

 private:
  void OnControlEvent(const ControlEvent& event);
  void StopClockSync();

  CRegistry registry_;
  Timers& timers_;
  Prompter& prompter_;
  const Clock& clock_;
  SystemMenu menu_;
  ReportList status_list_;
  int session_number_ = 1;
  std::string session_text_ = "1";
  int number_of_accounts_ = 1;
  std::string time_server_host_;
  ClockSync clock_sync_;
};

}  // namespace kestrun
