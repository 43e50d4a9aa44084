/*
 * Splits an order size over three exits and keeps the parts adding up while the trader types. The
 * caller hands over a start with SetValues, then calls OnInitDialog, which keeps a copy for
 * OnCancel, and runs the dialog. A change of a contracts edit goes through OnEvent to
 * OnContractsChanged, which reads all edits into values_, adjusts one other exit and shows the
 * result. OnOK reads the edits again and closes once FirstFailure finds nothing.
 */
#include "config/CDlgFractExits.h"

#include "config/DialogNumbers.h"
#include "kit/ControlBuilders.h"
#include "platform/Prompter.h"

namespace kestrun {
namespace {

using controls::Make;
}  // namespace

CDlgFractExits::CDlgFractExits(Prompter& prompter) : prompter_(prompter) {
  SetCaption(std::string(kCaption));
  ControlSet& c = controls();
  c.Add(Make(kIdHeading, ControlKind::Label, std::string(kHeading)));
  for (int i = 0; i < 3; ++i) {
    // Contracts and points ids interleave: 1009, 1011 and 1013 are contracts, 1010, 1012 and 1014
    // the points beside them.
    c.Add(Make(ContractsId(i), ControlKind::Edit, "Exit" + std::to_string(i + 1)));
    c.Add(Make(PointsId(i), ControlKind::Edit));
  }
  {
    Control x = Make(kIdTotal, ControlKind::Edit, "Total:");
    x.read_only = true;
    c.Add(std::move(x));
  }
  c.Add(Make(kIdOk, ControlKind::Button, "OK"));
  c.Add(Make(kIdCancel, ControlKind::Button, "Cancel"));
  c.on_event = [this](const ControlEvent& event) { OnEvent(event); };
}

void CDlgFractExits::OnInitDialog() {
  // Has to run after SetValues; otherwise a cancel would bring back the values from before it.
  opened_with_ = values_;
  ShowValues();
}

void CDlgFractExits::ShowValues() {
  ControlSet& c = controls();
  c.Freeze();
  for (int i = 0; i < 3; ++i) {
    c.SetText(ContractsId(i), IntegerText(values_.contracts[static_cast<std::size_t>(i)]));
    c.SetText(PointsId(i), NumberText(values_.points[static_cast<std::size_t>(i)]));
  }
  c.SetText(kIdTotal, IntegerText(values_.total));
  c.Thaw();
}

// All or nothing: the edits go into a copy that replaces `out` after the last one has parsed, so a
// failure halfway leaves `out` untouched.
bool CDlgFractExits::ReadEdits(Values& out, bool quiet_when_unfinished) {
  const ControlSet& c = controls();
  // While the trader is still typing, an emptied field or a lone sign is not
  // yet a number; waiting for the next key beats a message box per key.
  const auto unfinished = [&](int id) {
    const std::string_view t = c.Text(id);
    return quiet_when_unfinished && (t.empty() || t == "-" || t == "+");
  };
  Values read = out;
  for (int i = 0; i < 3; ++i) {
    const auto n = static_cast<std::size_t>(i);
    const auto contracts = ParseInteger(c.Text(ContractsId(i)));
    if (!contracts) {
      if (!unfinished(ContractsId(i))) PromptInvalidInteger(prompter_, controls(), ContractsId(i));
      return false;
    }
    read.contracts[n] = *contracts;
    const auto points = ParseNumber(c.Text(PointsId(i)));
    if (!points) {
      if (!unfinished(PointsId(i))) PromptInvalidNumber(prompter_, controls(), PointsId(i));
      return false;
    }
    read.points[n] = *points;
  }
  const auto total = ParseInteger(c.Text(kIdTotal));
  if (!total) {
    PromptInvalidInteger(prompter_, controls(), kIdTotal);
    return false;
  }
  read.total = *total;
  out = read;
  return true;
}

// With a total of 10 and a split of 4/3/3, typing 5 in the first exit gives 5/3/2; from 6/4/0 it
// gives 5/5/0, as an unused third exit stays unused. Nothing is clamped: 12 typed into 6/4/0 shows
// 12/-2/0, which OnOK then refuses.
void CDlgFractExits::OnContractsChanged(int exit_index) {
  if (!ReadEdits(values_, /*quiet_when_unfinished=*/true)) return;
  auto& k = values_.contracts;
  const std::int32_t total = values_.total;
  switch (exit_index) {
    case 0:
      if (k[2] != 0) {
        k[2] = total - k[1] - k[0];
      } else {
        k[1] = total - k[0];
      }
      break;
    case 1:
      k[2] = total - k[1] - k[0];
      break;
    case 2:
      k[1] = total - k[2] - k[0];
      break;
    default:
      return;
  }
  ShowValues();
}

std::string_view CDlgFractExits::FirstFailure(const Values& v) const {
  const auto& k = v.contracts;
  const auto& p = v.points;
  for (std::size_t i = 0; i < 3; ++i) {
    // A target that takes contracts at no distance (or beyond the fill on the
    // losing side) would fill at once; it is refused like a negative size.
    if (k[i] < 0 || (k[i] > 0 && p[i] <= 0.0)) return kNegativeValues;
  }
  // The signs are tested before the sum because 12/-2/0 does add up to 10.
  if (k[0] + k[1] + k[2] != v.total) return kIncorrectSum;
  // A second distance of 0 counts as not set; points of 4 and 2 are refused, 2 and 4 pass.
  if (p[0] > 0.0 && p[1] != 0.0 && p[1] <= p[0]) return kCheckOrder;
  if (k[0] <= 0) return kFirstRequired;
  return {};
}

void CDlgFractExits::OnOK() {
  Values read = values_;
  if (!ReadEdits(read, /*quiet_when_unfinished=*/false)) return;
  // Stored before the check, so a refused split stays in values_ while the dialog is open;
  // OnCancel still restores the opening values.
  values_ = read;
  const std::string_view failure = FirstFailure(values_);
  if (!failure.empty()) {
    prompter_.Tell(failure);
    return;
  }
  EndDialog(DialogResult::Ok);
}

void CDlgFractExits::OnCancel() {
  // Whatever was typed or recalculated, a cancelled dialog hands back what
  // it was opened with.
  values_ = opened_with_;
  EndDialog(DialogResult::Cancel);
}

void CDlgFractExits::OnEvent(const ControlEvent& event) {
  if (event.action == ControlAction::KeyEscape) {
    OnCancel();
    return;
  }
  if (event.action == ControlAction::KeyEnter) {
    OnOK();
    return;
  }
  switch (event.id) {
    case kIdOk:
      if (event.action == ControlAction::Click) OnOK();
      return;
    case kIdCancel:
      if (event.action == ControlAction::Click) OnCancel();
      return;
    default:
      break;
  }
  if (event.action != ControlAction::TextEdited) return;
  // Points edits start no recalculation; they are read at the next contracts change or at OK.
  for (int i = 0; i < 3; ++i) {
    if (event.id == ContractsId(i)) OnContractsChanged(i);
  }
}

}  // namespace kestrun
