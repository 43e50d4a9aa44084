#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "config/AppliedSettings.h"
#include "config/CDlgSettings.h"
#include "config/OrderTicket.h"
#include "kit/TwsIndex.h"
#include "platform/WindowHost.h"

namespace kestrun {

class Browser;
class CRegistry;
class CTws;
class Clock;
class Prompter;
class StatusReporter;

// The main window's settings command: runs the settings dialog and, when it
// is closed with "Close", applies it to the run: the ticker, the order
// defaults and exits, a summary in the status window, and the order
// attributes on every connected console link. The main window owns one and
// calls Run() from its settings button, the "&Settings" menu entry and a
// double click on the quote list while no ticker runs.
class SettingsCommand {
 public:
  // What the command needs from the rest of the main window; an empty seam
  // does nothing (and reads as false).
  struct Seams {
    // Stops the running ticker: the symbol or the expiry changed.
    std::function<void()> stop_ticker;
    // Whether any account holds a position (the "Trail" caution).
    std::function<bool()> in_position;
    // Puts the main window's Order Type box on its first entry (MKT).
    std::function<void()> select_first_order_type;
    // Shows the order default size in the main window's order size field.
    std::function<void(int)> show_order_size;
    // Called once the settings have been applied (the popup flag, the lists).
    std::function<void()> applied;
  };

  // Texts posted when the settings are applied.
  static constexpr std::string_view kPaperTrading = "Kestrun: Paper Trading";
  static constexpr std::string_view kFractionalExits =
      "Fractional exit orders will be generated. Please check settings.";
  static constexpr std::string_view kHeldExitsLine =
      "Exits held by the console: every entry goes out with its exits attached";
  static constexpr std::string_view kStopExits = "Exit Stop Order(s) will be attached to entry";
  static constexpr std::string_view kNoStopExits = "NO exit Stop Order to be attached to entry";
  static constexpr std::string_view kLimitExits = "Limit target Order(s) will be attached to entry";
  static constexpr std::string_view kNoLimitExits = "No Limit target Order to be attached to entry";
  static constexpr std::string_view kCloseAt = "Any open position will be closed at ";
  static constexpr std::string_view kNoCloseAt = "Any open positions WILL Not be closed at EOD ";
  static constexpr std::string_view kTrailing =
      "Trailing stop activated. Please check order attribute is valid for: ";
  static constexpr std::string_view kRegularStop = "Regular stop order will be used";
  static constexpr std::string_view kTransmitOn =
      ": IB orders will be sent through";  // "TWS1" + this
  static constexpr std::string_view kTransmitOffBefore = "Caution: IB orders stopped at ";
  static constexpr std::string_view kTransmitOffAfter = " console for confirmation";

  // `linked_accounts` is read at every run (1..3). The tickets are the
  // accounts' `Main` tickets, TWS1 first.
  SettingsCommand(WindowHost& host, Prompter& prompter, Browser& browser, const Clock& clock,
                  CRegistry& registry, StatusReporter& status, std::array<CTws*, 3> tws,
                  const int& linked_accounts, std::string session_text, std::string log_file_path,
                  AppliedSettings& applied, std::array<OrderTicket*, 3> main_tickets, Seams seams);
  ~SettingsCommand();
  SettingsCommand(const SettingsCommand&) = delete;
  SettingsCommand& operator=(const SettingsCommand&) = delete;

  // Runs the dialog; applies it when it ends with OK. Returns the dialog's result.
  // While it is open (a link that reconnects by itself asks for it again),
  // it is not opened a second time: Cancel.
  DialogResult Run();
  bool running() const { return running_; }

  // A console link came up (its next valid id): once the settings have been
  // applied in this run, the link gets their order properties, whenever it
  // connects, before or after the dialog closed. The order group the link
  // holds is the trade loop's and stays.
  void OnLinkConnected(TwsIndex index);

  // The log folder + file name shown in the dialog (composed after start-up).
  void SetLogFilePath(std::string path) { log_file_path_ = std::move(path); }

  // The one dialog of the run, for the shell and tests.
  CDlgSettings& dialog() { return dialog_; }
  const CDlgSettings& dialog() const { return dialog_; }

 private:
  void Apply();
  void PostSummary();
  enum class OrderGroup { FromTicket, Keep };
  // The order properties on one linked account's link, and the transmit notice.
  void ApplyToLink(TwsIndex index, OrderGroup group);
  // The applied contract's details, from TWS1 when it is connected.
  void RequestContractDetails();
  void SetOrderProperties(CTws& link, const OrderTicket& ticket);

  WindowHost& host_;
  Prompter& prompter_;
  StatusReporter& status_;
  std::array<CTws*, 3> tws_;
  const int& linked_accounts_;
  std::string session_text_;
  std::string log_file_path_;
  AppliedSettings& applied_;
  std::array<OrderTicket*, 3> main_tickets_;
  Seams seams_;
  bool applied_once_ = false;  // the dialog has closed with OK in this run
  bool running_ = false;
  CDlgSettings dialog_;
};

}  // namespace kestrun
