#include "ui/CDlgAbout.h"

#include "kit/ControlBuilders.h"
#include "kit/Version.h"

namespace kestrun {

CDlgAbout::CDlgAbout() {
  SetCaption(std::string(kCaption));
  controls().Add(controls::Make(kTextId, ControlKind::Label, std::string(kText)));
  controls().Add(controls::Make(kVersionId, ControlKind::Label,
                                std::string(kVersionPrefix) + std::string(ProgramVersion())));
  // An icon button: the shell shows the program's icon on it.
  controls().Add(controls::Button(kOkId, "OK", std::string(kOkTooltip)));
  controls().on_event = [this](const ControlEvent& e) {
    if (e.action == ControlAction::KeyEscape) {
      EndDialog(DialogResult::Cancel);
    } else if ((e.id == kOkId && e.action == ControlAction::Click) ||
               e.action == ControlAction::KeyEnter) {
      EndDialog(DialogResult::Ok);
    }
  };
}

}  // namespace kestrun
