#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "broker/CTws.h"
#include "broker/TwsEvents.h"
#include "config/AppliedSettings.h"
#include "config/CRegistry.h"
#include "kit/Controls.h"
#include "kit/MainWindowIds.h"
#include "kit/ReportList.h"
#include "kit/TwsIndex.h"
#include "marketdata/MarketState.h"
#include "status/StatusLog.h"
#include "ui/CDlgLogConfig.h"
#include "ui/Hotkeys.h"
#include "ui/Services.h"
#include "ui/SizePresets.h"
#include "ui/SystemMenu.h"
#include "ui/TradeNotifications.h"

namespace kestrun {

class ConnectionManager;
class DepthSettings;
class DepthWindows;
struct DepthContext;
enum class DepthOpening;
class FinancialAdvisor;
class MainWindowInputs;
class MarketFeed;
class MarketRecorder;
class SettingsCommand;
class TradeLoop;
class TradingDesk;

// One row of the link panel (the lower part of the window that the collapse
// hides): where a console link goes and how it stands.
struct LinkPanelRow {
  TwsIndex tws = TwsIndex::Tws1;
  std::string name;       // "TWS1"
  std::string host_port;  // "localhost:7496"; empty before the first connect
  int client_id = 0;
  int server_version = 0;
  LinkState state = LinkState::Disconnected;
  bool answering = true;        // false: connected, but the console has gone silent
  std::string outage;           // a lost link being tried again: "down 0:42, try 3"
  std::string Summary() const;  // the text of the panel's label
};

std::string_view LinkStateName(LinkState state);

// The main window: the composition of the windows and the shell's commands.
// It owns the settings store access, the status window and logs, the three
// console links, the market data, the depth windows and one trade loop, and
// is the event map of the links: each event goes to whoever it concerns,
// the order-related ones to the trade loop, which handles them in its own
// order.
class CKestrunDlg final : public DialogModel, public TwsEvents, public HasSystemMenu {
 public:
  // What the dialog initialisation ended in.
  enum class InitOutcome {
    Ready,            // waiting for the trader
    RegistryCleared,  // the ClearAll flag was set: keys cleared, window closed
    LinksFailed,      // a console link could not be built: the run "returns 0"
  };

  // Link panel labels stand where the three console controls sat.
  static constexpr int kLinkPanelTws1 = 1000;
  static constexpr int kLinkPanelTws2 = 1007;
  static constexpr int kLinkPanelTws3 = 1056;
  static constexpr int kFaGroupId = 1138;
  // Shown for the whole run when the settings store could not be used.
  static constexpr int kStoreWarningId = 1139;
  static constexpr std::string_view kStoreNotKept =
      "Settings store not in use: settings and order ids will not be kept";

  // Client widths of the lists, from which their column widths come.
  static constexpr int kQuoteListWidth_px = 400;
  static constexpr int kOrdersListWidth_px = 680;
  static constexpr int kStatusListWidth_px = 680;
  static constexpr int kTradingModeListWidth_px = 110;
  // The account columns show a whole account code at any font.
  static constexpr std::string_view kAccountCodeSample = "DU0000000";
  // The window's outer size as the template gives it, before collapsing.
  static constexpr int kWidth_px = 700;
  static constexpr int kFullHeight_px = 420;

  static constexpr std::string_view kTemplateCaption = "Simple Order Entry for IB ";
  static constexpr std::string_view kBaseCaption = "Kestrun.";
  static constexpr std::string_view kClearFlagSet =
      "Clear Flag now set. Registry will be cleared on restart";
  static constexpr std::string_view kRegistryCleared =
      "Registry settings have been deleted. Please restart application";
  static constexpr std::string_view kRegistryError = "Windows registry error";
  static constexpr std::string_view kFeatureSoon = "feature to be activated soon...";
  static constexpr std::string_view kFlattenAllMenuText = "&Flatten all";
  static constexpr std::string_view kNotifyFillsMenuText = "Notify &fills";
  static constexpr std::string_view kNotifyStopOutsMenuText = "Notify &stop-outs";
  static constexpr std::string_view kNotifyRefusalsMenuText = "Notify &refusals";
  static constexpr std::string_view kNotifyLostLinksMenuText = "Notify lost &links";
  static constexpr std::string_view kRecordMenuText = "Record &market data";
  static constexpr std::string_view kConnectInfoCleared = "Connect Info has been cleared";
  static constexpr std::string_view kLeaveWithPositions =
      "Leaving program with open positions... Continue?";
  // "Leaving program with orders working (TWS1: 1, TWS2: 1)... Continue?"
  static constexpr std::string_view kLeaveWithOrdersPrefix =
      "Leaving program with orders working (";
  static constexpr std::string_view kLeaveWithOrdersSuffix =
      ")... Their fills will get no exits while Kestrun is closed. Continue?";
  static constexpr std::string_view kCautionCaption = "Caution!";
  static constexpr std::string_view kTradingModeSet = "Trading Mode set to: ";
  static constexpr std::string_view kNoModeChangeInPosition =
      "Cannot change trading mode while in position";
  static constexpr std::string_view kAdvancedDepthCaption = "AdvMktDepth";
  static constexpr std::string_view kDepthCaption = "MktDepth";

