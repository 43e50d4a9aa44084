/*
 * Runs the settings dialog between the registry and the program. On opening, ReadValues fills
 * values_ from the store and ShowValues copies them to the controls; on closing, OnOK checks a
 * copy of values_ against the controls, makes it current and has WriteValues store it. Most edits
 * and check boxes are read back in OnOK, while the type, the exchange, the debug flag and the exit
 * split change values_ as soon as their handlers run. The registry object is shared, so
 * OpenSettingsKey comes before each group of reads or writes. Two further dialogs edit the split
 * and the extended order attributes.
 */
#include "config/CDlgSettings.h"

#include <cstdlib>
#include <utility>

#include "config/CRegistry.h"
#include "config/Catalogue.h"
#include "config/DialogNumbers.h"
#include "kit/ControlBuilders.h"
#include "kit/Format.h"
#include "platform/Browser.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"
#include "platform/WindowHost.h"

namespace kestrun {
namespace {

using controls::Make;

// Needs an exact match, including case. The -1 for an absent text lets ShowValues detect an
// exchange that the box does not offer.
int IndexOf(const auto& items, std::string_view text) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i] == text) return static_cast<int>(i);
  }
  return -1;
}

std::vector<std::string> Strings(const auto& items) {
  return std::vector<std::string>(items.begin(), items.end());
}

// The leading integer of a text, as atoi reads it: "2026" -> 2026, "" -> 0.
int LeadingInteger(std::string_view text) { return std::atoi(std::string(text).c_str()); }

}  // namespace

CDlgSettings::CDlgSettings(CRegistry& registry, Prompter& prompter, WindowHost& host,
                           Browser& browser, const Clock& clock, Seams seams)
    : registry_(registry),
      prompter_(prompter),
      host_(host),
      browser_(browser),
      clock_(clock),
      seams_(std::move(seams)),
      links_(DefaultHelpLinks()) {
  // OnInitDialog skips ReadValues when the settings key does not open, so the time server gets its
  // catalogue default here and the field still has something to show.
  values_.timeServer = std::string(catalogue::kITS.default_value);
  SetCaption(std::string(kCaption));
  BuildControls();
  controls().on_event = [this](const ControlEvent& event) { OnEvent(event); };
}

CDlgSettings::~CDlgSettings() = default;

void CDlgSettings::BuildControls() {
  ControlSet& c = controls();
  const auto edit = [&](int id, std::string_view label) {
    c.Add(Make(id, ControlKind::Edit, std::string(label)));
  };
  const auto check = [&](int id, std::string_view label) {
    c.Add(Make(id, ControlKind::CheckBox, std::string(label)));
  };
  const auto button = [&](int id, std::string_view label) {
    c.Add(Make(id, ControlKind::Button, std::string(label)));
  };
  const auto group = [&](int id, std::string_view label) {
    c.Add(Make(id, ControlKind::Group, std::string(label)));
  };

  group(kIdTickerGroup, "Ticker Description");
  edit(kIdTickerId, "Ticker Id");
  edit(kIdSymbol, "Symbol");
  {
    Control x = Make(kIdType, ControlKind::Combo, "Type (F or S)");
    x.items = Strings(kTypes);
    c.Add(std::move(x));
  }
  edit(kIdExpiry, "Expiry (YYYYMM)");
  {
    Control x = Make(kIdExchange, ControlKind::Combo, "Exchange (G,S)");
    x.items = Strings(kExchanges);
    c.Add(std::move(x));
  }
  edit(kIdPrimExchange, "Prim. Exchange");
  edit(kIdMultiplier, "Multiplier");
  edit(kIdOrderSize, "Order Default Size");

  group(kIdExitGroup, "Exit order: Stop / Limit settings");
  check(kIdAutoStop, "Use AutoStop order");
  check(kIdTrail, "Trail");
  check(kIdAutoLimit, "Use AutoLimit order");
  edit(kIdStopPoints, "Default Stop pts");
  edit(kIdLimitPoints, "Default Limit pts");
  check(kIdUseFractExits, "Use Fractional Exits");
  check(kIdHeldExits, "Exits held by the console");
  {
    // Read-only because its text is built from the split in values_; the split itself is changed
    // through the two buttons below it.
    Control x = Make(kIdFractSummary, ControlKind::Edit);
    x.read_only = true;
    c.Add(std::move(x));
  }
  button(kIdSetFractExits, kSetFractExits);
  button(kIdUpdateFractExits, "Update Fractional Exits");
  {
    Control x = Make(kIdOcaType, ControlKind::Combo, "OCA Type");
    x.items = Strings(kOcaTypes);
    c.Add(std::move(x));
  }
  check(kIdAutoClose, "Use AutoClose EOD order ");
  c.Add(Make(kIdEodTime, ControlKind::TimePicker, "EOD Time"));
  edit(kIdTimeOffset, "Hour offset");
  {
    // Has the same limits as the check in OnOK. The spin and the edit are separate controls, and
    // OnOK takes the offset from the edit.
    Control x = Make(kIdTimeOffsetSpin, ControlKind::Spin);
    x.minimum = kTimeOffsetMin;
    x.maximum = kTimeOffsetMax;
    c.Add(std::move(x));
  }

  group(kIdVolumeGroup, "Volume Alerts (figures as reported by IB)");
  check(kIdVolumeAlerts, "Volume Alerts");
  edit(kIdLowVolume, "Low Vol");
  edit(kIdPeakVolume, "Peak Vol");

  group(kIdLogGroup, "Log settings (display && file)");
  check(kIdPopupStatus, "Popup Info/Status");
  check(kIdVerbose, "Verbose");
  check(kIdDebug, "Debug");
  {
    Control x = Make(kIdLogFile, ControlKind::Edit, "Log File:");
    x.read_only = true;
    c.Add(std::move(x));
  }
  button(kIdExtAttributes, "IB Extended Attributes");

  group(kIdTradingModeGroup, "Trading mode");
  check(kIdPaperTrade, "Paper Trading only : no order sent to TWS, no event returned.");
  check(
      kIdTransmit,
      "Tick to transmit orders directly to exchange via IB routing, otherwise orders will be left "
      "pending final confirmation on local or distant TWS console.");

  edit(kIdTimeServer, "Internet Time Server");
  button(kIdOnlineHelp, "IB On-line Help");
  button(kIdOnlineDoc, "Kestrun On-line Doc (PDF)");
  button(kIdClose, "Close");
  c.Add(Make(kIdNote, ControlKind::Label,
             "Ticker && Order Settings are stored in the Windows Registry when closing this "
             "dialog. Extended attributes should be set at least once."));
}

