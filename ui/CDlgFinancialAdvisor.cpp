#include "ui/CDlgFinancialAdvisor.h"

#include "kit/ControlBuilders.h"

namespace kestrun {

CDlgFinancialAdvisor::CDlgFinancialAdvisor() {
  SetCaption(std::string(kCaption));
  for (const auto& [id, label] :
       {std::pair{kGroupsId, "Groups"}, std::pair{kProfilesId, "Allocation Profiles"},
        std::pair{kAliasesId, "Aliases"}}) {
    Control edit = controls::Make(id, ControlKind::Edit, label);
    edit.multi_line = true;
    controls().Add(std::move(edit));
  }
  controls().Add(controls::Button(kOkId, "OK"));
  controls().Add(controls::Button(kCancelId, "Cancel"));
  controls().on_event = [this](const ControlEvent& e) { OnControlEvent(e); };
}

void CDlgFinancialAdvisor::SetDocuments(std::string_view groups, std::string_view profiles,
                                        std::string_view aliases) {
  controls().SetText(kGroupsId, WithCrLf(groups));
  controls().SetText(kProfilesId, WithCrLf(profiles));
  controls().SetText(kAliasesId, WithCrLf(aliases));
}

std::string CDlgFinancialAdvisor::Document(int id) const { return WithLf(controls().Text(id)); }

void CDlgFinancialAdvisor::OnControlEvent(const ControlEvent& event) {
  // Enter inside a document is a line break, never OK: only the buttons end the box.
  if (event.action != ControlAction::Click && event.action != ControlAction::KeyEscape) return;
  if (event.action == ControlAction::KeyEscape || event.id == kCancelId) {
    EndDialog(DialogResult::Cancel);
  } else if (event.id == kOkId) {
    EndDialog(DialogResult::Ok);
  }
}

}  // namespace kestrun
