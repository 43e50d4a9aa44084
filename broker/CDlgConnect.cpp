/*
 * Holds the logic of the connection dialog for one console, working on a set of controls rather
 * than on a window. The constructor creates the controls and routes their events to OnEvent, which
 * hands them to the handlers. OnInitDialog has to run before OnOK, because it builds the registry
 * value names that both use to read and write. OnOK parses the edits, and only when the needed
 * numbers are valid does it fill the result, store it and end the dialog.
 */
#include "broker/CDlgConnect.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "config/CRegistry.h"
#include "config/Catalogue.h"
#include "kit/ControlBuilders.h"
#include "kit/Format.h"
#include "platform/Prompter.h"

namespace kestrun {
namespace {

// An integer as a dialog's number field accepts it: blanks around it, an
// optional sign, decimal digits, within 32 bits.
std::optional<int> ParseFieldInt(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // from_chars accepts a minus sign but not a plus, so a leading plus is removed first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // Stopping before the end means trailing characters, so "12a" is refused rather than read as 12.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  // Parsing in 64 bits lets 3000000000 be read and then refused here; a number too long even for
  // 64 bits already failed above.
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  return static_cast<int>(value);
}

using controls::Make;

}  // namespace

std::string ConnectKeyPath(std::string_view session_text) {
  return catalogue::SessionKey(session_text, catalogue::Key::Connect);
}

// The registry and prompter are held by reference and must outlive the dialog. The edits stay
// empty until OnInitDialog fills them.
CDlgConnect::CDlgConnect(CRegistry& registry, Prompter& prompter, std::string session_text,
                         TwsIndex tws)
    : registry_(registry), prompter_(prompter), session_text_(std::move(session_text)), tws_(tws) {
  ControlSet& c = controls();
  c.Add(Make(kIdHost, ControlKind::Edit, kHostLabel));
  c.Add(Make(kIdPort, ControlKind::Edit, kPortLabel));
  c.Add(Make(kIdClientId, ControlKind::Edit, kClientIdLabel));
  c.Add(Make(kIdAccountSpecifics, ControlKind::CheckBox, kAccountSpecificsLabel));
  // The edit's caption is its label (1111): both show and hide together.
  c.Add(Make(kIdOrderSize, ControlKind::Edit, kOrderSizeLabel));
  c.Add(Make(kIdNote, ControlKind::Label, kNote));
  c.Add(Make(kIdOk, ControlKind::Button, "OK"));
  c.Add(Make(kIdCancel, ControlKind::Button, "Cancel"));
  c.on_event = [this](const ControlEvent& event) { OnEvent(event); };
}

// A missing control counts as hidden.
bool CDlgConnect::orderSizeVisible() const {
  const Control* size = controls().Find(kIdOrderSize);
  return size != nullptr && size->visible;
}

void CDlgConnect::OnEvent(const ControlEvent& event) {
  // Escape and Enter act whichever control they came from; of the remaining events, just clicks
  // matter.
  if (event.action == ControlAction::KeyEscape) return OnCancel();
  if (event.action == ControlAction::KeyEnter) return OnOK();
  if (event.action != ControlAction::Click) return;
  switch (event.id) {
    case kIdAccountSpecifics:
      // The new state is read from the box itself, so it must already be updated when the click
      // arrives.
      OnAccountSpecifics(controls().Checked(kIdAccountSpecifics));
      break;
    case kIdOk:
      OnOK();
      break;
    case kIdCancel:
      OnCancel();
      break;
    default:
      break;
  }
}

// The kestrun:: qualifier is needed: inside the class the member's name hides the free function,
// and an unqualified call would not reach it.
std::string CDlgConnect::ConnectKeyPath() const { return kestrun::ConnectKeyPath(session_text_); }

void CDlgConnect::OnInitDialog() {
  // The dialog opens with the box unticked and the order size hidden, even when a stored size is
  // loaded into that field below.
  OnAccountSpecifics(false);

  SetCaption(Format("Connect Parameters for Tws%i", Number(tws_)));
  host_name_ = catalogue::ConnectName(catalogue::kIP.name, tws_);
  port_name_ = catalogue::ConnectName(catalogue::kPort.name, tws_);
  client_id_name_ = catalogue::ConnectName(catalogue::kClientID.name, tws_);
  order_size_name_ = catalogue::ConnectName(catalogue::kNumShares.name, tws_);

  // Without a stored key the proposal is the default port and a client id
  // that differs per console, so that two links never collide.
  std::string host;
  int port = kDefaultPort;
  int client_id = Slot(tws_);
  int order_size = 0;
  registry_.SetRoot(RegRoot::LocalMachine);
  // If the key doesn't open, the proposals above stay. Once it opens, the fallbacks passed are the
  // catalogue's defaults, not those proposals.
  if (registry_.OpenKey(ConnectKeyPath(), false)) {
    host = registry_.ReadString(host_name_, catalogue::kIP.default_value);
    port = registry_.ReadInt(port_name_, catalogue::kPort.default_value);
    client_id = registry_.ReadInt(client_id_name_, catalogue::kClientID.default_value);
    order_size = registry_.ReadInt(order_size_name_, catalogue::kNumShares.default_value);
  }

  SetHostText(host);
  SetPortText(Format("%i", port));
  SetClientIdText(Format("%i", client_id));
  SetOrderSizeText(Format("%i", order_size));
  // Clears values from an earlier run, so a cancelled dialog leaves an empty result.
  result_ = ConnectionParameters{};
}

// Sets the box as well as the field's visibility, so a call from code and a click end in the same
// state.
void CDlgConnect::OnAccountSpecifics(bool checked) {
  controls().SetChecked(kIdAccountSpecifics, checked);
  controls().SetVisible(kIdOrderSize, checked);
}

void CDlgConnect::OnOK() {
  const bool account_specifics = accountSpecifics();
  const std::optional<int> port = ParseFieldInt(portText());
  const std::optional<int> client_id = ParseFieldInt(clientIdText());
  const std::optional<int> order_size = ParseFieldInt(orderSizeText());
  // The order size only counts with "Account Specifics", so a hidden field
  // that holds rubbish does not stop the dialog.
  if (!port || !client_id || (account_specifics && !order_size)) {
    prompter_.Ask(kNotAnInteger, Prompter::kProgramCaption, PromptButtons::Ok, PromptIcon::Warning);
    // Focus goes to the first bad field in the order port, client id, order size. With port "7496"
    // and client id "x" it lands on the client id. Neither the result nor the registry has been
    // touched yet.
    controls().RequestFocus(!port ? kIdPort : !client_id ? kIdClientId : kIdOrderSize);
    return;
  }

  ConnectionParameters values;
  values.host = hostText();
  values.port = *port;
  values.clientId = *client_id;
  // Unticked gives 0, whatever the hidden field holds, and that 0 is also what gets stored.
  values.accountOrderSize = account_specifics ? *order_size : 0;
  // Set before the registry is opened, so the caller gets the values and OK even when the key
  // can't be opened.
  result_ = values;

  registry_.SetRoot(RegRoot::LocalMachine);
  if (registry_.OpenKey(ConnectKeyPath(), true)) {
    registry_.WriteInt(port_name_, values.port);
    registry_.WriteString(host_name_, values.host);
    registry_.WriteInt(client_id_name_, values.clientId);
    registry_.WriteInt(order_size_name_, values.accountOrderSize);
  }
  EndDialog(DialogResult::Ok);
}

void CDlgConnect::OnCancel() { EndDialog(DialogResult::Cancel); }

}  // namespace kestrun