// Built anew from session_text_ at each call, so a changed session text takes effect at the next
// OpenSettingsKey.
std::string CDlgSettings::SettingsKeyPath() const {
  return catalogue::SessionKey(session_text_, catalogue::Key::DefaultSettings);
}

// ReadSetting and WriteSetting work on whatever key the registry object has open, so the root and
// the key are both set here each time instead of relying on an earlier call. With create false,
// opening the dialog does not make a key that is not there.
bool CDlgSettings::OpenSettingsKey(bool create) {
  registry_.SetRoot(RegRoot::LocalMachine);
  return registry_.OpenKey(SettingsKeyPath(), create);
}

// ---- Opening ------------------------------------------------------------------

void CDlgSettings::ReadValues() {
  using namespace catalogue;
  // The settings key has to be open already. Values go straight into values_, replacing what an
  // earlier opening left there.
  SettingsValues& v = values_;
  v.tickerId = ReadSetting(registry_, kTickerId);
  v.contract.symbol = ReadSetting(registry_, kSymbol);
  v.contract.securityType = ReadSetting(registry_, kType);
  v.contract.expiry = ReadSetting(registry_, kExpiry);
  v.contract.multiplier = ReadSetting(registry_, kMultiplier);
  v.contract.exchange = ReadSetting(registry_, kExchange);
  v.contract.primaryExchange = ReadSetting(registry_, kPrimExch);
  // The dialog has no fields for these three and WriteValues does not store them, so they are
  // reset and nothing from an earlier contract lingers.
  v.contract.strike = 0.0;
  v.contract.right.clear();
  v.contract.currency.clear();
  v.orderDefaultSize = ReadSetting(registry_, kQty);
  v.orderType = ReadSetting(registry_, kOrdType);
  // The extended attributes dialog loads this same entry and OnExtendedAttributes writes it back,
  // but the check box here has the last word, as WriteValues stores it on "Close".
  v.transmit = ReadFlag(registry_, kTransmit);
  v.timeServer = ReadSetting(registry_, kITS);
  v.useStopExit = ReadFlag(registry_, kAutoStop);
  v.useLimitExits = ReadFlag(registry_, kAutoLimit);
  v.trailingStop = ReadFlag(registry_, kAutoTrail);
  v.popupStatus = ReadFlag(registry_, kPopupStatus);
  v.stopPoints = ReadSetting(registry_, kStopPoints);
  // Slot i of limitPoints and slot i of limitContracts describe the same exit, so the two lists
  // must keep the same order.
  v.limitPoints = {ReadSetting(registry_, kLimitPoints), ReadSetting(registry_, kLimitPoints2),
                   ReadSetting(registry_, kLimitPoints3)};
  v.limitContracts = {ReadSetting(registry_, kLimitCts), ReadSetting(registry_, kLimitCts2),
                      ReadSetting(registry_, kLimitCts3)};
  v.fractionalExits = ReadFlag(registry_, kFractExits);
  v.heldExits = ReadFlag(registry_, kHeldExits);
  v.lowVolume = ReadSetting(registry_, kLowVol);
  v.peakVolume = ReadSetting(registry_, kPeakVol);
  v.volumeAlerts = ReadFlag(registry_, kVolAlerts);
  v.paperTrading = ReadFlag(registry_, kPaperTrade);
  v.endOfDayClose = ReadFlag(registry_, kAutoClose);
  v.endOfDayHour = ReadSetting(registry_, kEODh);
  v.endOfDayMinute = ReadSetting(registry_, kEODm);
  v.timeOffset = ReadSetting(registry_, kTimeOffset);
  // No stored choice yet: the box offers "Reduce on Fill w/ Block", which a
  // limit target's partial fill only reduces the stop of, instead of
  // cancelling it and leaving the rest of the position without a stop.
  v.ocaType = registry_.ValueType(kOCAType.name) == RegType::None
                  ? kOcaTypeWhenUnset
                  : ReadSetting(registry_, kOCAType);
  v.verbose = ReadFlag(registry_, kVerbose);
  v.debug = ReadFlag(registry_, kDebug);
  // Stays set in the store until a "Close" has passed all its checks, so the first-run text can
  // appear at more than one opening.
  v.firstRun = ReadFlag(registry_, kRegInit);
  links_ = ReadHelpLinks(registry_);
}

