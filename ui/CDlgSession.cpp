#include "ui/CDlgSession.h"

#include <charconv>
#include <optional>

#include "config/Catalogue.h"
#include "kit/ControlBuilders.h"
#include "kit/Format.h"

namespace kestrun {
namespace {

constexpr catalogue::Key kSessionKeys[] = {catalogue::Key::DefaultSettings, catalogue::Key::Connect,
                                           catalogue::Key::LastOrders};

// A whole decimal integer, blanks around it allowed; nothing else.
std::optional<int> ParseInteger(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

CDlgSession::CDlgSession(RegistryStore& store, Timers& timers, Prompter& prompter,
                         const Clock& clock, std::shared_ptr<ClockSetter> clock_setter,
                         TimeServerLimits time_server)
    : registry_(store),
      timers_(timers),
      prompter_(prompter),
      clock_(clock),
      clock_sync_(std::move(clock_setter), time_server) {
  registry_.SetRoot(RegRoot::LocalMachine);
  for (catalogue::Key key : kSessionKeys) registry_.OpenKey(catalogue::SessionKey(1, key), true);

  controls().Add(controls::Make(kSessionGroupId, ControlKind::Group, "Session"));
  Control number = controls::Make(kSessionNumberId, ControlKind::Edit);
  number.text = "1";
  controls().Add(std::move(number));
  Control accounts = controls::Make(kAccountsId, ControlKind::Combo);
  accounts.items = {"1", "2", "3"};
  controls().Add(std::move(accounts));
  controls().Add(controls::List(kStatusListId, status_list_));
  controls().Add(controls::Make(kNoteId, ControlKind::Label, std::string(kNote)));
  controls().Add(controls::Button(kProceedId, "Proceed"));
  controls().Add(controls::Button(kCloseId, "Close"));
  controls().Add(controls::Button(kTimeSyncId, "Time Sync"));
  status_list_.AddColumn("", 300);
  controls().on_event = [this](const ControlEvent& e) { OnControlEvent(e); };
  menu_.on_command = [this](int id) {
    if (id == kClearAllCommand) OnClearAllRegistrySettings();
  };
}

CDlgSession::~CDlgSession() { StopClockSync(); }

void CDlgSession::OnInitDialog() {
  int index = 0;
  // The session text is "1" here: the dialog always opens on session 1.
  if (registry_.OpenKey(catalogue::SessionKey(session_text_, catalogue::Key::DefaultSettings),
                        true)) {
    time_server_host_ = catalogue::ReadSetting(registry_, catalogue::kITS);
    index = catalogue::ReadSetting(registry_, catalogue::kNumIBAccs);
  } else {
    time_server_host_ = std::string(catalogue::kITS.default_value);
  }
  if (index < 0 || index > 2) index = 0;
  controls().Select(kAccountsId, index);
  SetCaption(std::string(kAccountsCaption));
  if (menu_.Find(kClearAllCommand) == nullptr) {
    menu_.AppendSeparator();
    menu_.Append(kClearAllCommand, std::string(kClearAllText));
  }
}

void CDlgSession::OnAccountsChanged() {
  SetCaption(std::string(kAccountsCaption) + std::string(controls().Text(kAccountsId)));
}

void CDlgSession::OnProceed() {
  const std::optional<int> number = ParseInteger(controls().Text(kSessionNumberId));
  if (!number) {
    // The field must hold a number before the dialog can end.
    prompter_.Ask(kNotAnInteger, Prompter::kProgramCaption, PromptButtons::Ok, PromptIcon::Warning);
    controls().RequestFocus(kSessionNumberId);
    return;
  }
  session_number_ = *number;
  session_text_ = std::to_string(session_number_);
  number_of_accounts_ = ParseInteger(controls().Text(kAccountsId)).value_or(0);
  // A new session has no key yet: nothing is stored for it on its first start.
  if (registry_.OpenKey(catalogue::SessionKey(session_text_, catalogue::Key::DefaultSettings),
                        false)) {
    catalogue::WriteSetting(registry_, catalogue::kNumIBAccs, number_of_accounts_ - 1);
    catalogue::WriteSetting(registry_, catalogue::kITS, time_server_host_);
  }
  StopClockSync();
  EndDialog(DialogResult::Ok);
}

void CDlgSession::OnClose() {
  StopClockSync();
  number_of_accounts_ = 0;
  EndDialog(DialogResult::Cancel);
}

void CDlgSession::OnClearAllRegistrySettings() {
  // Uses the session text of the dialog, which stays "1" until Proceed.
  for (catalogue::Key key : kSessionKeys) {
    const std::string path = catalogue::SessionKey(session_text_, key);
    registry_.OpenKey(path, true);
    registry_.DeleteKey(path);
    registry_.CreateKey(path);
    registry_.OpenKey(path, false);
  }
}

void CDlgSession::OnTimeSync() {
  if (clock_sync_.running()) return;  // one attempt at a time; the dots go on
  status_list_.DeleteAllRows();
  timers_.Start(TimerKey{"session", kSyncTimerId}, kSyncTimerPeriod_ms, [this] { OnSyncTimer(); });
  clock_sync_.Start(time_server_host_);
  status_list_.InsertRow(0, kWait);
}

void CDlgSession::OnSyncTimer() {
  status_list_.Freeze();
  if (clock_sync_.running()) {
    const std::string line = status_list_.RowCount() > 0
                                 ? std::string(status_list_.Text(0, 0)) + "."
                                 : std::string(kWait);
    status_list_.DeleteAllRows();
    status_list_.AppendRow(line);
  } else {
    const int result = clock_sync_.result();
    status_list_.DeleteAllRows();
    if (result == clock_sync::kClockSet) {
      const LocalTime now = clock_.Local();
      status_list_.AppendRow(Format("%02d:%02d:%02d", now.hour, now.minute, now.second));
    } else {
      status_list_.AppendRow(clock_sync::OutcomeText(result));
    }
    // Beyond the outcome: how far the PC clock was off, also when it could not be set.
    if (const std::optional<std::int64_t> offset = clock_sync_.offset_s()) {
      status_list_.AppendRow(clock_sync::OffsetText(*offset, result == clock_sync::kClockSet));
    }
  }
  status_list_.Thaw();
}

void CDlgSession::StopClockSync() {
  // A running attempt is left to finish alone: it writes into its own
  // record, never into this dialog, and no longer sets the clock.
  clock_sync_.Abandon();
  timers_.Stop(TimerKey{"session", kSyncTimerId});
}

void CDlgSession::OnControlEvent(const ControlEvent& event) {
  switch (event.action) {
    case ControlAction::Click:
      if (event.id == kProceedId)
        OnProceed();
      else if (event.id == kCloseId)
        OnClose();
      else if (event.id == kTimeSyncId)
        OnTimeSync();
      return;
    case ControlAction::SelectionChanged:
      if (event.id == kAccountsId) OnAccountsChanged();
      return;
    case ControlAction::KeyEnter:
      OnProceed();
      return;
    case ControlAction::KeyEscape:
      OnClose();
      return;
    default:
      return;
  }
}

}  // namespace kestrun
