#include "ui/CDlgLogConfig.h"

#include "kit/ControlBuilders.h"

namespace kestrun {

CDlgLogConfig::CDlgLogConfig() {
  SetCaption(std::string(kCaption));
  controls().Add(controls::Make(kGroupId, ControlKind::Group, "TWS Server"));
  Control level = controls::Make(kLevelId, ControlKind::Combo, "Log Level");
  level.items = {"Unset", "System", "Error", "Warning", "Information", "Detail"};
  controls().Add(std::move(level));
  controls().Add(controls::Button(kOkId, "OK"));
  controls().Add(controls::Button(kCancelId, "Cancel"));
  controls().on_event = [this](const ControlEvent& e) { OnControlEvent(e); };
}

void CDlgLogConfig::OnInitDialog() {
  // A fresh box every time it opens: it shows the remembered level, not
  // what a cancelled run left in it.
  controls().Select(kLevelId, level_);
}

void CDlgLogConfig::OnControlEvent(const ControlEvent& event) {
  const bool ok = (event.id == kOkId && event.action == ControlAction::Click) ||
                  event.action == ControlAction::KeyEnter;
  const bool cancel = (event.id == kCancelId && event.action == ControlAction::Click) ||
                      event.action == ControlAction::KeyEscape;
  if (ok) {
    const int selected = controls().Selected(kLevelId);
    if (selected >= 0) level_ = selected;
    EndDialog(DialogResult::Ok);
  } else if (cancel) {
    EndDialog(DialogResult::Cancel);
  }
}

}  // namespace kestrun
