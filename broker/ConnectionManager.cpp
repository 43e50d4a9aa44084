#include "broker/ConnectionManager.h"

#include <algorithm>

#include <utility>

#include "broker/TwsErrors.h"
#include "config/CRegistry.h"
#include "kit/Format.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"
#include "platform/Speaker.h"
#include "platform/WindowHost.h"
#include "status/StatusReporter.h"

namespace kestrun {
namespace {

// "TWS1", "TWS2", "TWS3": the prefix of every line about one console.
std::string TwsName(TwsIndex tws) { return Format("TWS%i", Number(tws)); }

// "Market data farm connection is OK", "HMDS data farm connection is OK",
// "Sec-def data farm connection is OK".
bool IsConnectivityGood(int code) { return code == 2104 || code == 2106 || code == 2158; }

}  // namespace

ConnectionManager::ConnectionManager(std::array<CTws*, 3> tws, StatusReporter& status,
                                     Speaker& speaker, Prompter& prompter, WindowHost& host,
                                     CRegistry& registry, const Clock& clock, Timers& timers,
                                     std::string session_text, int& linked_accounts, Seams seams)
    : tws_(tws),
      status_(status),
      speaker_(speaker),
      prompter_(prompter),
      host_(host),
      registry_(registry),
      clock_(clock),
      session_text_(std::move(session_text)),
      linked_accounts_(linked_accounts),
      seams_(std::move(seams)),
      reconnect_(
          timers, clock, status,
          [this](TwsIndex tws) {
            // A try goes where the last connect went.
            const ConnectionParameters& p = parameters_[Slot(tws)];
            if (CTws* link = tws_[Slot(tws)]) link->connect(p.host, p.port, p.clientId);
          },
          [this] {
            if (seams_.outage_changed) seams_.outage_changed();
          }) {}

bool ConnectionManager::IsLinked(TwsIndex tws) const {
  return seams_.is_linked ? seams_.is_linked(tws) : false;
}

void ConnectionManager::SetLinked(TwsIndex tws, bool linked) {
  if (seams_.set_linked) seams_.set_linked(tws, linked);
}

void ConnectionManager::SetParameters(TwsIndex tws, const ConnectionParameters& parameters) {
  parameters_[Slot(tws)] = parameters;
  if (seams_.parameters_changed) seams_.parameters_changed(tws);
}

bool ConnectionManager::RunParametersDialog(TwsIndex tws) {
  CDlgConnect dialog(registry_, prompter_, session_text_, tws);
  dialog.OnInitDialog();
  if (host_.RunModal(dialog) != DialogResult::Ok) return false;
  SetParameters(tws, dialog.result());
  return true;
}

bool ConnectionManager::ConnectOne(TwsIndex tws) {
  ConnectionParameters& p = parameters_[Slot(tws)];
  if (p.port == 0) RunParametersDialog(tws);
  if (p.port == 0) return false;

  // During the pause after a lost link ON is the next try; while a try is
  // under way it does not start another.
  if (!reconnect_.OnTraderConnect(tws)) return true;

  const std::string name = TwsName(tws);
  status_.AddStatusLine(Format("Check %s console now. Port:%i", name.c_str(), p.port),
                        StatusKind::Notice);
  if (CTws* link = tws_[Slot(tws)]) link->connect(p.host, p.port, p.clientId);

  if (p.accountOrderSize > 0) {
    status_.AddStatusLine(name + ": " + Format("%i shares/contracts", p.accountOrderSize),
                          StatusKind::Info);
    status_.AddStatusLine(name + ": order default size will be overruled", StatusKind::Notice);
  } else {
    status_.AddStatusLine(name + ": default order size will be used", StatusKind::Info);
  }
  return true;
}

void ConnectionManager::Connect() {
  std::string text(kAttemptPrefix);
  speaker_.Beep(1000, 100);
  if (seams_.show_status_window) seams_.show_status_window();

  if (!IsLinked(TwsIndex::Tws1)) {
    status_.AddStatusLine(kNoteRunning, StatusKind::Info);
    status_.AddStatusLine(kNotePorts, StatusKind::Info);
    // Without TWS1 there is no market data and no first account: stop here.
    if (!ConnectOne(TwsIndex::Tws1)) return;
  }
  // A console without a port is dropped for the rest of the run.
  if (linked_accounts_ > 1 && !IsLinked(TwsIndex::Tws2)) {
    if (!ConnectOne(TwsIndex::Tws2)) linked_accounts_ = 1;
  }
  if (linked_accounts_ > 2 && !IsLinked(TwsIndex::Tws3)) {
    if (!ConnectOne(TwsIndex::Tws3)) linked_accounts_ = 2;
  }

  const int port1 = parameters_[0].port;
  const int port2 = parameters_[1].port;
  const int port3 = parameters_[2].port;
  if (linked_accounts_ <= 1) {
    text += Format("%i", port1);
  } else if (linked_accounts_ == 2) {
    text += Format("%i & %i", port1, port2);
  } else {
    text += Format("%i, %i & %i", port1, port2, port3);
  }
  status_.AddStatusLine(text, StatusKind::Info);
}

void ConnectionManager::DisconnectOne(TwsIndex tws, std::string_view id_pos_text) {
  if (CTws* link = tws_[Slot(tws)]) link->disconnect();
  accounts_[Slot(tws)].clear();
  SetLinked(tws, false);
  if (seams_.set_id_pos_text) seams_.set_id_pos_text(tws, id_pos_text);
}

bool ConnectionManager::Disconnect() {
  bool position_open = false;
  if (seams_.position_of) {
    for (TwsIndex tws : kAllTws) position_open = position_open || seams_.position_of(tws) != 0;
  }
  if (position_open) {
    const PromptAnswer answer = prompter_.Ask(kAskDisconnect, kAskDisconnectCaption,
                                              PromptButtons::YesNo, PromptIcon::Warning);
    if (answer != PromptAnswer::Yes) return false;
  }
  if (seams_.stop_ticker) seams_.stop_ticker();
  for (TwsIndex tws : kAllTws) reconnect_.Stop(tws);

  DisconnectOne(TwsIndex::Tws1, "Disc");
  if (linked_accounts_ > 1) DisconnectOne(TwsIndex::Tws2, "Disc.");
  if (linked_accounts_ > 2) DisconnectOne(TwsIndex::Tws3, "Disc.");
  status_.AddStatusLine(kDisconnected, StatusKind::Notice);
  return true;
}

void ConnectionManager::ClearConnection(bool already_disconnected) {
  if (!already_disconnected) Disconnect();
  // Without parameters there is nothing to try again.
  for (TwsIndex tws : kAllTws) reconnect_.Stop(tws);
  status_.AddStatusLine(kCleared, StatusKind::Info);
  for (TwsIndex tws : kAllTws) SetParameters(tws, ConnectionParameters{});
}

void ConnectionManager::connectionClosed(TwsIndex tws) {
  SetLinked(tws, false);
  accounts_[Slot(tws)].clear();
  const LocalTime now = clock_.Local();
  const std::string closed = "Connection to " + TwsName(tws) + " has been closed!";
  status_.AddStatusLine(Format("%02d:%02d:%02d : ", now.hour, now.minute, now.second) + closed,
                        StatusKind::Notice);
  status_.WriteLog(closed);
  reconnect_.OnLinkLost(tws);
}

void ConnectionManager::nextValidId(TwsIndex tws) { reconnect_.OnLinkUp(tws); }

void ConnectionManager::managedAccounts(TwsIndex tws, std::string_view accounts) {
  status_.AddStatusLine(TwsName(tws) + " Connected : The list of managed accounts are :",
                        StatusKind::Info);
  status_.AddStatusLine(accounts, StatusKind::Info);
  std::vector<std::string> reported;
  for (std::string_view rest = accounts; !rest.empty();) {
    const std::size_t comma = rest.find(',');
    std::string_view account = rest.substr(0, comma);
    while (!account.empty() && account.front() == ' ') account.remove_prefix(1);
    while (!account.empty() && account.back() == ' ') account.remove_suffix(1);
    if (!account.empty()) reported.emplace_back(account);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  for (TwsIndex other : kAllTws) {
    if (other == tws || !IsLinked(other)) continue;
    for (const std::string& account : accounts_[Slot(other)]) {
      if (std::find(reported.begin(), reported.end(), account) == reported.end()) continue;
      RefuseSecondLink(tws, other, account);
      return;
    }
  }
  accounts_[Slot(tws)] = std::move(reported);
}

void ConnectionManager::RefuseSecondLink(TwsIndex tws, TwsIndex first, std::string_view account) {
  const std::string text = TwsName(tws) + " reports account " + std::string(account) + ", which " +
                           TwsName(first) + " trades already: " + TwsName(tws) +
                           " is disconnected, so no order goes to that account twice. Give " +
                           TwsName(tws) + " the port of its own console.";
  reconnect_.Stop(tws);
  DisconnectOne(tws, "Dup.");
  accounts_[Slot(tws)].clear();
  status_.AddStatusLine(text, StatusKind::Alert);
  status_.WriteLog(text);
  prompter_.Tell(text, PromptIcon::Warning);
}

void ConnectionManager::errorMessage(TwsIndex tws, int id, int code, std::string_view text) {
  // A normal cancel carries an empty reason; the order status says it all.
  if (code == 202 && text == kCanceledNoReason) return;
  // A try to reconnect that failed has its own line (the text goes to the log).
  if (id == kNoValidId && code == kConnectFailCode && reconnect_.OnTryFailed(tws, text)) return;
  if (id == kNoValidId && code == kUnsupportedVersionCode) reconnect_.OnTryFailed(tws, text);
  if (code == 505 || code == 506) {
    status_.AddStatusLine(kFiltered505or506, StatusKind::Info);
    // A console of another version: the link's text says which it offered
    // and which this program needs, and the trader must see it.
    if (code == 506) {
      status_.AddStatusLine(TwsName(tws) + ": " + std::string(text), StatusKind::Alert);
      status_.WriteLog(text);
    }
    return;
  }
  // Cancelling an order that has just filled or gone: nothing to tell.
  if (code == 161) return;
  if (code == 200 && tws == TwsIndex::Tws1) {
    const ContractDescription contract =
        seams_.ticker_contract ? seams_.ticker_contract() : ContractDescription{};
    if (!contract.IsStock()) status_.AddStatusLine(kInvalidSymbol, StatusKind::Notice);
    if (contract.exchange == "GLOBEX") status_.AddStatusLine(kGlobexRenamed, StatusKind::Notice);
  }
  GeneralError(tws, id, code, text);
}

void ConnectionManager::GeneralError(TwsIndex tws, int id, int code, std::string_view text) {
  // The console saying its data farms are fine, or ending an exit's partner
  // in its group, is news, not an alarm: an alert is kept for what needs the
  // trader (the pinned alerts had filled with routine group cancellations and
  // pushed a refusal out of view).
  const bool routine = IsConnectivityGood(code) || (code == 202 && text == kCanceledByGroup);
  const StatusKind kind = routine ? StatusKind::Info : StatusKind::Alert;
  status_.AddStatusLine(TwsName(tws) + " Id: " + Format("%i Code:%i", id, code), kind);
  status_.AddStatusLine(text, kind);
  if (code >= 1100 && code <= 1199) status_.AddStatusLine(kCautionLost, StatusKind::Alert);
  if (code == 321 || code == 503 || code == 504 || code == 522 || code == 1100) {
    if (seams_.set_advisor_error) seams_.set_advisor_error();
  }
  status_.WriteLog(text);
  // Only an alert gives the buttons back: news of a healthy farm changes
  // nothing of the trade (a restored position keeps the buttons of its side).
  if (kind == StatusKind::Alert && seams_.enable_action_buttons) seams_.enable_action_buttons();
}

}  // namespace kestrun