// Not a pure display step: an OCA type, security type or exchange that the boxes cannot show is
// replaced in values_ too, and OnOK builds on those values.
void CDlgSettings::ShowValues() {
  ControlSet& c = controls();
  SettingsValues& v = values_;
  c.SetText(kIdTickerId, IntegerText(v.tickerId));
  c.SetText(kIdSymbol, v.contract.symbol);
  c.SetText(kIdExpiry, v.contract.expiry);
  c.SetText(kIdPrimExchange, v.contract.primaryExchange);
  c.SetText(kIdMultiplier, v.contract.multiplier);
  c.SetText(kIdOrderSize, IntegerText(v.orderDefaultSize));

  c.SetChecked(kIdTransmit, v.transmit);
  c.SetChecked(kIdPaperTrade, v.paperTrading);
  c.SetChecked(kIdAutoStop, v.useStopExit);
  c.SetChecked(kIdTrail, v.trailingStop);
  c.SetChecked(kIdAutoLimit, v.useLimitExits);
  c.SetChecked(kIdUseFractExits, v.fractionalExits);
  c.SetChecked(kIdHeldExits, v.heldExits);
  c.SetChecked(kIdAutoClose, v.endOfDayClose);
  c.SetChecked(kIdVolumeAlerts, v.volumeAlerts);
  c.SetChecked(kIdPopupStatus, v.popupStatus);
  c.SetChecked(kIdVerbose, v.verbose);
  c.SetChecked(kIdDebug, v.debug);

  // The box opens on the stored choice, so that closing the dialog keeps it
  // (it used to open on "Reduce on Fill w/ Block" whatever was stored).
  if (v.ocaType < 1 || v.ocaType > static_cast<int>(kOcaTypes.size())) v.ocaType = 1;
  // Stored types count from 1 and box positions from 0: type 3 selects position 2, and OnOK adds
  // the 1 back.
  c.Select(kIdOcaType, v.ocaType - 1);

  c.SetText(kIdStopPoints, PointsText(v.stopPoints));
  c.SetText(kIdLimitPoints, PointsText(v.limitPoints[0]));
  c.SetText(kIdLowVolume, IntegerText(v.lowVolume));
  c.SetText(kIdPeakVolume, IntegerText(v.peakVolume));
  c.SetText(kIdTimeOffset, IntegerText(v.timeOffset));
  // The edit shows the stored offset as it is, while the spin is held to its limits. A stored
  // value outside them therefore stays visible, and OnOK refuses it until it is changed.
  c.SetValue(kIdTimeOffsetSpin, std::clamp(v.timeOffset, kTimeOffsetMin, kTimeOffsetMax));

  c.SetText(kIdTimeServer, v.timeServer);
  c.SetText(kIdLogFile, log_file_path_);

  // What the box shows is what is used: any other stored type is a stock.
  if (v.contract.securityType != "FUT") v.contract.securityType = "STK";
  c.Select(kIdType, IndexOf(kTypes, v.contract.securityType));
  c.SetEnabled(kIdExpiry, !v.contract.IsStock());
  // Replaced before the selection, since IndexOf would otherwise give -1 and leave the box without
  // a match while values_ kept the unknown name.
  if (IndexOf(kExchanges, v.contract.exchange) < 0) v.contract.exchange = "SMART";
  c.Select(kIdExchange, IndexOf(kExchanges, v.contract.exchange));

  // The picker counts minutes from midnight: 16:10 becomes 16 * 60 + 10 = 970, and OnOK gets back
  // 970 / 60 = 16 and 970 % 60 = 10.
  c.SetValue(kIdEodTime, v.endOfDayHour * 60 + v.endOfDayMinute);

  // Fields follow the check boxes that switch them.
  c.SetEnabled(kIdStopPoints, v.useStopExit);
  // The fractional exits box depends on the limit exits as well; OnAutoLimit applies the same pair
  // of rules after a click.
  c.SetEnabled(kIdLimitPoints, v.useLimitExits);
  c.SetEnabled(kIdUseFractExits, v.useLimitExits);
  c.SetEnabled(kIdEodTime, v.endOfDayClose);
  c.SetVisible(kIdLowVolume, v.volumeAlerts);
  c.SetVisible(kIdPeakVolume, v.volumeAlerts);

  c.SetCaption(kIdSetFractExits, v.fractionalExits ? kResetFractExits : kSetFractExits);
  c.SetVisible(kIdUpdateFractExits, v.fractionalExits);
  c.SetEnabled(kIdFractSummary, v.fractionalExits);
  ShowFractionalSummary();
}

void CDlgSettings::OnInitDialog() {
  SetCaption(std::string(kCaption));
  // Without a settings key, values_ keeps its starting values or those of the last opening, and
  // the dialog shows these.
  if (OpenSettingsKey(/*create=*/false)) ReadValues();
  controls().Freeze();
  ShowValues();
  controls().Thaw();
  // Has to follow ShowValues, because it reads the check box and the order size from the controls.
  // With the box off it also resets the split: a size of 4 gives 4/0/0, whatever split was stored.
  OnUseFractionalExits();
  if (values_.firstRun) {
    prompter_.Ask(kFirstRunText, kFirstRunCaption, PromptButtons::Ok, PromptIcon::Information);
  }
}

