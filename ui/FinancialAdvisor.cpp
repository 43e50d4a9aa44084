#include "ui/FinancialAdvisor.h"

#include "broker/CTws.h"
#include "kit/Format.h"
#include "kit/MainWindowIds.h"

namespace kestrun {

namespace mw = main_window;

namespace {

constexpr int kGroups = 1;
constexpr int kProfiles = 2;
constexpr int kAliases = 3;

std::string Prefix(TwsIndex tws) { return Format("TWS%i FA: ", Number(tws)); }

}  // namespace

FinancialAdvisor::FinancialAdvisor(std::array<CTws*, 3> links, StatusReporter& status,
                                   WindowHost& windows, ControlSet& controls)
    : links_(links), status_(status), windows_(windows), controls_(controls) {
  // Allocation across sub-accounts is set in the console (or in the
  // allocation profiles document); the button stays, greyed out.
  controls_.SetEnabled(mw::kFaAllocation, false);
  // The list's rows are the account numbers; the selection is one of them.
  controls_.SetItems(mw::kFaAccountList, {"1", "2", "3"});
}

bool FinancialAdvisor::OnControlEvent(const ControlEvent& e) {
  switch (e.id) {
    case mw::kFa:
      if (e.action == ControlAction::Click) RequestDocuments();
      return true;
    case mw::kFaAccounts:
      if (e.action == ControlAction::Click) RequestManagedAccounts();
      return true;
    case mw::kFaAllocation:
      return true;
    case mw::kFaAccountList:
      // A click on an account number selects it; a click beside the rows keeps the selection.
      if (e.action == ControlAction::CellClick && e.row >= 0 && e.row < 3)
        controls_.Select(mw::kFaAccountList, e.row);
      return true;
    default:
      return false;
  }
}

std::optional<TwsIndex> FinancialAdvisor::ChosenConsole() const {
  const int row = controls_.Selected(mw::kFaAccountList);
  if (row < 0 || row > 2) return std::nullopt;
  return TwsFromSlot(row);
}

void FinancialAdvisor::RequestDocuments() {
  const std::optional<TwsIndex> tws = ChosenConsole();
  if (!tws) {
    status_.AddStatusLine(kSelectFirst, StatusKind::Notice);
    return;
  }
  groups_.clear();
  profiles_.clear();
  aliases_.clear();
  advisor_error_ = false;
  CTws* link = links_[static_cast<std::size_t>(Slot(*tws))];
  if (link == nullptr) return;
  for (int type : {kGroups, kProfiles, kAliases}) link->requestAdvisorData(type);
}

void FinancialAdvisor::RequestManagedAccounts() {
  const std::optional<TwsIndex> tws = ChosenConsole();
  if (!tws) {
    status_.AddStatusLine(kSelectFirst, StatusKind::Notice);
    return;
  }
  if (CTws* link = links_[static_cast<std::size_t>(Slot(*tws))]) link->requestManagedAccounts();
}

void FinancialAdvisor::advisorData(TwsIndex tws, int data_type, std::string_view xml) {
  std::string name;
  switch (data_type) {
    case kGroups:
      groups_ = std::string(xml);
      name = "GROUPS";
      break;
    case kProfiles:
      profiles_ = std::string(xml);
      name = "PROFILES";
      break;
    case kAliases:
      aliases_ = std::string(xml);
      name = "ALIASES";
      break;
    default:
      break;
  }
  status_.AddStatusLine(Prefix(tws) + name + "=" + std::string(xml), StatusKind::Info);
  // An answer that arrives while the window is open is kept for the next
  // opening; the trader's edits in the open window are not replaced.
  if (window_open_ || advisor_error_) return;
  if (groups_.empty() || profiles_.empty() || aliases_.empty()) return;
  OpenWindow(tws);
}

void FinancialAdvisor::OpenWindow(TwsIndex tws) {
  CDlgFinancialAdvisor dlg;
  dlg.SetDocuments(groups_, profiles_, aliases_);
  window_open_ = true;
  const DialogResult result = windows_.RunModal(dlg);
  window_open_ = false;
  if (result != DialogResult::Ok) return;
  groups_ = dlg.Groups();
  profiles_ = dlg.Profiles();
  aliases_ = dlg.Aliases();
  CTws* link = links_[static_cast<std::size_t>(Slot(tws))];
  if (link == nullptr) return;
  link->replaceAdvisorData(kGroups, groups_);
  link->replaceAdvisorData(kProfiles, profiles_);
  link->replaceAdvisorData(kAliases, aliases_);
}

void FinancialAdvisor::replaceAdvisorDataEnd(TwsIndex tws, std::string_view text) {
  status_.AddStatusLine(Prefix(tws) + std::string(text), StatusKind::Info);
}

}  // namespace kestrun
