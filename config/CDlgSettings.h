#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "config/CDlgExtAttributes.h"
#include "config/CDlgFractExits.h"
#include "config/ContractDescription.h"
#include "config/HelpLinks.h"
#include "config/OrderTicket.h"
#include "kit/Controls.h"

namespace kestrun {

class Browser;
class CRegistry;
class Clock;
class Prompter;
class WindowHost;

// The dialog's members: what the trader set, as the program uses it.
// The OCA type the dialog proposes while none is stored: 2, "Reduce on Fill w/ Block".
inline constexpr std::int32_t kOcaTypeWhenUnset = 2;

struct SettingsValues {
  std::int32_t tickerId = 1;
  ContractDescription contract;
  std::int32_t orderDefaultSize = 2;
  std::string orderType = "MKT";
  bool transmit = true;
  bool paperTrading = false;
  bool useStopExit = true;
  bool trailingStop = true;
  bool useLimitExits = true;
  double stopPoints = 2.0;
  std::array<double, 3> limitPoints{2.0, 2.0, 2.0};
  std::array<std::int32_t, 3> limitContracts{2, 0, 0};
  bool fractionalExits = false;
  bool heldExits = false;                    // the console holds the exits, attached to the entry
  std::int32_t ocaType = kOcaTypeWhenUnset;  // 1..3, the OCA box's index + 1
  bool endOfDayClose = true;
  std::int32_t endOfDayHour = 16;
  std::int32_t endOfDayMinute = 10;
  std::int32_t timeOffset = 0;  // hours, -12..12
  bool volumeAlerts = true;
  std::int32_t lowVolume = 0;
  std::int32_t peakVolume = 2500;
  bool popupStatus = false;
  bool verbose = false;
  bool debug = false;
  std::string timeServer = "time.nist.gov";
  bool firstRun = true;  // RegInit
  // Order type, size, transmit, OCA type and the extended attributes.
  OrderTicket orderTicket;
};

// "Ticker Settings, Order Defaults & Other settings": the one ticker traded,
// the order defaults, exits, alerts, end-of-day rule, trading mode and log
// options. It reads the session's settings each time it opens and stores
// them only when "Close" has passed every check. One object lives for the run.
class CDlgSettings : public DialogModel {
 public:
  // Control ids.
  static constexpr int kIdClose = 1;  // the OK command
  static constexpr int kIdSetFractExits = 1007;
  static constexpr int kIdUpdateFractExits = 1008;
  static constexpr int kIdSymbol = 1009;
  static constexpr int kIdStopPoints = 1010;
  static constexpr int kIdExpiry = 1011;
  static constexpr int kIdLimitPoints = 1012;
  static constexpr int kIdLowVolume = 1013;
  static constexpr int kIdPeakVolume = 1014;
  static constexpr int kIdLogFile = 1015;
  static constexpr int kIdFractSummary = 1016;
  static constexpr int kIdTimeOffset = 1017;
  static constexpr int kIdTickerId = 1019;
  static constexpr int kIdOrderSize = 1024;
  static constexpr int kIdPrimExchange = 1025;
  static constexpr int kIdMultiplier = 1026;
  static constexpr int kIdOnlineHelp = 1043;
  static constexpr int kIdOnlineDoc = 1044;
  static constexpr int kIdOcaType = 1075;
  static constexpr int kIdType = 1078;
  static constexpr int kIdExchange = 1079;
  static constexpr int kIdTransmit = 1090;
  static constexpr int kIdPaperTrade = 1091;
  static constexpr int kIdExtAttributes = 1092;
  static constexpr int kIdTimeServer = 1096;
  static constexpr int kIdAutoStop = 1101;
  static constexpr int kIdAutoLimit = 1102;
  static constexpr int kIdAutoClose = 1105;
  static constexpr int kIdUseFractExits = 1107;
  static constexpr int kIdTrail = 1110;
  static constexpr int kIdHeldExits = 1111;
  static constexpr int kIdPopupStatus = 1114;
  static constexpr int kIdEodTime = 1128;
  static constexpr int kIdVolumeAlerts = 1129;
  static constexpr int kIdVerbose = 1136;
  static constexpr int kIdDebug = 1137;
  static constexpr int kIdTimeOffsetSpin = 1145;
  // Group frames and the note (no ids of their own on the form).
  static constexpr int kIdTickerGroup = 2001;
  static constexpr int kIdExitGroup = 2002;
  static constexpr int kIdVolumeGroup = 2003;
  static constexpr int kIdLogGroup = 2004;
  static constexpr int kIdTradingModeGroup = 2005;
  static constexpr int kIdNote = 2006;