// ---- Fractional exits -------------------------------------------------------------

std::string CDlgSettings::FractionalSummary(const std::array<std::int32_t, 3>& contracts,
                                            const std::array<double, 3>& points) {
  // Format takes C strings. The temporary strings behind the c_str() pointers live until the end
  // of this return statement, so they outlast the call; moving one of the pointers into a variable
  // beforehand would leave it dangling.
  return Format("Exit1:%s/%s; Exit2:%s/%s; Exit3:%s/%s", IntegerText(contracts[0]).c_str(),
                PointsText(points[0]).c_str(), IntegerText(contracts[1]).c_str(),
                PointsText(points[1]).c_str(), IntegerText(contracts[2]).c_str(),
                PointsText(points[2]).c_str());
}

// Shows the split in values_, not the text of the limit points edit, so a distance just typed
// there appears after a handler has stored it.
void CDlgSettings::ShowFractionalSummary() {
  controls().SetText(kIdFractSummary,
                     FractionalSummary(values_.limitContracts, values_.limitPoints));
}

// Reads the edit and not values_.orderDefaultSize, which follows the edit only at "Close". Zero
// and negative sizes pass here, since this checks for an integer and nothing more; OnOK refuses
// them.
std::optional<std::int32_t> CDlgSettings::OrderSizeField() {
  const auto size = ParseInteger(controls().Text(kIdOrderSize));
  if (!size) PromptInvalidInteger(prompter_, controls(), kIdOrderSize);
  return size;
}

std::optional<double> CDlgSettings::LimitPointsField() {
  const auto points = ParseNumber(controls().Text(kIdLimitPoints));
  if (!points) PromptInvalidNumber(prompter_, controls(), kIdLimitPoints);
  return points;
}

// With run false the dialog serves as a mere carrier and the start values go into values_
// unchanged. With run true, SetValues has to come before OnInitDialog, which takes the copy that a
// cancel returns.
void CDlgSettings::RunFractExits(CDlgFractExits::Values start, bool run) {
  CDlgFractExits dialog(prompter_);
  dialog.SetValues(start);
  if (run) {
    dialog.OnInitDialog();
    host_.RunModal(dialog);
  }
  // Whatever the result: a cancelled dialog hands back what it was opened with.
  const CDlgFractExits::Values& out = dialog.values();
  values_.limitContracts = out.contracts;
  values_.limitPoints = out.points;
  ShowFractionalSummary();
}

void CDlgSettings::OnSetFractionalExits() {
  const bool was_set = values_.fractionalExits;
  const auto total = OrderSizeField();
  if (!total) return;
  // Compares the size with the first exit alone. With the flag set, a size of 6 against a first
  // exit of 2 opens the dialog with empty exits, whereas 6 against 6 opens it with 6/0/0 at the
  // limit distance.
  const bool split_anew = was_set && *total != values_.limitContracts[0];
  std::optional<double> points;
  // A new split does not use the limit distance, so an empty limit points edit must not hold it
  // up.
  if (!split_anew) {
    points = LimitPointsField();
    if (!points) return;
  }

  ControlSet& c = controls();
  c.SetCaption(kIdSetFractExits, was_set ? kResetFractExits : kSetFractExits);
  c.SetVisible(kIdUpdateFractExits, was_set);
  c.SetEnabled(kIdFractSummary, was_set);

  CDlgFractExits::Values start;
  start.total = *total;
  if (split_anew) {
    RunFractExits(start, /*run=*/true);
  } else {
    start.contracts[0] = *total;
    start.points[0] = *points;
    // When the flag was off no dialog appears: the whole size goes to the first exit at the typed
    // distance, and the other two become 0.
    RunFractExits(start, /*run=*/was_set);
  }
  // The returns above leave before this line, so an unreadable field changes neither the flag nor
  // the split.
  values_.fractionalExits = !was_set;
}

// Starts from the present split but with the size now in the edit. If the split is 2/1/1 and the
// size was changed to 6, the dialog opens with a sum of 4 and refuses OK until the exits add up to
// 6; a cancel keeps 2/1/1.
void CDlgSettings::OnUpdateFractionalExits() {
  const auto total = OrderSizeField();
  if (!total) return;
  CDlgFractExits::Values start;
  start.total = *total;
  start.contracts = values_.limitContracts;
  start.points = values_.limitPoints;
  RunFractExits(start, /*run=*/true);
}

// Runs after a click and also at the end of opening, and takes its state from the check box both
// times.
void CDlgSettings::OnUseFractionalExits() {
  ControlSet& c = controls();
  const bool on = c.Checked(kIdUseFractExits);
  c.SetVisible(kIdSetFractExits, on);
  c.SetVisible(kIdUpdateFractExits, on);
  // Switching on just shows the buttons; the split is left for them to change.
  if (on) return;
  // One exit of the whole size; its distance stays.
  const auto total = OrderSizeField();
  // With an unreadable size the buttons are already hidden but the split stays; OnOK sets the
  // single exit again from a checked size.
  if (!total) return;
  values_.limitContracts = {*total, 0, 0};
  values_.limitPoints[1] = 0.0;
  values_.limitPoints[2] = 0.0;
  ShowFractionalSummary();
}

