/*
 * Posts the program's messages to a status window and passes log text to two log files that work
 * with or without a window. Reports are filtered by subject and then join the ordinary status
 * lines, which become rows, sounds and callbacks. ShowStatusWindow has to run first, since a line
 * posted without a window is dropped. A closed window is parked in closed_window_, and the next
 * call from outside frees it.
 */
#include "status/StatusLog.h"

#include "kit/Format.h"

namespace kestrun {

std::string_view StatusKindName(StatusKind kind) {
  switch (kind) {
    case StatusKind::Alert:
      return "Alert";
    case StatusKind::Notice:
      return "Notice";
    default:
      return "Info";
  }
}

StatusLog::StatusLog(const Clock& clock, Speaker& speaker, WindowHost& host,
                     InfoPositionStore& positions)
    : clock_(clock), speaker_(speaker), host_(host), positions_(positions), logs_(clock) {}

std::string StatusLog::TimeText() const {
  const LocalTime now = clock_.Local();
  return Format("%02d:%02d:%02d", now.hour, now.minute, now.second);
}

// Compares the text after PrintableText, and only with the last one for that subject: "Sent",
// "Sent", "Filled", "Sent" passes on three lines. Nothing is remembered while the window is
// absent, so a report lost then does not hold back the same text later.
void StatusLog::AddReport(std::string_view subject, std::string_view text, StatusKind kind) {
  FreeClosedWindows();
  if (!window_) return;
  const std::string printable = PrintableText(text);
  auto it = last_reports_.find(subject);
  if (it != last_reports_.end() && it->second == printable) return;
  last_reports_[std::string(subject)] = printable;
  AddStatusLine(printable, kind);
}

StatusLog::~StatusLog() {
  if (window_) {
    // The host must not keep a widget over a window that is going away.
    host_.Destroy(*window_);
  }
}

void StatusLog::AddStatusLine(std::string_view raw_text, StatusKind kind) {
  FreeClosedWindows();
  if (!window_) return;
  const std::string printable = PrintableText(raw_text);
  // The view points into the local copy, so a callback that wants to keep the text must copy it.
  const std::string_view text = printable;
  // Before the repeat test, so a dropped repeated alert still brings the
  // window up.
  if (popup_) host_.Show(*window_);
  const std::string time = TimeText();
  if (kind == StatusKind::Alert) {
    if (text == last_alert_text_) return;
    last_alert_text_ = std::string(text);
    window_->InsertStatusRow(text, StatusKind::Alert, time);
    window_->PinAlert(text, time);
    speaker_.Beep(kAlertBeep_hz, kAlertBeep_ms);
    // The callbacks come last, when the row and the pinned alert are already in the window.
    if (on_status_line) on_status_line(text, StatusKind::Alert);
    if (on_alert) on_alert();
    return;
  }
  if (kind == StatusKind::Notice) {
    window_->InsertStatusRow(text, StatusKind::Notice, time);
    speaker_.Beep(kNoticeBeep_hz, kNoticeBeep_ms);
    if (on_status_line) on_status_line(text, StatusKind::Notice);
    return;
  }
  window_->InsertStatusRow(text, StatusKind::Info, time);
  if (on_status_line) on_status_line(text, StatusKind::Info);
}

void StatusLog::WriteLog(std::string_view text) { logs_.WriteLog(text); }
void StatusLog::WriteTradeLog(std::string_view text) { logs_.WriteTradeLog(text); }

void StatusLog::InitLogFiles(std::string_view jts_folder, std::string_view session_text) {
  if (jts_folder.empty()) {
    // Empty folders turn both logs off, yet Init below still composes a file name for the status
    // line.
    logs_.SetFolders({}, {});
  } else {
    // With "/home/a/Jts" the general log folder becomes "/home/a/Jts/KESTRUN_Log/"; LogFiles
    // appends the file name directly, so the final slash is required.
    std::string base(jts_folder);
    if (base.back() != '/') base += '/';
    logs_.SetFolders(base + std::string(LogFiles::kGeneralFolderName) + "/",
                     base + std::string(LogFiles::kTradeFolderName) + "/");
  }
  logs_.Init(session_text);
  const std::string line = std::string(kLogFilePrefix) + logs_.file_name();
  WriteLog(line);
  AddStatusLine(line, StatusKind::Info);
}

void StatusLog::ShowStatusWindow() {
  FreeClosedWindows();
  if (window_) {
    host_.Show(*window_);
    window_->controls().SetEnabled(CDlgInfo::kStatusListId, true);
    host_.Raise(*window_);
    return;
  }
  window_ = std::make_unique<CDlgInfo>();
  CDlgInfo& w = *window_;
  last_reports_.clear();
  w.on_hide = [this] { HideWindow(); };
  // A cleared list shows the next report of every subject again.
  w.on_clear = [this] { last_reports_.clear(); };
  // This handler is stored in the window it closes. CloseWindow only parks that window, which
  // keeps the handler alive for its second statement.
  w.on_close = [this] {
    CloseWindow();
    if (on_closed_by_trader) on_closed_by_trader();
  };
  host_.Create(w);
  Rect outer = host_.Geometry(w);
  // A host without a usable size gets the initial one. A stored position then replaces only left
  // and top, so 0 x 0 with a saved (40, 60) gives the initial size at (40, 60).
  if (outer.width <= 0 || outer.height <= 0) {
    outer.width = CDlgInfo::kInitialWidth_px;
    outer.height = CDlgInfo::kInitialHeight_px;
  }
  if (auto position = positions_.Load()) {
    host_.Move(w, position->first, position->second);
    outer.left = position->first;
    outer.top = position->second;
  }
  w.OnInitDialog(outer);
  host_.Show(w);
  AddStatusLine(kTrappedErrorsNotice, StatusKind::Notice);
  AddStatusLine(kPaperTradingNotice, StatusKind::Notice);
}

void StatusLog::DestroyStatusWindow() {
  FreeClosedWindows();
  if (window_) CloseWindow();
  // Frees the window just closed at once, so this method must not be called from one of the
  // window's own handlers.
  FreeClosedWindows();
}

void StatusLog::OnNewsBulletin(std::string_view message) {
  AddStatusLine(std::string(kNewsPrefix) + std::string(message), StatusKind::Notice);
}

void StatusLog::HideWindow() {
  if (window_) host_.Hide(*window_);
}

void StatusLog::CloseWindow() {
  if (!window_) return;
  CDlgInfo& w = *window_;
  // The host knows where the trader left the window; fall back on the last
  // rectangle the window itself saw.
  const Rect outer = host_.Geometry(w);
  // Geometry has to be read before Destroy; an empty rectangle must not overwrite the remembered
  // one, which is what gets saved.
  if (outer.width > 0 && outer.height > 0) w.RememberRect(outer);
  host_.Destroy(w);
  positions_.Save(w.remembered_rect().left, w.remembered_rect().top);
  // This may run inside the window's own button handler: keep the object
  // alive until the next call comes in from outside.
  closed_window_ = std::move(window_);
}

void StatusLog::FreeClosedWindows() { closed_window_.reset(); }

}  // namespace kestrun