  // The links are built here (one transport each from the factory); the
  // window is set up by OnInitDialog.
  CKestrunDlg(Services& services, int session_number, int linked_accounts);
  ~CKestrunDlg() override;
  CKestrunDlg(const CKestrunDlg&) = delete;
  CKestrunDlg& operator=(const CKestrunDlg&) = delete;

  std::string_view Kind() const override { return "CKestrunDlg"; }
  SystemMenu& system_menu() override { return menu_; }

  // Dialog initialisation, in the program's start-up order. Run before the
  // window is shown; the host reads caption, position and collapse from here.
  InitOutcome OnInitDialog();
  // Window destruction: the child windows go, the position is stored.
  void OnDestroy();

  // Keyboard and title bar: Enter is "Close"; Esc and the title-bar close
  // button are "Refresh".
  void OnOK();
  void OnCancel();

  // Commands.
  void ShowStatusWindow();
  // The depth window or the price ladder, as the advanced depth flag says.
  void OpenDepthWindow(DepthOpening opening);
  void Refresh();
  void CloseProgram();
  void EnableActionButtons();
  void OnCollapseTimer();  // timer 11
  void OnTradingModeClick(int row);
  void BlankAccountRows();
  void OnMenuCommand(int id);

  // Toggles of the system menu.
  void ToggleStayOnTop();
  void ToggleReturnToMarket();
  // A menu entry of the notifications: switched, checked and stored.
  void ToggleNotification(TradeEvent event);
  const TradeNotifications& notifications() const { return notifications_; }
  SizePresets* size_presets() { return size_presets_.get(); }
  MarketRecorder* recorder() { return recorder_.get(); }
  void ToggleAdvancedDepth();
  void ToggleNewsBulletins();
  void SetClearAllFlag();
  void ClearConnectPorts();
  void SetLogLevel();
  void ShowAbout();

  // State the shell and tests read.
  const std::string& session_text() const { return session_text_; }
  int session_number() const { return session_number_; }
  int linked_accounts() const { return linked_accounts_; }
  // The orders each linked console works for this program ("TWS1: 3,
  // TWS2: 3"), "" when none does.
  std::string WorkingOrdersText() const;
  const std::string& settings_key_path() const { return settings_key_path_; }
  bool stays_on_top() const { return win_on_top_; }
  bool return_to_market() const { return auto_ret_mkt_; }
  bool advanced_depth() const { return advanced_depth_; }
  bool auto_close() const { return auto_close_; }
  bool news_bulletins() const { return news_bulletins_; }
  int trading_mode() const { return trading_mode_; }
  // The panel of the three links is hidden (the window is 172 px shorter).
  bool collapsed() const { return collapsed_; }
  // Screen position and full size; the height shown is full - 172 when collapsed.
  const Rect& window_rect() const { return window_rect_; }
  int ShownHeight_px() const;

  ReportList& quote_list() { return quote_list_; }
  ReportList& orders_list() { return orders_list_; }
  ReportList& status_list() { return status_list_; }
  ReportList& trading_mode_list() { return trading_mode_list_; }
  ReportList& fa_account_list() { return fa_account_list_; }
  StatusLog& status_log() { return status_log_; }
  CRegistry& registry() { return registry_; }
  CTws* tws(TwsIndex index) { return tws_[static_cast<std::size_t>(Slot(index))].get(); }
  ConnectionManager* connection_manager() { return connections_.get(); }
  MarketFeed* market_data() { return market_data_.get(); }
  SettingsCommand* settings_command() { return settings_command_.get(); }
  // The settings the settings command applied; the ticker description is
  // empty until the trader has closed the settings dialog once.
  AppliedSettings& applied_settings() { return applied_; }
  // Runs the settings dialog and applies it (button, menu, quote list).
  void RunSettingsCommand();
  CDlgLogConfig& log_config() { return log_config_; }
  LinkPanelRow LinkRow(TwsIndex index) const;
  // Whether the account's link is up, and whether it takes part in orders
  // (its row ticked); false without a trade loop.
  bool linked(TwsIndex index) const;
  bool enabled(TwsIndex index) const;
  void set_linked(TwsIndex index, bool on);

  // The trade loop (null when the links could not be built).
  TradeLoop* trade_loop() { return trade_loop_.get(); }
  FinancialAdvisor* financial_advisor() { return financial_advisor_.get(); }
  // The account panel and the trade journal (null with the trade loop).
  TradingDesk* desk() { return desk_.get(); }
  ReportList& account_panel_list() { return account_panel_list_; }
  DepthWindows* depth_windows() { return depth_windows_.get(); }

