/*
 * Shows the settings dialog and, when it ends with Ok, copies its values into the shared applied
 * settings and the main order tickets, then passes the order properties to the connected console
 * links. Run leads to Apply, which also posts a summary and asks the first link for contract
 * details. A link that connects later is caught up by OnLinkConnected, provided settings have been
 * applied once. Both paths meet in ApplyToLink and differ in whether the link's order group is
 * replaced or kept.
 */
#include "ui/SettingsCommand.h"

#include "broker/CTws.h"
#include "config/HelpLinks.h"
#include "kit/Format.h"
#include "kit/TwsIndex.h"
#include "status/StatusReporter.h"

namespace kestrun {

// The callbacks given to the dialog capture this, so the object must stay at the same address as
// long as the dialog may call them. An in_position seam that is not set counts as not being in a
// position.
SettingsCommand::SettingsCommand(WindowHost& host, Prompter& prompter, Browser& browser,
                                 const Clock& clock, CRegistry& registry, StatusReporter& status,
                                 std::array<CTws*, 3> tws, const int& linked_accounts,
                                 std::string session_text, std::string log_file_path,
                                 AppliedSettings& applied, std::array<OrderTicket*, 3> main_tickets,
                                 Seams seams)
    : host_(host),
      prompter_(prompter),
      status_(status),
      tws_(tws),
      linked_accounts_(linked_accounts),
      session_text_(std::move(session_text)),
      log_file_path_(std::move(log_file_path)),
      applied_(applied),
      main_tickets_(main_tickets),
      seams_(std::move(seams)),
      dialog_(registry, prompter, host, browser, clock,
              CDlgSettings::Seams{
                  .in_position = [this] { return seams_.in_position && seams_.in_position(); },
                  .post_notice =
                      [this](std::string_view text) {
                        status_.AddStatusLine(text, StatusKind::Notice);
                      }}) {
  dialog_.SetProgramDirectory(ProgramDirectory());
}

SettingsCommand::~SettingsCommand() = default;

DialogResult SettingsCommand::Run() {
  // A second call while the dialog is still open gets Cancel and applies nothing.
  if (running_) return DialogResult::Cancel;
  running_ = true;
  // The texts are handed over before OnInitDialog, so they are in place when the dialog
  // initialises.
  dialog_.SetSessionText(session_text_);
  dialog_.SetLogFilePath(log_file_path_);
  dialog_.OnInitDialog();
  const DialogResult result = host_.RunModal(dialog_);
  running_ = false;
  if (result == DialogResult::Ok) Apply();
  return result;
}

void SettingsCommand::Apply() {
  const SettingsValues& v = dialog_.values();

  // What goes to the consoles: a stock's contract carries no expiry (a
  // console finds no stock under one).
  ContractDescription contract = v.contract;
  // Cleared before the comparison below, so an expiry left in the dialog for a stock does not pass
  // for a change of contract.
  if (contract.IsStock()) contract.expiry.clear();
  // Has to run before applied_.contract is overwritten, as it needs the old values. Only a new
  // symbol or expiry stops the ticker; other contract fields do not.
  if (contract.symbol != applied_.contract.symbol || contract.expiry != applied_.contract.expiry) {
    if (seams_.stop_ticker) seams_.stop_ticker();
  }

  applied_.contract = std::move(contract);
  for (OrderTicket* ticket : main_tickets_) {
    if (ticket == nullptr) continue;
    *ticket = v.orderTicket;
    // The action in the dialog's ticket is not carried over: each main ticket is left with none
    // chosen.
    ticket->action.reset();
  }

  applied_.tickerId = v.tickerId;
  applied_.orderDefaultSize = v.orderDefaultSize;
  applied_.useStopExit = v.useStopExit;
  applied_.useLimitExits = v.useLimitExits;
  applied_.trailingStop = v.trailingStop;
  applied_.popupStatus = v.popupStatus;
  applied_.paperTrading = v.paperTrading;
  applied_.fractionalExits = v.fractionalExits;
  applied_.heldExits = v.heldExits;
  applied_.lowVolume = v.lowVolume;
  applied_.peakVolume = v.peakVolume;
  applied_.endOfDayClose = v.endOfDayClose;
  applied_.endOfDayHour = v.endOfDayHour;
  applied_.endOfDayMinute = v.endOfDayMinute;
  applied_.timeOffset = v.timeOffset;
  // The exits and the alert switch as the dialog held them at "Close"; the
  // contract details align the distances to ticks from these.
  applied_.volumeAlerts = v.volumeAlerts;
  applied_.stopPoints = v.stopPoints;
  for (std::size_t i = 0; i < 3; ++i) {
    applied_.limitPoints[i] = v.limitPoints[i];
    applied_.limitContracts[i] = v.limitContracts[i];
  }

  // Reads applied_ rather than the dialog, so it belongs after all the copying above.
  PostSummary();

  if (seams_.select_first_order_type) seams_.select_first_order_type();
  if (seams_.show_order_size) seams_.show_order_size(v.orderDefaultSize);

  // From here on, OnLinkConnected brings newly connected links up to date; links skipped by the
  // loop below depend on that.
  applied_once_ = true;
  for (const TwsIndex index : kAllTws) {
    CTws* link = tws_[static_cast<std::size_t>(Slot(index))];
    if (link == nullptr || !link->IsConnected()) continue;
    ApplyToLink(index, OrderGroup::FromTicket);
  }

  // Uses applied_.contract, so the request carries the stock's cleared expiry.
  RequestContractDetails();

  if (seams_.applied) seams_.applied();
}

// Only the first link is asked. When it is absent or not connected the request is dropped
// silently, and OnLinkConnected makes it once that link is up.
void SettingsCommand::RequestContractDetails() {
  CTws* tws1 = tws_[0];
  if (tws1 == nullptr || !tws1->IsConnected()) return;
  const ContractDescription& c = applied_.contract;
  tws1->requestContractDetails(c.symbol, c.securityType, c.expiry, c.strike, c.right, c.multiplier,
                               c.exchange, c.currency);
}

void SettingsCommand::OnLinkConnected(TwsIndex index) {
  // Before the first Ok there are no accepted settings to send.
  if (!applied_once_) return;
  ApplyToLink(index, OrderGroup::Keep);
  // Settings closed before TWS1 was there never got the contract's tick
  // size and point value; without them no exit distance is known and a fill
  // would get no exits. TWS1's connect asks for them now.
  if (index == TwsIndex::Tws1) RequestContractDetails();
}

void SettingsCommand::ApplyToLink(TwsIndex index, OrderGroup group) {
  CTws* link = tws_[static_cast<std::size_t>(Slot(index))];
  // Links beyond the number of linked accounts are left alone: with linked_accounts_ at 2, the
  // link whose Number is 3 gets neither properties nor a status line.
  if (link == nullptr || Number(index) > linked_accounts_) return;
  const OrderTicket* ticket = main_tickets_[static_cast<std::size_t>(Slot(index))];
  // SetOrderProperties overwrites the group with the ticket's, so the present one must be copied
  // first and put back afterwards when the caller asked to keep it.
  const std::string held_group = link->ocaGroup();
  // A slot without a main ticket falls back to the ticket held in the dialog.
  SetOrderProperties(*link, ticket != nullptr ? *ticket : dialog_.values().orderTicket);
  if (group == OrderGroup::Keep) link->set_ocaGroup(held_group);
  const std::string name = Format("TWS%i", Number(index));
  // Read back from the link after setting, so the status line reports what the link now holds.
  if (link->transmit()) {
    status_.AddStatusLine(name + std::string(kTransmitOn), StatusKind::Notice);
  } else {
    status_.AddStatusLine(std::string(kTransmitOffBefore) + name + std::string(kTransmitOffAfter),
                          StatusKind::Notice);
  }
}

// Paper trading, fractional exits and held exits are mentioned only when on; the other settings
// get a line either way. Notice marks the missing protections: no stop exits, no limit exits, no
// closing time.
void SettingsCommand::PostSummary() {
  const AppliedSettings& a = applied_;
  const auto info = [this](std::string_view text) {
    status_.AddStatusLine(text, StatusKind::Info);
  };
  const auto notice = [this](std::string_view text) {
    status_.AddStatusLine(text, StatusKind::Notice);
  };
  if (a.paperTrading) info(kPaperTrading);
  if (a.fractionalExits) info(kFractionalExits);
  if (a.heldExits) info(kHeldExitsLine);
  if (a.useStopExit) {
    info(kStopExits);
  } else {
    notice(kNoStopExits);
  }
  if (a.useLimitExits) {
    info(kLimitExits);
  } else {
    notice(kNoLimitExits);
  }
  // Both parts are padded to two digits, so 9 and 5 give "09:05".
  const std::string eod = Format("%.2i:%.2i", a.endOfDayHour, a.endOfDayMinute);
  if (a.endOfDayClose) {
    info(std::string(kCloseAt) + eod);
  } else {
    notice(std::string(kNoCloseAt) + eod);
  }
  // The kinds are the other way round from the switches above: here the setting that is on posts
  // the Notice.
  if (a.trailingStop) {
    notice(std::string(kTrailing) + a.contract.exchange + "/" + a.contract.symbol);
  } else {
    info(kRegularStop);
  }
}

// Time in force and group come from the ticket itself, the rest from its extended attributes.
// Every call replaces the link's group, which ApplyToLink allows for, and the transmit flag set
// here decides which status line it posts.
void SettingsCommand::SetOrderProperties(CTws& link, const OrderTicket& ticket) {
  // The properties that are always 0, empty or false are the link's own
  // defaults; the link does not offer them for setting.
  const ExtendedAttributes& x = ticket.extended;
  link.set_blockOrder(false);
  link.set_timeInForce(ticket.timeInForce);
  link.set_ocaGroup(ticket.ocaGroup);
  link.set_ocaType(x.ocaType);
  link.set_account(x.account);
  link.set_openClose(x.openClose);
  link.set_origin(x.origin);
  link.set_orderRef(x.orderRef);
  link.set_transmit(x.transmit);
  link.set_parentId(x.parentId);
  link.set_blockOrder(x.blockOrder);
  link.set_sweepToFill(x.sweepToFill);
  link.set_triggerMethod(x.triggerMethod);
  link.set_ignoreRegularTradingHours(x.ignoreRegularTradingHours);
  link.set_hidden(x.hidden);
  link.set_regularTradingHoursOnly(x.regularTradingHoursOnly);
}

}  // namespace kestrun