// ---- Other handlers --------------------------------------------------------------

void CDlgSettings::OnSymbolEdited() {
  // Distances of another instrument rarely fit: the trader enters them anew.
  ControlSet& c = controls();
  c.Freeze();
  // OnOK parses the stop points even when the stop is off, so "Close" is refused until a number is
  // entered here. The limit points are needed too unless fractional exits are on. values_ keeps
  // the old distances meanwhile.
  c.SetText(kIdStopPoints, "");
  c.SetText(kIdLimitPoints, "");
  c.SetText(kIdFractSummary, "");
  c.Thaw();
}

// Writes to values_ at once, and OnOK relies on that: it copies values_ and does not read this
// box. With nothing selected the index is negative and the previous type stays.
void CDlgSettings::OnTypeChanged() {
  const int index = controls().Selected(kIdType);
  if (index >= 0 && index < static_cast<int>(kTypes.size())) {
    values_.contract.securityType = std::string(kTypes[static_cast<std::size_t>(index)]);
  }
  // A stock has no expiry; the field keeps its text for a return to futures.
  controls().SetEnabled(kIdExpiry, !values_.contract.IsStock());
}

// Like the type, the exchange reaches OnOK through values_ alone, so a change of selection that
// bypassed this handler would be lost.
void CDlgSettings::OnExchangeChanged() {
  const int index = controls().Selected(kIdExchange);
  if (index >= 0 && index < static_cast<int>(kExchanges.size())) {
    values_.contract.exchange = std::string(kExchanges[static_cast<std::size_t>(index)]);
  }
}

// Switches the field and leaves values_ alone; OnOK reads the box later.
void CDlgSettings::OnAutoStop() {
  controls().SetEnabled(kIdStopPoints, controls().Checked(kIdAutoStop));
}

// A disabled fractional exits box keeps its tick, so it comes back as it was when limit exits are
// switched on again.
void CDlgSettings::OnAutoLimit() {
  const bool on = controls().Checked(kIdAutoLimit);
  controls().SetEnabled(kIdLimitPoints, on);
  controls().SetEnabled(kIdUseFractExits, on);
}

void CDlgSettings::OnAutoClose() {
  controls().SetEnabled(kIdEodTime, controls().Checked(kIdAutoClose));
}

// Hiding the two fields does not exempt them: OnOK still parses both and refuses "Close" if one
// does not hold an integer.
void CDlgSettings::OnVolumeAlerts() {
  const bool on = controls().Checked(kIdVolumeAlerts);
  controls().SetVisible(kIdLowVolume, on);
  controls().SetVisible(kIdPeakVolume, on);
}

// Unlike the other check boxes, this one changes values_ right away, without waiting for "Close".
void CDlgSettings::OnDebug() { values_.debug = controls().Checked(kIdDebug); }

void CDlgSettings::OnTrail() {
  // Both callbacks may be empty, and calling an empty std::function throws, so they are tested
  // first. The notice is for an open position; the tick itself is read in OnOK.
  if (seams_.in_position && seams_.in_position() && seams_.post_notice) {
    seams_.post_notice(kTrailInPosition);
  }
}

// Works one way: the spin writes the edit, but typing in the edit does not move the spin, so the
// next spin step goes on from the spin's own value.
void CDlgSettings::OnTimeOffsetSpin() {
  const int hours = std::clamp(controls().Value(kIdTimeOffsetSpin), kTimeOffsetMin, kTimeOffsetMax);
  controls().SetText(kIdTimeOffset, IntegerText(hours));
}

