#pragma once

#include <string>
#include <string_view>

#include "kit/Controls.h"
#include "kit/TwsIndex.h"

namespace kestrun {

class CRegistry;
class Prompter;

// Where one console is reached, and the order size that overrides the main
// window's for that account.
struct ConnectionParameters {
  std::string host;  // empty = the local computer
  int port = 0;      // 0 = not set yet
  int clientId = 0;
  int accountOrderSize = 0;  // 0 = use the main window's order size
  friend bool operator==(const ConnectionParameters&, const ConnectionParameters&) = default;
};

// "Connect Parameters for Tws%i": asks for host, port, client id and an
// optional account order size of one console. Pre-filled from the session's
// "\Connect" key and stored there again on OK. The edits hold text, as the
// trader typed it; OK turns the numbers into integers or asks again. Its
// controls (DialogModel) are what the widget draws and a script drives.
class CDlgConnect : public DialogModel {
 public:
  // Control ids, for the widget and for scripts.
  static constexpr int kIdOk = 1;
  static constexpr int kIdCancel = 2;
  static constexpr int kIdNote = 1065;
  static constexpr int kIdHost = 1064;
  static constexpr int kIdPort = 1060;
  static constexpr int kIdClientId = 1061;
  static constexpr int kIdOrderSize = 1086;
  static constexpr int kIdOrderSizeLabel = 1111;
  static constexpr int kIdAccountSpecifics = 1090;

  static constexpr std::string_view kHostLabel = "IP Address (leave blank for local host)";
  static constexpr std::string_view kPortLabel = "Port";
  static constexpr std::string_view kClientIdLabel = "Client ID";
  static constexpr std::string_view kOrderSizeLabel = "NumShares";
  static constexpr std::string_view kAccountSpecificsLabel = "Account Specifics";
  static constexpr std::string_view kNote =
      "The Port number is the only valid identifier to the TWS Java console. Make sure it is "
      "pointing to the correct IB account, and that there is no duplicate.";
  // What the trader is told when a number field does not hold an integer.
  static constexpr std::string_view kNotAnInteger = "Please enter an integer.";
  static constexpr int kDefaultPort = 7496;

  // session_text is the session number as text ("1"); it selects the
  // "Software\Kestrun<session>\Connect" key.
  CDlgConnect(CRegistry& registry, Prompter& prompter, std::string session_text, TwsIndex tws);
  // Its controls call back into it.
  CDlgConnect(const CDlgConnect&) = delete;
  CDlgConnect& operator=(const CDlgConnect&) = delete;

  std::string_view Kind() const override { return "CDlgConnect"; }

  // Handlers.
  void OnInitDialog();
  // The trader ticked or unticked "Account Specifics".
  void OnAccountSpecifics(bool checked);
  // Reads and stores the values and ends the dialog with OK; an edit that
  // does not hold an integer is reported and the dialog stays open.
  void OnOK();
  void OnCancel();

  // Edits, as text (what the trader typed goes through controls().Type).
  std::string hostText() const { return std::string(controls().Text(kIdHost)); }
  std::string portText() const { return std::string(controls().Text(kIdPort)); }
  std::string clientIdText() const { return std::string(controls().Text(kIdClientId)); }
  std::string orderSizeText() const { return std::string(controls().Text(kIdOrderSize)); }
  void SetHostText(std::string_view text) { controls().SetText(kIdHost, text); }
  void SetPortText(std::string_view text) { controls().SetText(kIdPort, text); }
  void SetClientIdText(std::string_view text) { controls().SetText(kIdClientId, text); }
  void SetOrderSizeText(std::string_view text) { controls().SetText(kIdOrderSize, text); }

  bool accountSpecifics() const { return controls().Checked(kIdAccountSpecifics); }
  // The order size field (with its label) is shown only with "Account Specifics".
  bool orderSizeVisible() const;
  TwsIndex tws() const { return tws_; }

  // The values after OK (port, client id and order size as integers; the
  // order size is 0 unless "Account Specifics" was ticked).
  const ConnectionParameters& result() const { return result_; }

  // The value names of this console in the "\Connect" key ("Port0", ...).
  const std::string& hostValueName() const { return host_name_; }
  const std::string& portValueName() const { return port_name_; }
  const std::string& clientIdValueName() const { return client_id_name_; }
  const std::string& orderSizeValueName() const { return order_size_name_; }

 private:
  std::string ConnectKeyPath() const;
  void OnEvent(const ControlEvent& event);

  CRegistry& registry_;
  Prompter& prompter_;
  std::string session_text_;
  TwsIndex tws_;

  std::string host_name_;
  std::string port_name_;
  std::string client_id_name_;
  std::string order_size_name_;

  ConnectionParameters result_;
};

// The session's key that holds the connection values.
std::string ConnectKeyPath(std::string_view session_text);

}  // namespace kestrun
