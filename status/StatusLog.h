#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Clock.h"
#include "platform/Speaker.h"
#include "platform/WindowHost.h"
#include "status/CDlgInfo.h"
#include "status/LogFiles.h"
#include "status/StatusReporter.h"

namespace kestrun {

// The program's one StatusReporter: the status window (created on first use,
// shown, hidden, destroyed with its pointer cleared) and the two daily logs.
class StatusLog final : public StatusReporter {
 public:
  StatusLog(const Clock& clock, Speaker& speaker, WindowHost& host, InfoPositionStore& positions);
  ~StatusLog() override;
  StatusLog(const StatusLog&) = delete;
  StatusLog& operator=(const StatusLog&) = delete;

  // StatusReporter. A status line while no status window exists is lost
  // (no row, no sound).
  // An Alert is also pinned above the list until seen. Every line, even a
  // repeated one, may be a new event (a second order with the same text).
  void AddStatusLine(std::string_view text, StatusKind kind) override;
  void AddReport(std::string_view subject, std::string_view text, StatusKind kind) override;
  void WriteLog(std::string_view text) override;
  void WriteTradeLog(std::string_view text) override;

  // Log folders inside the JTS folder (empty JTS folder: no logs), then the
  // file name of today; posts "Log file: " + name.
  void InitLogFiles(std::string_view jts_folder, std::string_view session_text);
  const LogFiles& log_files() const { return logs_; }

  // The "Info" button and every connection attempt.
  void ShowStatusWindow();
  // Closes the window as its Close button does (the main window's destruction).
  void DestroyStatusWindow();
  // Null while the window is absent.
  CDlgInfo* status_window() { return window_.get(); }
  const CDlgInfo* status_window() const { return window_.get(); }

  // A news bulletin from the console: "IB_MSG:" + text as a Notice.
  void OnNewsBulletin(std::string_view message);

  // The PopupStatus setting: every status line shows the window again.
  void SetPopup(bool popup) { popup_ = popup; }
  bool popup() const { return popup_; }
  const std::string& last_alert_text() const { return last_alert_text_; }

  // Called for every Alert line shown (the main window enables its action
  // buttons again).
  std::function<void()> on_alert;
  // Called for every line shown in the status window, with its kind (the
  // scripted user echoes them).
  std::function<void(std::string_view text, StatusKind kind)> on_status_line;
  // Called when the trader closes the status window (its Close), so that
  // the keyboard goes back to the window the trader trades from.
  std::function<void()> on_closed_by_trader;

  static constexpr std::string_view kTrappedErrorsNotice =
      "ERRORS: 505/506 ARE TRAPPED IN THIS VERSION PENDING BUG FIX IN THE API...";
  static constexpr std::string_view kPaperTradingNotice =
      "PLEASE ALWAYS TRY PLACING AN ORDER ON A PAPER TRADING ACCOUNT AFTER UPGRADING IB TWS OR API";
  static constexpr std::string_view kNewsPrefix = "IB_MSG:";
  static constexpr std::string_view kLogFilePrefix = "Log file: ";
  static constexpr int kAlertBeep_hz = 100;
  static constexpr int kAlertBeep_ms = 250;
  static constexpr int kNoticeBeep_hz = 250;
  static constexpr int kNoticeBeep_ms = 150;

 private:
  void HideWindow();
  void CloseWindow();
  void FreeClosedWindows();

  // "%H:%M:%S" now, the time a line is posted at.
  std::string TimeText() const;

  const Clock& clock_;
  Speaker& speaker_;
  WindowHost& host_;
  InfoPositionStore& positions_;
  LogFiles logs_;
  std::unique_ptr<CDlgInfo> window_;
  // A window closed from inside its own handler is freed at the next call.
  std::unique_ptr<CDlgInfo> closed_window_;
  bool popup_ = false;
  std::string last_alert_text_;
  // The last text shown for each subject of AddReport (cleared with the list).
  std::map<std::string, std::string, std::less<>> last_reports_;
};

// "Alert", "Notice" or "Info".
std::string_view StatusKindName(StatusKind kind);

}  // namespace kestrun