void CDlgSettings::OnExtendedAttributes() {
  // Made at first use and then kept, so that its values survive if the key cannot be opened at a
  // later use.
  if (!ext_dialog_) ext_dialog_ = std::make_unique<CDlgExtAttributes>(prompter_, browser_);
  CDlgExtAttributes& dialog = *ext_dialog_;
  // Load reads the open key, hence this order. If opening fails, the dialog shows the values it
  // already has and the help links stay as they are.
  if (OpenSettingsKey(/*create=*/true)) {
    dialog.Load(registry_);
    links_ = ReadHelpLinks(registry_);
  }
  dialog.SetApiWebHelpUrl(links_.apiWebHelp);
  dialog.OnInitDialog();
  // A cancel leaves both the order ticket and the stored attributes as they were.
  if (host_.RunModal(dialog) != DialogResult::Ok) return;

  const CDlgExtAttributes::Values& a = dialog.values();
  OrderTicket& t = values_.orderTicket;
  t.timeInForce = a.timeInForce;
  t.ocaGroup = a.ocaGroup;
  t.extended.account = a.account;
  t.extended.openClose = a.openClose;
  t.extended.origin = a.origin;
  t.extended.orderRef = a.orderRef;
  // The dialog holds these as integers and the ticket as flags: any number but 0 counts as true,
  // so a typed 5 and a typed 1 mean the same.
  t.extended.transmit = a.transmit != 0;
  t.extended.parentId = a.parentId;
  t.extended.blockOrder = a.blockOrder != 0;
  t.extended.sweepToFill = a.sweepToFill != 0;
  t.extended.displaySize = a.displaySize;
  t.extended.triggerMethod = a.triggerMethod;
  t.extended.ignoreRegularTradingHours = a.ignoreRTH != 0;
  t.extended.regularTradingHoursOnly = a.rthOnly != 0;
  t.extended.hidden = a.hidden != 0;
  // Comes from the box in this dialog, not from the attributes dialog, again with 1 added to the
  // position. It is not among the writes below; WriteValues stores it on "Close".
  t.extended.ocaType = controls().Selected(kIdOcaType) + 1;

  // Opened again because a modal dialog has run since the first opening and the shared registry
  // object may be on another key. The ticket is already filled, so a failure costs the storing,
  // not the use in this run.
  if (!OpenSettingsKey(/*create=*/true)) {
    if (seams_.post_notice) seams_.post_notice(kRegistryError);
    return;
  }
  using namespace catalogue;
  // Combined with &= and not &&, so a failed write does not stop the later ones, and one notice
  // covers all failures.
  bool ok = true;
  ok &= WriteSetting(registry_, kTIF, t.timeInForce);
  ok &= WriteSetting(registry_, kOCA, t.ocaGroup);
  ok &= WriteSetting(registry_, kAccount, t.extended.account);
  ok &= WriteSetting(registry_, kOpenClose, t.extended.openClose);
  ok &= WriteSetting(registry_, kOrigin, t.extended.origin);
  ok &= WriteSetting(registry_, kOrderRef, t.extended.orderRef);
  ok &= WriteFlag(registry_, kTransmit, t.extended.transmit);
  ok &= WriteFlag(registry_, kBlockOrder, t.extended.blockOrder);
  ok &= WriteFlag(registry_, kSweepToFill, t.extended.sweepToFill);
  ok &= WriteSetting(registry_, kTriggerMethod, t.extended.triggerMethod);
  ok &= WriteFlag(registry_, kIgnoreRTH, t.extended.ignoreRegularTradingHours);
  ok &= WriteFlag(registry_, kRTHonly, t.extended.regularTradingHoursOnly);
  ok &= WriteFlag(registry_, kHidden, t.extended.hidden);
  if (!ok && seams_.post_notice) seams_.post_notice(kRegistryError);
}

// links_ holds the defaults until a settings key has been read.
void CDlgSettings::OnOnlineHelp() { browser_.Open(links_.onlineHelp); }

void CDlgSettings::OnOnlineDoc() {
  const std::string url = UserGuideUrl(links_.userGuide, program_dir_);
  // An empty address means there is no guide to open. A failed Open is a separate case, and its
  // text carries the address so that the trader can open it by hand.
  if (url.empty()) {
    prompter_.Tell(kGuideMissing, PromptIcon::Warning);
    return;
  }
  if (!browser_.Open(url)) prompter_.Tell(std::string(kGuideNoViewer) + url, PromptIcon::Warning);
}

// ---- "Close" -----------------------------------------------------------------------

