/*
 * Edits four order attributes and carries the others through unchanged. Load fills values_ from
 * the registry key that is open at the time, OnInitDialog copies the four into the edits, and OnOK
 * parses them back into values_ before closing with Ok, after which a caller takes the result from
 * values(). Load therefore comes before OnInitDialog, and that before the modal run. Control
 * events enter through the handler set in the constructor, which passes them to OnEvent.
 */
#include "config/CDlgExtAttributes.h"

#include "config/CRegistry.h"
#include "config/Catalogue.h"
#include "config/DialogNumbers.h"
#include "kit/ControlBuilders.h"
#include "platform/Browser.h"
#include "platform/Prompter.h"

namespace kestrun {
namespace {

using controls::Make;
}  // namespace

CDlgExtAttributes::CDlgExtAttributes(Prompter& prompter, Browser& browser)
    : prompter_(prompter),
      browser_(browser),
      api_web_help_url_(catalogue::kApiWebHelpURL.default_value) {
  SetCaption(std::string(kCaption));
  ControlSet& c = controls();
  c.Add(Make(kIdTimeInForce, ControlKind::Edit, "Time in force (DAY,GTC,IOC,GTD)"));
  c.Add(Make(kIdIgnoreRTH, ControlKind::Edit, "Ignore Reg.Trading Hours (0=no)"));
  c.Add(Make(kIdRTHonly, ControlKind::Edit, "Reg.Trading Hours only (0=no)"));
  c.Add(Make(kIdTriggerMethod, ControlKind::Edit, "Trigger Method"));
  // The five texts take ids 2001 to 2005 and the closing text takes the next, 2006, so a text
  // added to kTriggerTexts moves that last id up by one.
  int id = kIdTriggerText;
  for (const std::string_view text : kTriggerTexts) {
    c.Add(Make(id++, ControlKind::Label, std::string(text)));
  }
  c.Add(Make(id, ControlKind::Label, std::string(kMoreSettingsText)));
  c.Add(Make(kIdOk, ControlKind::Button, "OK"));
  c.Add(Make(kIdCancel, ControlKind::Button, "Cancel"));
  c.Add(Make(kIdApiWebHelp, ControlKind::Button, "IB API Web Help"));
  // The handler captures this, so the dialog has to stay at its address while its controls can
  // raise events.
  c.on_event = [this](const ControlEvent& event) { OnEvent(event); };
}

// Opens no key itself: the caller has to open the settings key first. displaySize is not read and
// keeps its value.
void CDlgExtAttributes::Load(const CRegistry& registry) {
  using namespace catalogue;
  values_.timeInForce = ReadSetting(registry, kTIF);
  values_.ocaGroup = ReadSetting(registry, kOCA);
  values_.account = ReadSetting(registry, kAccount);
  values_.openClose = ReadSetting(registry, kOpenClose);
  values_.origin = ReadSetting(registry, kOrigin);
  values_.orderRef = ReadSetting(registry, kOrderRef);
  values_.transmit = ReadSetting(registry, kTransmit);
  values_.parentId = ReadSetting(registry, kParentID);
  values_.blockOrder = ReadSetting(registry, kBlockOrder);
  values_.sweepToFill = ReadSetting(registry, kSweepToFill);
  values_.triggerMethod = ReadSetting(registry, kTriggerMethod);
  values_.ignoreRTH = ReadSetting(registry, kIgnoreRTH);
  values_.rthOnly = ReadSetting(registry, kRTHonly);
  values_.hidden = ReadSetting(registry, kHidden);
}

void CDlgExtAttributes::OnInitDialog() {
  SetCaption(std::string(kCaption));
  ControlSet& c = controls();
  c.Freeze();
  c.SetText(kIdTimeInForce, values_.timeInForce);
  c.SetText(kIdTriggerMethod, IntegerText(values_.triggerMethod));
  c.SetText(kIdIgnoreRTH, IntegerText(values_.ignoreRTH));
  c.SetText(kIdRTHonly, IntegerText(values_.rthOnly));
  c.Thaw();
}

void CDlgExtAttributes::OnOK() {
  const ControlSet& c = controls();
  // In the order of the fields on the form; the first that is not an
  // integer is reported and the dialog stays open.
  const auto ignore_rth = ParseInteger(c.Text(kIdIgnoreRTH));
  // Parsing stops at the first failure, so one bad field gives one prompt: with "0" and "x" in the
  // first two edits, the trigger method is not parsed and the prompt names kIdRTHonly.
  const auto rth_only = ignore_rth ? ParseInteger(c.Text(kIdRTHonly)) : std::nullopt;
  const auto trigger = rth_only ? ParseInteger(c.Text(kIdTriggerMethod)) : std::nullopt;
  if (!ignore_rth || !rth_only || !trigger) {
    PromptInvalidInteger(prompter_, controls(),
                         !ignore_rth ? kIdIgnoreRTH
                         : !rth_only ? kIdRTHonly
                                     : kIdTriggerMethod);
    return;
  }
  // This is the last check before the first assignment, so a refusal leaves values_ as it was.
  if (RefuseUnsendableText(prompter_, "Time in force", c.Text(kIdTimeInForce))) return;
  values_.timeInForce = std::string(c.Text(kIdTimeInForce));
  values_.ignoreRTH = *ignore_rth;
  values_.rthOnly = *rth_only;
  values_.triggerMethod = *trigger;
  EndDialog(DialogResult::Ok);
}

// Needs no undo, because typed text reaches values_ in OnOK and not before.
void CDlgExtAttributes::OnCancel() { EndDialog(DialogResult::Cancel); }

void CDlgExtAttributes::OnApiWebHelp() { browser_.Open(api_web_help_url_); }

void CDlgExtAttributes::OnEvent(const ControlEvent& event) {
  // The two keys act whatever control the event names, so they are tested before the id.
  if (event.action == ControlAction::KeyEscape) {
    OnCancel();
    return;
  }
  if (event.action == ControlAction::KeyEnter) {
    OnOK();
    return;
  }
  if (event.action != ControlAction::Click) return;
  switch (event.id) {
    case kIdOk:
      OnOK();
      break;
    case kIdCancel:
      OnCancel();
      break;
    case kIdApiWebHelp:
      OnApiWebHelp();
      break;
    default:
      break;
  }
}

}  // namespace kestrun