  // A key pressed while the main window has the focus: the button it stands
  // for acts as if clicked (not while the trader types in a box, nor when the
  // button is disabled). True when it did.
  bool OnHotkey(std::string_view key, HotkeyFocus focus);
  const Hotkeys& hotkeys() const { return hotkeys_; }

  // TwsEvents: the event map of the three links. TWS1's prices, sizes and
  // depth go from the link straight to the market feed.
  void connectionClosed(TwsIndex tws) override;
  void nextValidId(TwsIndex tws, int order_id) override;
  void errorMessage(TwsIndex tws, int id, int code, std::string_view text) override;
  void portfolioUpdate(TwsIndex tws, const PortfolioEvent& event) override;
  void accountDownloadEnd(TwsIndex tws, std::string_view account) override;
  void orderStatus(TwsIndex tws, const OrderStatusEvent& event) override;
  void contractDetails(TwsIndex tws, const ContractDetailsEvent& event) override;
  void executionDetails(TwsIndex tws, const ExecutionEvent& event) override;
  void executionDetailsEnd(TwsIndex tws, int request_id) override;
  void commissionReport(TwsIndex tws, const CommissionEvent& event) override;
  void newsBulletin(TwsIndex tws, int id, int type, std::string_view message,
                    std::string_view origin) override;
  void managedAccounts(TwsIndex tws, std::string_view accounts) override;
  void openOrder(TwsIndex tws, const OpenOrderEvent& event) override;
  void advisorData(TwsIndex tws, int data_type, std::string_view xml) override;
  void openOrderEnd(TwsIndex tws) override;
  void linkAnswering(TwsIndex tws, bool answering) override;
  void position(TwsIndex tws, std::string_view account, std::string_view symbol, int position,
                double average_cost) override;
  void replaceAdvisorDataEnd(TwsIndex tws, int request_id, std::string_view text) override;

 private:
  class InfoPositions;

  void BuildControls();
  void BuildMarketData();
  void BuildSettingsCommand();
  void BuildTrading();
  void BuildDepthWindows();
  void EnlargeWindow();
  void CollapseWindow();
  void BuildMenu();
  void CreateLists();
  void OnControlEvent(const ControlEvent& event);
  // The six action buttons, the Order Type and Order Size boxes; false for
  // any other control.
  bool OnOrderControl(const ControlEvent& event);
  bool OpenSettingsKey(bool create);
  bool ClearSessionKeysIfFlagged();
  void UpdateLinkPanel();
  void ApplyHotkeyTooltips();
  bool AnyPosition() const;
  // The Order Type box's row becomes the order type of the next orders.
  void ApplyOrderType();

  Services& services_;
  int session_number_ = 1;
  std::string session_text_;
  int linked_accounts_ = 1;
  std::string settings_key_path_;
  CRegistry registry_;
  std::unique_ptr<InfoPositions> info_positions_;
  StatusLog status_log_;
  std::array<std::unique_ptr<CTws>, 3> tws_;
  std::unique_ptr<ConnectionManager> connections_;
  AppliedSettings applied_;
  // Before the feed: the feed, destroyed first, takes TWS1's events back.
  std::unique_ptr<MarketRecorder> recorder_;
  std::unique_ptr<MarketFeed> market_data_;
  TradeNotifications notifications_;
  std::unique_ptr<SizePresets> size_presets_;
  std::unique_ptr<SettingsCommand> settings_command_;
  std::unique_ptr<MainWindowInputs> trading_inputs_;
  std::unique_ptr<TradeLoop> trade_loop_;
  std::unique_ptr<FinancialAdvisor> financial_advisor_;
  std::unique_ptr<DepthSettings> depth_settings_;
  std::unique_ptr<DepthContext> depth_context_;
  std::unique_ptr<DepthWindows> depth_windows_;
  // When the window was made: the ladder counts its activity times from here.
  std::int64_t start_ms_ = 0;
  std::unique_ptr<TradingDesk> desk_;
  Hotkeys hotkeys_;
  CDlgLogConfig log_config_;
  SystemMenu menu_;

  ReportList quote_list_;
  ReportList orders_list_;
  ReportList status_list_;
  ReportList trading_mode_list_;
  ReportList fa_account_list_;
  ReportList account_panel_list_;

  bool win_on_top_ = false;
  bool popup_status_ = false;
  bool auto_close_ = true;
  bool auto_ret_mkt_ = true;
  bool advanced_depth_ = false;
  int stored_adv_mkt_depth_ = 0;
  bool news_bulletins_ = false;
  bool off_clicked_last_ = false;  // the last control event was a click on OFF
  int trading_mode_ = 1;
  bool collapsed_ = false;
  Rect window_rect_{0, 0, kWidth_px, kFullHeight_px};
  int full_height_px_ = kFullHeight_px;
};

}  // namespace kestrun