  // Texts.
  static constexpr std::string_view kCaption = "Ticker Settings, Order Defaults & Other settings";
  static constexpr std::string_view kIncorrectOrderSize = "Incorrect order size!";
  static constexpr std::string_view kExpiryYearExpired = "Expiry year... expired!";
  static constexpr std::string_view kExpiryMonthExpired = "Expiry month... expired!";
  static constexpr std::string_view kTimeOffsetRange =
      "Please enter an integer between -12 and 12.";
  static constexpr std::string_view kFirstRunCaption = "Registry Init for Kestrun";
  static constexpr std::string_view kFirstRunText =
      "Please check application settings carefully, then restart application upon closing";
  static constexpr std::string_view kFirstRunSavedCaption = "One-off Registry Init for Kestrun";
  static constexpr std::string_view kFirstRunSavedText =
      "Please restart application now to validate your settings";
  static constexpr std::string_view kTrailInPosition =
      "CAUTION: Changing order type (STP->TRAIL or TRAIL->STP) is not allowed while in position";
  static constexpr std::string_view kRegistryError = "Windows registry error";
  static constexpr std::string_view kGuideMissing =
      "The Kestrun guide could not be found next to the program. Set its address as the DocURL "
      "setting.";
  // Followed by the guide's address.
  static constexpr std::string_view kGuideNoViewer =
      "No program is set up to open the Kestrun guide. Open it in a web browser: ";
  static constexpr std::string_view kSetFractExits = "Set Fractional Exits";
  static constexpr std::string_view kResetFractExits = "Reset Fractional Exits";
  static constexpr std::array<std::string_view, 3> kOcaTypes{
      "Cancel on Fill w/ Block", "Reduce on Fill w/ Block", "Reduce on Fill w/o Block"};
  static constexpr std::array<std::string_view, 2> kTypes{"FUT", "STK"};
  // The futures exchanges by today's names first (GLOBEX is now CME; a
  // stored GLOBEX or ACE still shows as it is), then SMART for stocks.
  static constexpr std::array<std::string_view, 7> kExchanges{"CME",    "CBOT", "NYMEX", "COMEX",
                                                              "GLOBEX", "ACE",  "SMART"};
  static constexpr int kTimeOffsetMin = -12;
  static constexpr int kTimeOffsetMax = 12;

  // What the dialog needs from the main window.
  struct Seams {
    // Whether any account holds a position.
    std::function<bool()> in_position;
    // A `Notice` status line.
    std::function<void(std::string_view)> post_notice;
  };

  CDlgSettings(CRegistry& registry, Prompter& prompter, WindowHost& host, Browser& browser,
               const Clock& clock, Seams seams);
  ~CDlgSettings() override;

  std::string_view Kind() const override { return "CDlgSettings"; }

  // Before each run: the session ("1"), and the log folder + log file name shown.
  void SetSessionText(std::string session_text) { session_text_ = std::move(session_text); }
  void SetLogFilePath(std::string path) { log_file_path_ = std::move(path); }
  // Where the guide shipped with the program is looked for.
  void SetProgramDirectory(std::filesystem::path dir) { program_dir_ = std::move(dir); }

  const SettingsValues& values() const { return values_; }
  // The extended attributes dialog, once it has been opened.
  const CDlgExtAttributes* extAttributesDialog() const { return ext_dialog_.get(); }
  const HelpLinks& helpLinks() const { return links_; }

  // Handlers.
  void OnInitDialog();
  void OnOK();  // "Close"
  void OnSymbolEdited();
  void OnTypeChanged();
  void OnExchangeChanged();
  void OnAutoStop();
  void OnAutoLimit();
  void OnAutoClose();
  void OnVolumeAlerts();
  void OnDebug();
  void OnTrail();
  void OnUseFractionalExits();
  void OnSetFractionalExits();     // 1007
  void OnUpdateFractionalExits();  // 1008
  void OnExtendedAttributes();     // also the Escape key
  void OnOnlineHelp();
  void OnOnlineDoc();
  void OnTimeOffsetSpin();

  // "Exit1:2/2.00; Exit2:1/4.00; Exit3:0/0.00".
  static std::string FractionalSummary(const std::array<std::int32_t, 3>& contracts,
                                       const std::array<double, 3>& points);

 private:
  void BuildControls();
  void OnEvent(const ControlEvent& event);
  std::string SettingsKeyPath() const;
  // Opens the session's settings key (creating it when asked).
  bool OpenSettingsKey(bool create);
  void ReadValues();
  void ShowValues();
  void ShowFractionalSummary();
  // Runs the fractional-exits dialog and takes its values, whatever its result.
  void RunFractExits(CDlgFractExits::Values start, bool run);
  // The numbers of the "Order Default Size" and "Default Limit pts" edits;
  // the standard prompt when they do not hold one.
  std::optional<std::int32_t> OrderSizeField();
  std::optional<double> LimitPointsField();
  bool WriteValues();

  CRegistry& registry_;
  Prompter& prompter_;
  WindowHost& host_;
  Browser& browser_;
  const Clock& clock_;
  Seams seams_;

  std::string session_text_ = "1";
  std::string log_file_path_;
  std::filesystem::path program_dir_;
  SettingsValues values_;
  HelpLinks links_;
  std::unique_ptr<CDlgExtAttributes> ext_dialog_;
};

}  // namespace kestrun