void CDlgSettings::OnOK() {
  const ControlSet& c = controls();
  // Everything is checked on a copy first: a refused "Close" changes nothing.
  SettingsValues v = values_;

  const auto ticker_id = ParseInteger(c.Text(kIdTickerId));
  // Each failed check prompts and returns, so the trader sees one message at a time and the dialog
  // stays open.
  if (!ticker_id) return PromptInvalidInteger(prompter_, controls(), kIdTickerId);
  const auto size = ParseInteger(c.Text(kIdOrderSize));
  if (!size) return PromptInvalidInteger(prompter_, controls(), kIdOrderSize);
  // What goes to the broker with every request and order: plain ASCII only.
  for (const auto& [id, label] :
       {std::pair{kIdSymbol, "Symbol"}, std::pair{kIdExpiry, "Expiry"},
        std::pair{kIdPrimExchange, "Prim. Exchange"}, std::pair{kIdMultiplier, "Multiplier"}}) {
    if (RefuseUnsendableText(prompter_, label, c.Text(id))) return;
  }
  v.tickerId = *ticker_id;
  v.orderDefaultSize = *size;
  v.contract.symbol = std::string(c.Text(kIdSymbol));
  v.contract.expiry = std::string(c.Text(kIdExpiry));
  v.contract.primaryExchange = std::string(c.Text(kIdPrimExchange));
  v.contract.multiplier = std::string(c.Text(kIdMultiplier));

  // Zero and negative numbers are valid integers and pass the parse above, so they are caught
  // here.
  if (v.orderDefaultSize <= 0) {
    prompter_.Tell(kIncorrectOrderSize);
    return;
  }

  v.timeServer = std::string(c.Text(kIdTimeServer));
  v.transmit = c.Checked(kIdTransmit);
  v.paperTrading = c.Checked(kIdPaperTrade);
  v.useStopExit = c.Checked(kIdAutoStop);
  v.trailingStop = c.Checked(kIdTrail);
  v.useLimitExits = c.Checked(kIdAutoLimit);
  v.fractionalExits = c.Checked(kIdUseFractExits);
  v.heldExits = c.Checked(kIdHeldExits);
  v.endOfDayClose = c.Checked(kIdAutoClose);
  v.volumeAlerts = c.Checked(kIdVolumeAlerts);
  v.popupStatus = c.Checked(kIdPopupStatus);
  v.verbose = c.Checked(kIdVerbose);
  v.debug = c.Checked(kIdDebug);
  // No selection gives -1 + 1 = 0, which the next line turns into type 1.
  v.ocaType = c.Selected(kIdOcaType) + 1;
  if (v.ocaType < 1) v.ocaType = 1;

  const auto stop_points = ParseNumber(c.Text(kIdStopPoints));
  if (!stop_points) return PromptInvalidNumber(prompter_, controls(), kIdStopPoints);
  v.stopPoints = *stop_points;
  // A ticked stop at a distance of 0 or less is switched off, not refused. The distance is stored
  // as typed, and the box is updated further down.
  if (v.useStopExit && v.stopPoints <= 0.0) v.useStopExit = false;

  const auto low = ParseInteger(c.Text(kIdLowVolume));
  if (!low) return PromptInvalidInteger(prompter_, controls(), kIdLowVolume);
  const auto peak = ParseInteger(c.Text(kIdPeakVolume));
  if (!peak) return PromptInvalidInteger(prompter_, controls(), kIdPeakVolume);
  const auto offset = ParseInteger(c.Text(kIdTimeOffset));
  if (!offset) return PromptInvalidInteger(prompter_, controls(), kIdTimeOffset);
  // The edit accepts any integer, so the limits of the spin have to be enforced here as well.
  if (*offset < kTimeOffsetMin || *offset > kTimeOffsetMax) {
    prompter_.Ask(kTimeOffsetRange, Prompter::kProgramCaption, PromptButtons::Ok,
                  PromptIcon::Warning);
    return;
  }
  v.lowVolume = *low;
  v.peakVolume = *peak;
  v.timeOffset = *offset;
  const int eod = c.Value(kIdEodTime);
  v.endOfDayHour = eod / 60;
  v.endOfDayMinute = eod % 60;

  // A future's contract month must not lie in the past. A stock has none:
  // its expiry field is neither checked nor sent.
  if (!v.contract.IsStock()) {
    const LocalTime now = clock_.Local();
    // "202603" gives year 2026 from the first four characters and month 3 from the last two. An
    // empty text is allowed by substr and gives year 0, which counts as expired.
    const std::string& expiry = v.contract.expiry;
    const int year = LeadingInteger(expiry.substr(0, 4));
    const int month =
        LeadingInteger(expiry.size() >= 2 ? expiry.substr(expiry.size() - 2) : expiry);
    if (year < now.year) {
      prompter_.Tell(kExpiryYearExpired);
      return;
    }
    // The month matters in the current year alone: the current month still passes, and a later
    // year passes whatever its month.
    if (year == now.year && month < now.month) {
      prompter_.Tell(kExpiryMonthExpired);
      return;
    }
  }

  // With fractional exits the first distance was set by their dialog and is already in the copy;
  // reading the edit would overwrite it.
  if (!v.fractionalExits) {
    const auto limit_points = ParseNumber(c.Text(kIdLimitPoints));
    if (!limit_points) return PromptInvalidNumber(prompter_, controls(), kIdLimitPoints);
    v.limitPoints[0] = *limit_points;
  }
  // The same rule as for the stop, judged by the first target's distance.
  if (v.useLimitExits && v.limitPoints[0] <= 0.0) v.useLimitExits = false;
  // Without fractional exits the one target takes the whole order, also
  // when the size was changed in this opening; the next opening would say
  // so anyway, and until then a part of every position would have no exit.
  if (!v.fractionalExits) v.limitContracts = {v.orderDefaultSize, 0, 0};

  // An order type text that is not recognised becomes a market order in the ticket, while the text
  // itself is stored back as it was read.
  v.orderTicket.orderType = TypeFromText(v.orderType).value_or(OrderType::Market);
  v.orderTicket.quantity = v.orderDefaultSize;
  // Just these two extended fields are set; the others keep what OnExtendedAttributes put there,
  // carried along by the copy of values_.
  v.orderTicket.extended.transmit = v.transmit;
  v.orderTicket.extended.ocaType = v.ocaType;

  // Every check has passed: the values apply to the run and go to the store.
  values_ = std::move(v);
  // v has been moved from, so values_ is used from here on. The two boxes may have been switched
  // off above and are set again to show what is in force.
  ControlSet& shown = controls();
  shown.SetChecked(kIdAutoStop, values_.useStopExit);
  shown.SetChecked(kIdAutoLimit, values_.useLimitExits);

  // A failed write gives a notice and no more: the new values already apply to this run, and the
  // dialog still closes.
  if (!WriteValues() && seams_.post_notice) seams_.post_notice(kRegistryError);

  if (values_.firstRun) {
    prompter_.Ask(kFirstRunSavedText, kFirstRunSavedCaption, PromptButtons::Ok,
                  PromptIcon::Information);
    // Opens the key once more after the message box. If that fails, the stored flag stays set and
    // the first-run text returns when the store is next read.
    if (OpenSettingsKey(/*create=*/true))
      catalogue::WriteFlag(registry_, catalogue::kRegInit, false);
    values_.firstRun = false;
  }
  EndDialog(DialogResult::Ok);
}

