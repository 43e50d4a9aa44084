#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "kit/Controls.h"
#include "kit/TwsIndex.h"
#include "platform/WindowHost.h"
#include "status/StatusReporter.h"
#include "ui/CDlgFinancialAdvisor.h"

namespace kestrun {

class CTws;

// The main window's "FA Accounts" group: fetches the three advisor documents
// from the console of the selected FA account, shows them in the "Financial
// Advisor" window and sends the edited documents back to that console.
class FinancialAdvisor {
 public:
  static constexpr std::string_view kSelectFirst = "Please select a FA account first";

  // `controls` are the main window's: the FA buttons and the account list.
  FinancialAdvisor(std::array<CTws*, 3> links, StatusReporter& status, WindowHost& windows,
                   ControlSet& controls);

  // The FA buttons and the account list; false for any other control.
  bool OnControlEvent(const ControlEvent& event);

  // "FA": asks the chosen console for groups, profiles and aliases.
  void RequestDocuments();
  // "Accts": asks the chosen console for its managed accounts.
  void RequestManagedAccounts();

  // The advisor-data event of each link.
  void advisorData(TwsIndex tws, int data_type, std::string_view xml);
  // The console's answer to a replaced document.
  void replaceAdvisorDataEnd(TwsIndex tws, std::string_view text);
  // An error answer to an advisor request: the window stays closed until
  // the next "FA".
  void SetAdvisorError() { advisor_error_ = true; }

  bool advisor_error() const { return advisor_error_; }
  const std::string& groups() const { return groups_; }
  const std::string& profiles() const { return profiles_; }
  const std::string& aliases() const { return aliases_; }
  // The console "FA" and "Accts" ask: the selected account's; none without a selection.
  std::optional<TwsIndex> ChosenConsole() const;

 private:
  void OpenWindow(TwsIndex tws);

  std::array<CTws*, 3> links_;
  StatusReporter& status_;
  WindowHost& windows_;
  ControlSet& controls_;
  std::string groups_;
  std::string profiles_;
  std::string aliases_;
  bool advisor_error_ = false;
  bool window_open_ = false;
};

}  // namespace kestrun
