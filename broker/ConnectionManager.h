#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "broker/CDlgConnect.h"
#include "broker/CTws.h"
#include "broker/Reconnect.h"
#include "config/ContractDescription.h"
#include "kit/TwsIndex.h"

namespace kestrun {

class Clock;
class CRegistry;
class Prompter;
class Speaker;
class StatusReporter;
class Timers;
class WindowHost;

// Connecting and disconnecting the consoles on the trader's command, and the
// console events about the connection: connection closed, managed accounts
// and errors. The main window owns one, wires "ON" / "&Connect" to Connect,
// "OFF" / "&Disconnect" to Disconnect, the double click on "OFF" to
// ClearConnection, and forwards the three events from its event map.
//
// It holds the connection parameters of the three consoles (filled by the
// connection parameters dialog). The connected flags, the number of linked
// accounts and everything the later trading and market-data code owns are
// reached through the references and seams below.
class ConnectionManager {
 public:
  // What the manager needs from the rest of the main window. Every member
  // may be left empty; an empty seam does nothing (and reads as 0 / false /
  // an empty text).
  struct Seams {
    // The account's connected flag (`linked`): set by the next-valid-id
    // handler, cleared here.
    std::function<bool(TwsIndex)> is_linked;
    std::function<void(TwsIndex, bool)> set_linked;
    // The account's net position, for the question before disconnecting.
    std::function<int(TwsIndex)> position_of;
    std::function<void()> show_status_window;
    std::function<void()> stop_ticker;
    std::function<void()> enable_action_buttons;
    // Writes a text into the "Id/Pos" column of the account's row of the
    // status list ("Disc" after a disconnect).
    std::function<void(TwsIndex, std::string_view)> set_id_pos_text;
    // The ticker's contract: error 200 on TWS1 explains itself only for
    // contracts that are not stocks, and names today's exchange for GLOBEX.
    std::function<ContractDescription()> ticker_contract;
    // Raised by errors that also fail a Financial Advisor request.
    std::function<void()> set_advisor_error;
    // The connection parameters of a console changed (dialog OK or cleared);
    // for the link panel and the account's order size.
    std::function<void(TwsIndex)> parameters_changed;
    // A lost link's tries to reconnect changed, or a second passed while
    // one is down: for the link panel.
    std::function<void()> outage_changed;
  };

  ConnectionManager(std::array<CTws*, 3> tws, StatusReporter& status, Speaker& speaker,
                    Prompter& prompter, WindowHost& host, CRegistry& registry, const Clock& clock,
                    Timers& timers, std::string session_text, int& linked_accounts, Seams seams);

  // "ON": connects TWS1, then TWS2 and TWS3 up to the number of linked
  // accounts, asking for the parameters of every console without a port.
  void Connect();
  // "OFF": asks first when a position is open; returns false when the
  // trader said no and nothing was disconnected.
  bool Disconnect();
  // Double click on "OFF": Disconnect, then forget the parameters whatever
  // the answer was (the stored ones stay; the next Connect asks again).
  // `already_disconnected`: the single click that began the double click has
  // just run Disconnect (and its question), which is not run a second time.
  void ClearConnection(bool already_disconnected = false);

  // Console events, from the main window's event map.
  void connectionClosed(TwsIndex tws);
  // The console handed out order ids: the link is up (and a lost one back).
  void nextValidId(TwsIndex tws);
  // A console that reports an account another link already trades is
  // disconnected at once, with a message naming both: every click would
  // otherwise send that account's order twice.
  void managedAccounts(TwsIndex tws, std::string_view accounts);
  void errorMessage(TwsIndex tws, int id, int code, std::string_view text);

  const ConnectionParameters& parameters(TwsIndex tws) const { return parameters_[Slot(tws)]; }
  // For a restored session or a script; the next Connect uses them as they are.
  void SetParameters(TwsIndex tws, const ConnectionParameters& parameters);
  int linkedAccounts() const { return linked_accounts_; }
  // The tries to reconnect lost links.
  const Reconnect& reconnect() const { return reconnect_; }

  // Texts the trader sees, kept beside the code that posts them.
  static constexpr std::string_view kAttemptPrefix =
      "Connection attempt to IB TWS through port(s): ";
  static constexpr std::string_view kNoteRunning = "Note: The IB TWS console(s) must be running,";
  static constexpr std::string_view kNotePorts =
      "Port(s) must be set, and ActiveX client(s) enabled";
  static constexpr std::string_view kAskDisconnect =
      "Disconnect request with positions left open. Continue!?";
  static constexpr std::string_view kAskDisconnectCaption = "Caution!";
  static constexpr std::string_view kDisconnected = "Disconnected from IB TWS";
  static constexpr std::string_view kCleared = "Connection Info has been cleared";
  static constexpr std::string_view kCanceledNoReason = "Order Canceled - reason:";
  // The console ending the other member of a one-cancels-all group of ours
  // (an exit pair once its partner filled): the design at work.
  static constexpr std::string_view kCanceledByGroup =
      "Order Canceled - reason:OCA group cancellation";
  static constexpr std::string_view kFiltered505or506 = "Error 505 or 506 has to be filtered";
  static constexpr std::string_view kInvalidSymbol =
      "Invalid symbol. Possible cause is wrong expiry date...";
  // Consoles no longer know the exchange by its old name.
  static constexpr std::string_view kGlobexRenamed =
      "GLOBEX is now named CME: choose CME as the Exchange in the settings (CBOT, NYMEX or COMEX "
      "for the contracts listed there)";
  static constexpr std::string_view kCautionLost =
      "CAUTION: your open orders may be LOST!!! (even if IB reports 'Data maintained')";

 private:
  // One console's part of Connect; false when it got no port.
  bool ConnectOne(TwsIndex tws);
  bool RunParametersDialog(TwsIndex tws);
  void DisconnectOne(TwsIndex tws, std::string_view id_pos_text);
  void RefuseSecondLink(TwsIndex tws, TwsIndex first, std::string_view account);
  void GeneralError(TwsIndex tws, int id, int code, std::string_view text);

  bool IsLinked(TwsIndex tws) const;
  void SetLinked(TwsIndex tws, bool linked);

  std::array<CTws*, 3> tws_;
  StatusReporter& status_;
  Speaker& speaker_;
  Prompter& prompter_;
  WindowHost& host_;
  CRegistry& registry_;
  const Clock& clock_;
  std::string session_text_;
  int& linked_accounts_;
  Seams seams_;
  std::array<ConnectionParameters, 3> parameters_{};
  // The accounts each link's console reported at its connect.
  std::array<std::vector<std::string>, 3> accounts_{};
  Reconnect reconnect_;
};

}  // namespace kestrun
