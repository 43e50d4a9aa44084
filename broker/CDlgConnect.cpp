#include "broker/CDlgConnect.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "config/CRegistry.h"
#include "config/Catalogue.h"
#include "kit/Format.h"
#include "platform/Prompter.h"

namespace kestrun {
namespace {

// An integer as a dialog's number field accepts it: blanks around it, an
// optional sign, decimal digits, within 32 bits.
std::optional<int> ParseFieldInt(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  return static_cast<int>(value);
}

}  // namespace

std::string ConnectKeyPath(std::string_view session_text) {
  return catalogue::SessionKey(session_text, catalogue::Key::Connect);
}

CDlgConnect::CDlgConnect(CRegistry& registry, Prompter& prompter, std::string session_text,
                         TwsIndex tws)
    : registry_(registry), prompter_(prompter), session_text_(std::move(session_text)), tws_(tws) {}

std::string CDlgConnect::ConnectKeyPath() const { return kestrun::ConnectKeyPath(session_text_); }

void CDlgConnect::OnInitDialog() {
  account_specifics_ = false;

  caption_ = Format("Connect Parameters for Tws%i", Number(tws_));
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
  if (registry_.OpenKey(ConnectKeyPath(), false)) {
    host = registry_.ReadString(host_name_, catalogue::kIP.default_value);
    port = registry_.ReadInt(port_name_, catalogue::kPort.default_value);
    client_id = registry_.ReadInt(client_id_name_, catalogue::kClientID.default_value);
    order_size = registry_.ReadInt(order_size_name_, catalogue::kNumShares.default_value);
  }

  host_text_ = host;
  port_text_ = Format("%i", port);
  client_id_text_ = Format("%i", client_id);
  order_size_text_ = Format("%i", order_size);
  result_ = ConnectionParameters{};
  NotifyChanged();
}

void CDlgConnect::OnAccountSpecifics(bool checked) {
  account_specifics_ = checked;
  NotifyChanged();
}

void CDlgConnect::OnOK() {
  const std::optional<int> port = ParseFieldInt(port_text_);
  const std::optional<int> client_id = ParseFieldInt(client_id_text_);
  const std::optional<int> order_size = ParseFieldInt(order_size_text_);
  // The order size only counts with "Account Specifics", so a hidden field
  // that holds rubbish does not stop the dialog.
  if (!port || !client_id || (account_specifics_ && !order_size)) {
    prompter_.Ask(kNotAnInteger, Prompter::kProgramCaption, PromptButtons::Ok,
                  PromptIcon::Warning);
    return;
  }

  ConnectionParameters values;
  values.host = host_text_;
  values.port = *port;
  values.clientId = *client_id;
  values.accountOrderSize = account_specifics_ ? *order_size : 0;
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

void CDlgConnect::SetHostText(std::string_view text) {
  host_text_ = text;
  NotifyChanged();
}
void CDlgConnect::SetPortText(std::string_view text) {
  port_text_ = text;
  NotifyChanged();
}
void CDlgConnect::SetClientIdText(std::string_view text) {
  client_id_text_ = text;
  NotifyChanged();
}
void CDlgConnect::SetOrderSizeText(std::string_view text) {
  order_size_text_ = text;
  NotifyChanged();
}

std::string CDlgConnect::Dump() const {
  std::string out = caption_ + "\n";
  out += std::string(kHostLabel) + ": [" + host_text_ + "]\n";
  out += std::string(kPortLabel) + ": [" + port_text_ + "]\n";
  out += std::string(kClientIdLabel) + ": [" + client_id_text_ + "]\n";
  out += std::string(account_specifics_ ? "[x] " : "[ ] ") + std::string(kAccountSpecificsLabel) +
         "\n";
  if (orderSizeVisible()) out += std::string(kOrderSizeLabel) + ": [" + order_size_text_ + "]\n";
  return out;
}

}  // namespace kestrun