bool CDlgSettings::WriteValues() {
  // Saves values_ and not the controls, so OnOK has to assign values_ before calling this.
  if (!OpenSettingsKey(/*create=*/true)) return false;
  using namespace catalogue;
  const SettingsValues& v = values_;
  // As with the extended attributes, all writes are tried and the result tells whether all of them
  // succeeded. A setting added here needs its matching read in ReadValues, or it is lost at the
  // next opening.
  bool ok = true;
  ok &= WriteSetting(registry_, kTickerId, v.tickerId);
  ok &= WriteSetting(registry_, kSymbol, v.contract.symbol);
  ok &= WriteSetting(registry_, kType, v.contract.securityType);
  ok &= WriteSetting(registry_, kExpiry, v.contract.expiry);
  ok &= WriteSetting(registry_, kExchange, v.contract.exchange);
  ok &= WriteSetting(registry_, kPrimExch, v.contract.primaryExchange);
  ok &= WriteSetting(registry_, kQty, v.orderDefaultSize);
  ok &= WriteSetting(registry_, kMultiplier, v.contract.multiplier);
  ok &= WriteSetting(registry_, kOrdType, v.orderType);
  ok &= WriteFlag(registry_, kTransmit, v.transmit);
  ok &= WriteSetting(registry_, kITS, v.timeServer);
  ok &= WriteSetting(registry_, kStopPoints, v.stopPoints);
  // All three exits are stored even without fractional exits; OnOK has then set their contracts to
  // the whole size, 0 and 0.
  ok &= WriteSetting(registry_, kLimitPoints, v.limitPoints[0]);
  ok &= WriteSetting(registry_, kLimitPoints2, v.limitPoints[1]);
  ok &= WriteSetting(registry_, kLimitPoints3, v.limitPoints[2]);
  ok &= WriteSetting(registry_, kLimitCts, v.limitContracts[0]);
  ok &= WriteSetting(registry_, kLimitCts2, v.limitContracts[1]);
  ok &= WriteSetting(registry_, kLimitCts3, v.limitContracts[2]);
  ok &= WriteFlag(registry_, kAutoStop, v.useStopExit);
  ok &= WriteFlag(registry_, kAutoLimit, v.useLimitExits);
  ok &= WriteFlag(registry_, kAutoTrail, v.trailingStop);
  ok &= WriteFlag(registry_, kPopupStatus, v.popupStatus);
  ok &= WriteFlag(registry_, kVolAlerts, v.volumeAlerts);
  ok &= WriteSetting(registry_, kLowVol, v.lowVolume);
  ok &= WriteSetting(registry_, kPeakVol, v.peakVolume);
  ok &= WriteFlag(registry_, kPaperTrade, v.paperTrading);
  ok &= WriteFlag(registry_, kAutoClose, v.endOfDayClose);
  ok &= WriteFlag(registry_, kFractExits, v.fractionalExits);
  ok &= WriteFlag(registry_, kHeldExits, v.heldExits);
  ok &= WriteFlag(registry_, kVerbose, v.verbose);
  ok &= WriteFlag(registry_, kDebug, v.debug);
  ok &= WriteSetting(registry_, kEODh, v.endOfDayHour);
  ok &= WriteSetting(registry_, kEODm, v.endOfDayMinute);
  // Stores the type counted from 1. Once it is there, ReadValues finds a value and no longer falls
  // back to kOcaTypeWhenUnset.
  ok &= WriteSetting(registry_, kOCAType, v.ocaType);
  ok &= WriteSetting(registry_, kTimeOffset, v.timeOffset);
  return ok;
}

// ---- Event routing -------------------------------------------------------------------

void CDlgSettings::OnEvent(const ControlEvent& event) {
  // The dialog has no close box; Escape is the extended attributes command,
  // so "Close" is the only way out.
  if (event.action == ControlAction::KeyEscape) {
    OnExtendedAttributes();
    return;
  }
  // Enter equals "Close" whatever control the event names, so it is handled before the id is
  // looked at.
  if (event.action == ControlAction::KeyEnter) {
    OnOK();
    return;
  }
  // Sorts by action first: edits, selections and value changes end inside this switch, and a click
  // alone goes on to the one below. A control that reports several actions therefore cannot start
  // a command by anything but a click.
  switch (event.action) {
    case ControlAction::TextEdited:
      if (event.id == kIdSymbol) OnSymbolEdited();
      return;
    case ControlAction::SelectionChanged:
      if (event.id == kIdType) OnTypeChanged();
      if (event.id == kIdExchange) OnExchangeChanged();
      return;
    case ControlAction::ValueChanged:
      if (event.id == kIdTimeOffsetSpin) OnTimeOffsetSpin();
      return;
    case ControlAction::Click:
      break;
    default:
      return;
  }
  // Check boxes without a case here, such as paper trading or transmit, need no handler: OnOK
  // reads their state.
  switch (event.id) {
    case kIdClose:
      OnOK();
      break;
    case kIdAutoStop:
      OnAutoStop();
      break;
    case kIdAutoLimit:
      OnAutoLimit();
      break;
    case kIdAutoClose:
      OnAutoClose();
      break;
    case kIdVolumeAlerts:
      OnVolumeAlerts();
      break;
    case kIdDebug:
      OnDebug();
      break;
    case kIdTrail:
      OnTrail();
      break;
    case kIdUseFractExits:
      OnUseFractionalExits();
      break;
    case kIdSetFractExits:
      OnSetFractionalExits();
      break;
    case kIdUpdateFractExits:
      OnUpdateFractionalExits();
      break;
    case kIdExtAttributes:
      OnExtendedAttributes();
      break;
    case kIdOnlineHelp:
      OnOnlineHelp();
      break;
    case kIdOnlineDoc:
      OnOnlineDoc();
      break;
    default:
      break;
  }
}

}  // namespace kestrun
