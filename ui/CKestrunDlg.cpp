#include "ui/CKestrunDlg.h"
#include "ui/TradingDesk.h"

#include "broker/ConnectionManager.h"
#include "config/Catalogue.h"
#include "config/RegistryStore.h"
#include "kit/ControlBuilders.h"
#include "kit/Format.h"
#include "kit/Palette.h"
#include "marketdata/DepthWindows.h"
#include "marketdata/MarketFeed.h"
#include "trading/ProtectionCheck.h"
#include "trading/TradeLoop.h"
#include "ui/CDlgAbout.h"
#include "ui/FinancialAdvisor.h"
#include "ui/MainWindowInputs.h"
#include "ui/MarketRecorder.h"
#include "ui/SettingsCommand.h"

namespace kestrun {

namespace mw = main_window;

namespace {

// The stored switch of each notification, and its menu entry.
struct NotificationEntry {
  TradeEvent event;
  const catalogue::IntSpec* setting;
  int menu_id;
  std::string_view text;
};
constexpr std::array<NotificationEntry, 4> kNotificationEntries{{
    {TradeEvent::Fill, &catalogue::kNotifyFills, mw::menu::kNotifyFills,
     CKestrunDlg::kNotifyFillsMenuText},
    {TradeEvent::StopOut, &catalogue::kNotifyStopOuts, mw::menu::kNotifyStopOuts,
     CKestrunDlg::kNotifyStopOutsMenuText},
    {TradeEvent::Refusal, &catalogue::kNotifyRefusals, mw::menu::kNotifyRefusals,
     CKestrunDlg::kNotifyRefusalsMenuText},
    {TradeEvent::LinkLost, &catalogue::kNotifyLostLinks, mw::menu::kNotifyLostLinks,
     CKestrunDlg::kNotifyLostLinksMenuText},
}};

constexpr catalogue::Key kSessionKeys[] = {catalogue::Key::DefaultSettings, catalogue::Key::Connect,
                                           catalogue::Key::LastOrders};

const char* const kTradingModes[] = {"Conservative", "Balanced", "Aggressive", "Very aggressive"};
const char* const kOrderTypes[] = {"MKT", "Bid/Ask LMT", "1 Tick LMT", "LMT", "LIT", "MIT"};

void LookOfMainLists(ReportList& list) {
  list.SetDefaultColors(palette::kBlack, palette::kRose);
  list.SetListBackground(palette::kRose);
}

}  // namespace

std::string_view LinkStateName(LinkState state) {
  switch (state) {
    case LinkState::Disconnected:
      return "Disconnected";
    case LinkState::Connecting:
      return "Connecting";
    case LinkState::Handshaking:
      return "Handshaking";
    case LinkState::Connected:
      return "Connected";
  }
  return "Disconnected";
}

std::string LinkPanelRow::Summary() const {
  std::string out = name + "  " + (host_port.empty() ? std::string("-") : host_port);
  out += Format("  client %i  server %i  ", client_id, server_version);
  out += LinkStateName(state);
  if (state == LinkState::Connected && !answering) out += "  - not answering";
  if (!outage.empty()) out += "  - " + outage;
  return out;
}

// The status window's position, kept in the session's settings key as DWORDs.
class CKestrunDlg::InfoPositions final : public InfoPositionStore {
 public:
  explicit InfoPositions(CKestrunDlg& owner) : owner_(owner) {}
  std::optional<std::pair<int, int>> Load() override {
    if (!owner_.OpenSettingsKey(true)) return std::nullopt;
    // Never stored (a first run): the host opens it beside the main window,
    // not over its buttons.
    if (owner_.registry_.ValueType(catalogue::kINFOleft.name) == RegType::None &&
        owner_.registry_.ValueType(catalogue::kINFOtop.name) == RegType::None) {
      return std::nullopt;
    }
    return std::pair<int, int>{catalogue::ReadSetting(owner_.registry_, catalogue::kINFOleft),
                               catalogue::ReadSetting(owner_.registry_, catalogue::kINFOtop)};
  }
  void Save(int left, int top) override {
    if (!owner_.OpenSettingsKey(true)) return;
    owner_.registry_.WriteDword(catalogue::kINFOleft.name, static_cast<std::uint32_t>(left));
    owner_.registry_.WriteDword(catalogue::kINFOtop.name, static_cast<std::uint32_t>(top));
  }

 private:
  CKestrunDlg& owner_;
};

CKestrunDlg::CKestrunDlg(Services& services, int session_number, int linked_accounts)
    : services_(services),
      session_number_(session_number),
      linked_accounts_(linked_accounts < 1 || linked_accounts > 3 ? 1 : linked_accounts),
      registry_(services.registry_store),
      info_positions_(std::make_unique<InfoPositions>(*this)),
      status_log_(services.clock, services.speaker, services.windows, *info_positions_),
      notifications_(services.speaker, services.notifier) {
  start_ms_ = services.clock.MonotonicMs();
  SetCaption(std::string(kTemplateCaption));
  status_log_.on_alert = [this] { EnableActionButtons(); };
  status_log_.on_closed_by_trader = [this] { services_.windows.Raise(*this); };
  status_log_.on_status_line = services.on_status_line;

  for (TwsIndex index : kAllTws) {
    std::unique_ptr<Transport> transport =
        services.make_transport ? services.make_transport() : nullptr;
    if (!transport) continue;
    auto link =
        std::make_unique<CTws>(index, std::move(transport), services.timers, services.clock, *this);
    link->AddObserver([this] { UpdateLinkPanel(); });
    tws_[static_cast<std::size_t>(Slot(index))] = std::move(link);
  }
  BuildControls();
  {
    SizePresets::Seams seams;
    seams.in_position = [this] { return AnyPosition(); };
    seams.typed_size = [this] { return std::string(controls().Text(mw::kOrderSize)); };
    seams.type_size = [this](int size) {
      controls().SetText(mw::kOrderSize, Format("%i", size));
      if (trade_loop_) trade_loop_->order_entry().OnOrderSizeEdited();
    };
    seams.store = [this](int index, int size) {
      return OpenSettingsKey(true) &&
             catalogue::WriteSetting(
                 registry_, *SizePresets::kSettings[static_cast<std::size_t>(index)], size);
    };
    size_presets_ = std::make_unique<SizePresets>(controls(), status_log_, std::move(seams));
  }

  if (tws_[0] && tws_[1] && tws_[2]) {
    ConnectionManager::Seams seams;
    seams.is_linked = [this](TwsIndex t) { return linked(t); };
    seams.set_linked = [this](TwsIndex t, bool on) {
      set_linked(t, on);
      // The trader's OFF closes the link without a closed event: what the
      // link carried is gone with it, and nothing more is sent on it.
      if (!on) {
        trade_loop_->OnLinkClosed(t);
        if (t == TwsIndex::Tws1) depth_windows_->OnTws1ConnectionLost();
      }
    };
    seams.position_of = [this](TwsIndex t) { return trade_loop_->PositionOf(t); };
    seams.show_status_window = [this] { ShowStatusWindow(); };
    seams.stop_ticker = [this] { market_data_->ticker().StopTicker(); };
    seams.enable_action_buttons = [this] { EnableActionButtons(); };
    seams.set_id_pos_text = [this](TwsIndex t, std::string_view text) {
      status_list_.SetText(Slot(t), mw::status::kColIdPos, text);
    };
    seams.ticker_contract = [this] {
      // The ticker described by the settings in force; before the trader has
      // closed the settings dialog once, the stored ones (read, not created).
      if (!applied_.contract.symbol.empty()) return applied_.contract;
      ContractDescription stored;
      stored.securityType = std::string(catalogue::kType.default_value);
      stored.exchange = std::string(catalogue::kExchange.default_value);
      if (OpenSettingsKey(false)) {
        stored.securityType = catalogue::ReadSetting(registry_, catalogue::kType);
        stored.exchange = catalogue::ReadSetting(registry_, catalogue::kExchange);
      }
      return stored;
    };
    // Errors still arrive while the window is taken down (the ladder cancels
    // its depth on the way out), after the advisor window has gone.
    seams.set_advisor_error = [this] {
      if (financial_advisor_) financial_advisor_->SetAdvisorError();
    };
    seams.outage_changed = [this] { UpdateLinkPanel(); };
    seams.parameters_changed = [this](TwsIndex t) {
      trade_loop_->account(t).accountOrderSize = connections_->parameters(t).accountOrderSize;
      UpdateLinkPanel();
    };
    connections_ = std::make_unique<ConnectionManager>(
        std::array<CTws*, 3>{tws_[0].get(), tws_[1].get(), tws_[2].get()}, status_log_,
        services.speaker, services.prompter, services.windows, registry_, services.clock,
        services.timers, std::to_string(session_number_), linked_accounts_, std::move(seams));
    financial_advisor_ = std::make_unique<FinancialAdvisor>(
        std::array<CTws*, 3>{tws_[0].get(), tws_[1].get(), tws_[2].get()}, status_log_,
        services.windows, controls());

    // No ticker is described until the trader closes the settings dialog:
    // the first start of the ticker opens it.
    applied_.contract = ContractDescription{"", "", "", 0.0, "", "", "", "", ""};
    BuildMarketData();
    BuildTrading();
    BuildSettingsCommand();
    BuildDepthWindows();
  }
}

void CKestrunDlg::BuildDepthWindows() {
  depth_settings_ = std::make_unique<DepthSettings>(
      registry_, catalogue::SessionKey(session_number_, catalogue::Key::DefaultSettings));
  depth_context_.reset(new DepthContext{
      market_data_->market(), applied_, market_data_->depth_link(), *depth_settings_, status_log_,
      services_.timers, services_.clock, services_.speaker, start_ms_});
  depth_windows_ = std::make_unique<DepthWindows>(*depth_context_, services_.windows, *trade_loop_);
  market_data_->AttachDepthWindows(depth_windows_.get());
}

void CKestrunDlg::OpenDepthWindow(DepthOpening opening) {
  if (depth_windows_) depth_windows_->OpenDepthWindow(opening);
}

void CKestrunDlg::BuildTrading() {
  TradeLoopSeams seams;
  seams.set_caption = [this](std::string_view text) { SetCaption(std::string(text)); };
  seams.enlarge_window = [this] { EnlargeWindow(); };
  seams.collapse_window = [this] { CollapseWindow(); };
  seams.refresh = [this] { Refresh(); };
  seams.focus_main_window = [this] { services_.windows.Raise(*this); };
  seams.close_main_window = [this] { EndDialog(DialogResult::Cancel); };
  seams.ticker_on = [this] { market_data_->nextValidId(TwsIndex::Tws1); };
  // The depth windows come after the loop (the ladder trades through it):
  // the ladder seams are called only once the window is built.
  seams.ladder_status = [this](std::string_view text) { depth_windows_->SetLadderStatus(text); };
  seams.ladder_book_size = [this](double price, bool bid_side) {
    return depth_windows_->LadderBookSize(price, bid_side);
  };
  seams.ladder_store_book_at_entry = [this](int size, bool bid_side) {
    depth_windows_->StoreBookAtEntry(size, bid_side);
  };
  seams.clear_ladder_book_sizes = [this] { depth_windows_->ClearLadderBookSizes(); };
  trading_inputs_ = std::make_unique<MainWindowInputs>(controls(), orders_list_);
  trade_loop_ = std::make_unique<TradeLoop>(
      TradeLoopSetup{
          .links = {tws_[0].get(), tws_[1].get(), tws_[2].get()},
          .settings = applied_,
          .market = market_data_->market(),
          .linked_accounts = linked_accounts_,
          .registry = registry_,
          .last_orders_key = catalogue::SessionKey(session_number_, catalogue::Key::LastOrders),
          .status = status_log_,
          .prompter = services_.prompter,
          .timers = services_.timers,
          .clock = services_.clock,
          .windows = services_.windows,
          .speaker = services_.speaker,
          .inputs = *trading_inputs_,
          .orders_list = orders_list_,
          .status_list = status_list_,
          .base_caption = std::string(kBaseCaption),
      },
      std::move(seams));
  trade_loop_->shared().tradingMode = trading_mode_;
  trade_loop_->shared().returnToMarket = auto_ret_mkt_;

  TradingDesk::Setup desk_setup;
  desk_setup.jts_folder = services_.jts_folder;
  // Built with the window, before OnInitDialog sets session_text_.
  desk_setup.session_text = std::to_string(session_number_);
  desk_setup.order_size = [this] {
    const Control* size = controls().Find(mw::kOrderSize);
    return size != nullptr ? LeadingInt(size->text) : 0;
  };
  desk_ = std::make_unique<TradingDesk>(trade_loop_->context(), account_panel_list_,
                                        services_.windows, std::move(desk_setup));
  trade_loop_->set_witness(desk_.get());
  desk_->panel().set_outage_text([this](TwsIndex t) {
    return connections_ ? connections_->reconnect().OutageText(t) : std::string();
  });
}

void CKestrunDlg::ApplyOrderType() { trade_loop_->order_entry().ApplyOrderType(); }

void CKestrunDlg::EnlargeWindow() {
  collapsed_ = false;
  window_rect_.height = full_height_px_;
  NotifyChanged();
}

void CKestrunDlg::CollapseWindow() {
  collapsed_ = true;
  NotifyChanged();
}

void CKestrunDlg::BuildMarketData() {
  MarketFeed::Seams seams;
  seams.ticker.run_settings_command = [this] { RunSettingsCommand(); };
  seams.ticker.caption_suffix_changed = [this](std::string_view suffix) {
    SetCaption(std::string(kBaseCaption) + std::string(suffix));
  };
  seams.check_end_of_day = [this](const LocalTime& t) {
    trade_loop_->end_of_day().CheckEndOfDay(t);
  };
  seams.ticker.buy_at_bid = [this] {
    if (trade_loop_) trade_loop_->order_entry().OnLongEntryDoubleClick();
  };
  seams.ticker.select_order_type = [this](std::string_view type) {
    const Control* box = controls().Find(mw::kOrderType);
    if (box == nullptr) return;
    for (std::size_t i = 0; i < box->items.size(); ++i) {
      if (box->items[i] == type) {
        controls().Select(mw::kOrderType, static_cast<int>(i));
        break;
      }
    }
    ApplyOrderType();
  };
  seams.stale_mark_changed = [this](std::string_view mark) {
    controls().SetCaption(mw::kQuoteStaleLabel, mark);
    controls().SetText(mw::kQuoteStaleLabel, mark);
  };
  market_data_ =
      std::make_unique<MarketFeed>(*tws_[0], applied_, quote_list_, status_log_, services_.prompter,
                                   services_.timers, services_.clock, std::move(seams));
  market_data_->market().advancedDepth = advanced_depth_;
  // The recorder stands between TWS1 and the feed; it records only while on.
  MarketRecorder::Seams recording;
  recording.contract = [this] { return applied_.contract; };
  recording.tick_size = [this] { return market_data_->market().tickSize; };
  recorder_ = std::make_unique<MarketRecorder>(*market_data_, services_.clock, status_log_,
                                               services_.jts_folder, std::move(recording));
  tws_[0]->SetMarketDataEvents(recorder_.get());
}

void CKestrunDlg::BuildSettingsCommand() {
  SettingsCommand::Seams seams;
  // Called when the traded contract changes: the depth windows follow it.
  seams.stop_ticker = [this] {
    market_data_->ticker().StopTicker();
    if (depth_windows_) depth_windows_->OnContractChanged();
  };
  seams.in_position = [this] { return AnyPosition(); };
  seams.select_first_order_type = [this] {
    controls().Select(mw::kOrderType, mw::kTypeMarket);
    ApplyOrderType();
  };
  seams.show_order_size = [this](int size) {
    controls().SetText(mw::kOrderSize, Format("%i", size));
  };
  seams.applied = [this] { status_log_.SetPopup(applied_.popupStatus); };
  settings_command_ = std::make_unique<SettingsCommand>(
      services_.windows, services_.prompter, services_.browser, services_.clock, registry_,
      status_log_, std::array<CTws*, 3>{tws_[0].get(), tws_[1].get(), tws_[2].get()},
      linked_accounts_, std::to_string(session_number_), std::string(), applied_,
      std::array<OrderTicket*, 3>{&trade_loop_->account(TwsIndex::Tws1).ticket(OrderKind::Main),
                                  &trade_loop_->account(TwsIndex::Tws2).ticket(OrderKind::Main),
                                  &trade_loop_->account(TwsIndex::Tws3).ticket(OrderKind::Main)},
      std::move(seams));
}

void CKestrunDlg::RunSettingsCommand() {
  if (!settings_command_) return;
  settings_command_->SetLogFilePath(status_log_.log_files().GeneralLogPath());
  settings_command_->Run();
}

CKestrunDlg::~CKestrunDlg() {
  for (int id : {1, 2, 3, mw::kTimerTicker, mw::kTimerCollapse, mw::kTimerStoreWatch}) {
    services_.timers.Stop(TimerKey{"main", id});
  }
  services_.registry_store.SetFileNotice(nullptr);
  // These refer to the links and the market state; they go first.
  financial_advisor_.reset();
  desk_.reset();
  if (market_data_) market_data_->AttachDepthWindows(nullptr);
  depth_windows_.reset();
  depth_context_.reset();
  settings_command_.reset();
  trade_loop_.reset();
  trading_inputs_.reset();
  market_data_.reset();
  connections_.reset();
}

void CKestrunDlg::BuildControls() {
  using controls::Button;
  using controls::Make;
  ControlSet& c = controls();
  c.Add(Button(mw::kOn, "ON", "Connect to IB WorkStation"));
  c.Add(Button(mw::kOff, "OFF", "Disconnect from IB WorkStation"));
  c.Add(Button(mw::kSettings, "", "Ticker & Order settings"));
  c.Add(Button(mw::kInfo, "Info", "Status"));
  c.Add(Button(mw::kEntryPrices, "S/L Entry", "Adjust Stop/Limit Entry prices"));
  c.Add(Button(mw::kExitPrices, "S/L Exit", "Adjust Stop/Limit Exit prices"));
  c.Add(Button(mw::kMarketDepth, std::string(kDepthCaption), "Display Market Depth"));
  c.Add(Button(mw::kRefresh, "Refresh", "Request open order status"));
  c.Add(Button(mw::kCancel, "Cancel", "Cancel pending stop/limit primary order"));
  c.Add(Button(mw::kClose, "Close", "Shutdown system"));
  c.Add(Button(mw::kLongEntry, "", "Long Entry"));
  c.Add(Button(mw::kLongExit, "", "Long Exit"));
  c.Add(Button(mw::kReverseShort, "", "Reverse Short"));
  c.Add(Button(mw::kShortEntry, "", "Short Entry"));
  c.Add(Button(mw::kShortExit, "", "Short Exit"));
  c.Add(Button(mw::kReverseLong, "", "Reverse Long"));
  c.Add(Make(mw::kTickerOnRadio, ControlKind::Radio, "On"));
  Control off = Make(mw::kTickerOffRadio, ControlKind::Radio, "Off");
  // The radios show the trader's last click only; before any, neither is set.
  c.Add(std::move(off));
  c.Add(Make(mw::kOrderType, ControlKind::Combo, "Order Type"));
  c.Add(Make(mw::kOrderSize, ControlKind::Edit, "Order Size"));
  for (int id : SizePresets::kButtonIds) c.Add(Button(id, ""));
  Control mode = Make(mw::kTradingModeNumber, ControlKind::Edit, "x");
  mode.read_only = true;
  c.Add(std::move(mode));
  c.Add(controls::List(mw::kTradingModeList, trading_mode_list_));
  c.Add(controls::List(mw::kQuoteList, quote_list_));
  c.Add(controls::List(mw::kOrdersList, orders_list_));
  c.Add(controls::List(mw::kStatusList, status_list_));
  c.Add(Make(kFaGroupId, ControlKind::Group, "FA Accounts"));
  c.Add(Button(mw::kFa, "FA", "Financial Advisor Info"));
  c.Add(Button(mw::kFaAccounts, "Accts", "Financial Advisor Info"));
  c.Add(Button(mw::kFaAllocation, "Alloc", "Allocation across FA sub-accounts"));
  c.Add(controls::List(mw::kFaAccountList, fa_account_list_));
  c.Add(controls::List(mw::kAccountPanelList, account_panel_list_));
  c.Add(Make(mw::kQuoteStaleLabel, ControlKind::Label, ""));
  // The link panel stands where the console controls sat.
  c.Add(Make(kLinkPanelTws1, ControlKind::Label, "TWS1"));
  c.Add(Make(kLinkPanelTws2, ControlKind::Label, "TWS2"));
  c.Add(Make(kLinkPanelTws3, ControlKind::Label, "TWS3"));
  if (services_.registry_store.IsFallback()) {
    c.Add(Make(kStoreWarningId, ControlKind::Label, std::string(kStoreNotKept)));
  }
  c.on_event = [this](const ControlEvent& e) { OnControlEvent(e); };
  UpdateLinkPanel();
}

void CKestrunDlg::BuildMenu() {
  if (!menu_.entries().empty()) return;
  menu_.AppendSeparator();
  menu_.Append(mw::menu::kSettings, "&Settings");
  menu_.Append(mw::menu::kResetButtons, "&Reset buttons status");
  menu_.Append(mw::menu::kPlaceMissingStops, std::string(ProtectionCheck::kPlaceStopsMenuText));
  menu_.Append(mw::menu::kCancelUntracked, std::string(ProtectionCheck::kCancelUntrackedMenuText));
  menu_.Append(mw::menu::kFlattenAll, std::string(kFlattenAllMenuText));
  menu_.AppendSeparator();
  menu_.Append(mw::menu::kOrderButtonControl, "Enable/disable order button control");
  menu_.AppendSeparator();
  menu_.Append(mw::menu::kClearOrderIds, "&Clear Order Ids in Registry");
  menu_.Append(mw::menu::kClearConnectPorts, "&Clear Connect Ports");
  menu_.AppendSeparator();
  menu_.Append(mw::menu::kClearAllRegistry, "Clear All Registry Settings");
  menu_.AppendSeparator();
  menu_.Append(mw::menu::kReturnToMarket, "Return to MKT order type");
  menu_.AppendSeparator();
  menu_.Append(mw::menu::kAdvancedDepth, "Advanced Mkt Depth display");
  menu_.AppendSeparator();
  menu_.Append(mw::menu::kConnect, "&Connect");
  menu_.Append(mw::menu::kDisconnect, "&Disconnect");
  menu_.AppendSeparator();
  menu_.Append(mw::menu::kNewsBulletins, "Request IB News &Bulletins");
  menu_.Append(mw::menu::kLogLevel, "Set TWS &Log Level");
  menu_.Append(mw::menu::kJournal, "Trade &Journal");
  menu_.AppendSeparator();
  for (const NotificationEntry& n : kNotificationEntries)
    menu_.Append(n.menu_id, std::string(n.text));
  menu_.Append(mw::menu::kRecordMarketData, std::string(kRecordMenuText));
  menu_.AppendSeparator();
  menu_.Append(mw::menu::kStayOnTop, "&Window stays on Top");
  menu_.Append(mw::menu::kAbout, "&About Kestrun");
  menu_.on_command = [this](int id) { OnMenuCommand(id); };
}

void CKestrunDlg::CreateLists() {
  // FA account numbers: no selection.
  fa_account_list_.ClearColumns();
  fa_account_list_.DeleteAllRows();
  fa_account_list_.AddColumn("", 40);
  for (const char* n : {"1", "2", "3"}) fa_account_list_.AppendRow(n);

  LookOfMainLists(trading_mode_list_);
  trading_mode_list_.ClearColumns();
  trading_mode_list_.DeleteAllRows();
  trading_mode_list_.AddColumn("Entry", kTradingModeListWidth_px, Align::Center);
  for (const char* mode : kTradingModes) trading_mode_list_.AppendRow(mode);
  if (Control* list = controls().Find(mw::kTradingModeList)) list->selected = 0;
  trading_mode_ = 1;

  {
    const int w = kOrdersListWidth_px;
    const int price_w = (w - w / 8 - 3 * (w / 12) - w / 6) / 4;
    LookOfMainLists(orders_list_);
    orders_list_.ClearColumns();
    orders_list_.DeleteAllRows();
    orders_list_.AddColumn("Tws", w / 8, Align::Left);
    orders_list_.SetColumnFitText(mw::orders::kColTws, std::string(kAccountCodeSample));
    orders_list_.AddColumn("Id", w / 12, Align::Left);
    orders_list_.AddColumn("Action", w / 12, Align::Center);
    orders_list_.AddColumn("Qty", w / 12, Align::Center);
    orders_list_.AddColumn("Type", w / 6, Align::Center);
    for (const char* h : {"StpP", "LmtP1", "LmtP2", "LmtP3"})
      orders_list_.AddColumn(h, price_w, Align::Center);
  }
  {
    const int w = kStatusListWidth_px;
    LookOfMainLists(status_list_);
    status_list_.ClearColumns();
    status_list_.DeleteAllRows();
    status_list_.AddColumn("Tws", w / 12, Align::Left);
    status_list_.SetColumnFitText(mw::status::kColTws, std::string(kAccountCodeSample));
    status_list_.AddColumn("Id/Pos", w / 8, Align::Left);
    status_list_.AddColumn("Status", w / 3, Align::Left);
    for (const char* h : {"Filled", "Remaining", "LastFill"})
      status_list_.AddColumn(h, w / 8, Align::Right);
    status_list_.AddColumn("Avg.Fill", w - w / 12 - 4 * (w / 8) - w / 3, Align::Right);
  }
  for (int i = 0; i < linked_accounts_; ++i) {
    const std::string name = Format("Acc%i", i + 1);
    const int row = orders_list_.AppendRow(name);
    orders_list_.SetCheck(row, mw::orders::kColTws, true);
    status_list_.AppendRow(name);
  }

  {
    const int w = kQuoteListWidth_px;
    LookOfMainLists(quote_list_);
    quote_list_.ClearColumns();
    quote_list_.DeleteAllRows();
    quote_list_.AddColumn("", 0, Align::Center);
    for (const char* h : {"1Tick dn", "Bid", "Last", "Ask"})
      quote_list_.AddColumn(h, w / 5, Align::Center);
    quote_list_.AddColumn("1Tick up", w - 4 * (w / 5), Align::Center);
    for (const char* r : {"P", "S"}) {
      const int row = quote_list_.AppendRow(r);
      quote_list_.SetRowColors(row, palette::kBlue, std::nullopt);
    }
  }

  std::vector<std::string> types(std::begin(kOrderTypes), std::end(kOrderTypes));
  controls().SetItems(mw::kOrderType, std::move(types));
  controls().Select(mw::kOrderType, mw::kTypeMarket);
}

bool CKestrunDlg::OpenSettingsKey(bool create) {
  registry_.SetRoot(RegRoot::LocalMachine);
  return registry_.OpenKey(settings_key_path_, create);
}

bool CKestrunDlg::ClearSessionKeysIfFlagged() {
  if (!registry_.OpenKey(catalogue::SessionKey(session_text_, catalogue::Key::DefaultSettings),
                         true)) {
    return false;
  }
  if (catalogue::ReadSetting(registry_, catalogue::kClearAll) == 0) return false;
  for (catalogue::Key key : kSessionKeys) {
    const std::string path = catalogue::SessionKey(session_text_, key);
    registry_.DeleteKey(path);
    registry_.CreateKey(path);
  }
  services_.prompter.Tell(kRegistryCleared);
  return true;
}

CKestrunDlg::InitOutcome CKestrunDlg::OnInitDialog() {
  // Without its console links the window cannot run.
  if (!trade_loop_) return InitOutcome::LinksFailed;

  session_text_ = std::to_string(session_number_);
  const std::string caption =
      "(Session:" + session_text_ +
      ") Multiple IB Order Entry System.  Num linked accounts=" + std::to_string(linked_accounts_);
  // The full size, before the link panel is hidden.
  window_rect_ = Rect{window_rect_.left, window_rect_.top, kWidth_px, kFullHeight_px};
  full_height_px_ = kFullHeight_px;

  // A clear the trader asked for in the last run happens now, before any
  // stored value is read, and the run ends.
  registry_.SetRoot(RegRoot::LocalMachine);
  if (ClearSessionKeysIfFlagged()) {
    EndDialog(DialogResult::Ok);
    return InitOutcome::RegistryCleared;
  }

  settings_key_path_ = catalogue::SessionKey(session_text_, catalogue::Key::DefaultSettings);
  int left_px = 0;
  bool record_market_data = false;
  std::array<int, 3> presets{catalogue::kSizePreset1.default_value,
                             catalogue::kSizePreset2.default_value,
                             catalogue::kSizePreset3.default_value};
  int top_px = 0;
  if (OpenSettingsKey(true)) {
    win_on_top_ = catalogue::ReadSetting(registry_, catalogue::kWinOnTop) != 0;
    popup_status_ = catalogue::ReadSetting(registry_, catalogue::kPopupStatus) != 0;
    auto_close_ = catalogue::ReadSetting(registry_, catalogue::kAutoClose) != 0;
    auto_ret_mkt_ = catalogue::ReadSetting(registry_, catalogue::kAutoRetMKT) != 0;
    stored_adv_mkt_depth_ = catalogue::ReadSetting(registry_, catalogue::kAdvMktDepth);
    left_px = catalogue::ReadSetting(registry_, catalogue::kWLeft);
    top_px = catalogue::ReadSetting(registry_, catalogue::kWTop);
    hotkeys_.Load(registry_);
    for (const NotificationEntry& n : kNotificationEntries)
      notifications_.SetEnabled(n.event, catalogue::ReadSetting(registry_, *n.setting) != 0);
    record_market_data = catalogue::ReadSetting(registry_, catalogue::kRecordMarketData) != 0;
    for (std::size_t i = 0; i < presets.size(); ++i)
      presets[i] = catalogue::ReadSetting(registry_, *SizePresets::kSettings[i]);
  }
  size_presets_->Load(presets);
  if (recorder_) recorder_->SetOn(record_market_data);
  ApplyHotkeyTooltips();
  status_log_.SetPopup(popup_status_);
  SetCaption(caption);
  status_log_.InitLogFiles(services_.jts_folder, session_text_);
  // A store deleted or replaced under the running program is told as an
  // alert: the trader must know where the working order ids now live.
  services_.registry_store.SetFileNotice(
      [this](const std::string& text) { status_log_.AddStatusLine(text, StatusKind::Alert); });

  BuildMenu();
  menu_.SetChecked(mw::menu::kReturnToMarket, auto_ret_mkt_);
  menu_.SetChecked(mw::menu::kAdvancedDepth, stored_adv_mkt_depth_ == 0);
  menu_.SetChecked(mw::menu::kStayOnTop, win_on_top_);
  for (const NotificationEntry& n : kNotificationEntries)
    menu_.SetChecked(n.menu_id, notifications_.enabled(n.event));
  menu_.SetChecked(mw::menu::kRecordMarketData, recorder_ && recorder_->on());

  // The window opens where it was left, collapsed: the link panel is out of view.
  window_rect_.left = left_px;
  window_rect_.top = top_px;
  collapsed_ = true;
  services_.windows.Move(*this, left_px, top_px);

  // No account is linked or takes part until its console answers.
  for (AccountSlot& a : trade_loop_->accounts()) {
    a.linked = false;
    a.enabled = false;
  }
  trade_loop_->shared().returnToMarket = auto_ret_mkt_;
  applied_.endOfDayClose = auto_close_;

  // The depth toggle runs once so that the stored value is the inverse of
  // the display flag.
  CreateLists();
  advanced_depth_ = stored_adv_mkt_depth_ != 0;
  ToggleAdvancedDepth();

  controls().SetText(mw::kTradingModeNumber, "1");
  trade_loop_->shared().tradingMode = trading_mode_;
  controls().Select(mw::kOrderType, mw::kTypeMarket);
  ApplyOrderType();

  // The program's name opens the general log of the run.
  status_log_.WriteLog(Prompter::kProgramCaption);
  NotifyChanged();
  return InitOutcome::Ready;
}

void CKestrunDlg::OnDestroy() {
  status_log_.DestroyStatusWindow();
  if (trade_loop_) trade_loop_->price_adjustment().DestroyWindows();
  if (depth_windows_) depth_windows_->DestroyAll();
  if (desk_) desk_->DestroyJournal();
  Rect geometry = services_.windows.Geometry(*this);
  if (geometry.width <= 0 && geometry.height <= 0) geometry = window_rect_;
  if (!settings_key_path_.empty()) {
    registry_.SetRoot(RegRoot::LocalMachine);
    if (registry_.OpenKey(settings_key_path_, false)) {
      catalogue::WriteSetting(registry_, catalogue::kWLeft, geometry.left);
      catalogue::WriteSetting(registry_, catalogue::kWTop, geometry.top);
    }
  }
  if (market_data_) market_data_->ticker().StopStartupTimer();
  services_.timers.Stop(TimerKey{"main", mw::kTimerTicker});
  services_.timers.Stop(TimerKey{"main", mw::kTimerCollapse});
}

int CKestrunDlg::ShownHeight_px() const {
  return collapsed_ ? full_height_px_ - mw::kCollapsedHeight_px : full_height_px_;
}

void CKestrunDlg::OnOK() { CloseProgram(); }
void CKestrunDlg::OnCancel() { Refresh(); }

void CKestrunDlg::ShowStatusWindow() { status_log_.ShowStatusWindow(); }

void CKestrunDlg::EnableActionButtons() {
  if (trade_loop_) {
    trade_loop_->order_entry().EnableActionButtons();
    return;
  }
  for (int id = mw::kLongEntry; id <= mw::kReverseLong; ++id) controls().SetEnabled(id, true);
}

void CKestrunDlg::BlankAccountRows() {
  for (ReportList* list : {&orders_list_, &status_list_}) {
    list->Freeze();
    const int rows = std::min(linked_accounts_, list->RowCount());
    for (int row = 0; row < rows; ++row) {
      for (int col = 1; col < list->ColumnCount(); ++col) list->SetText(row, col, "");
    }
    list->Thaw();
  }
}

void CKestrunDlg::Refresh() {
  BlankAccountRows();
  // What the consoles hold shows at once; their answers follow.
  if (trade_loop_) trade_loop_->ShowBooks();
  for (TwsIndex index : kAllTws) {
    if (Number(index) > linked_accounts_ || !enabled(index)) continue;
    if (CTws* link = tws(index)) link->requestAllOpenOrders();
  }
  collapsed_ = false;
  window_rect_.height = full_height_px_;
  NotifyChanged();
  services_.timers.Start(TimerKey{"main", mw::kTimerCollapse}, 2000, [this] { OnCollapseTimer(); });
}

void CKestrunDlg::OnCollapseTimer() {
  if (AnyPosition()) return;  // stays enlarged; asked again in 2 s
  collapsed_ = true;
  NotifyChanged();
  EnableActionButtons();
  services_.timers.Stop(TimerKey{"main", mw::kTimerCollapse});
}

void CKestrunDlg::CloseProgram() {
  // Orders left working with nobody to attach exits to their fills are as
  // much at risk as a position: either asks first, No by default.
  const std::string working = WorkingOrdersText();
  const std::string question = AnyPosition()     ? std::string(kLeaveWithPositions)
                               : working.empty() ? std::string()
                                                 : std::string(kLeaveWithOrdersPrefix) + working +
                                                       std::string(kLeaveWithOrdersSuffix);
  if (!question.empty() && services_.prompter.Ask(question, kCautionCaption, PromptButtons::YesNo,
                                                  PromptIcon::Warning) != PromptAnswer::Yes) {
    return;
  }
  EndDialog(DialogResult::Ok);
}

std::string CKestrunDlg::WorkingOrdersText() const {
  if (!trade_loop_) return {};
  std::string text;
  for (TwsIndex tws : kAllTws) {
    if (Number(tws) > linked_accounts_) break;
    const AccountBook& book = trade_loop_->book(tws);
    int count = static_cast<int>(book.WorkingOrders().size());
    // An entry just sent that its console has not reported yet works too.
    const int entry = trade_loop_->account(tws).entryOrderId;
    if (entry > 0 && book.Find(entry) == nullptr) ++count;
    if (count == 0) continue;
    if (!text.empty()) text += ", ";
    text += Format("TWS%i: %i", Number(tws), count);
  }
  return text;
}

void CKestrunDlg::OnTradingModeClick(int row) {
  if (row < 0 || row >= trading_mode_list_.RowCount() || row + 1 == trading_mode_) return;
  if (AnyPosition()) {
    status_log_.AddStatusLine(kNoModeChangeInPosition, StatusKind::Notice);
    return;
  }
  trading_mode_ = row + 1;
  trade_loop_->shared().tradingMode = trading_mode_;
  if (Control* list = controls().Find(mw::kTradingModeList)) list->selected = row;
  status_log_.AddStatusLine(
      std::string(kTradingModeSet) + std::string(trading_mode_list_.Text(row, 0)),
      StatusKind::Info);
  controls().SetText(mw::kTradingModeNumber, Format("%i", trading_mode_));
}

void CKestrunDlg::OnControlEvent(const ControlEvent& e) {
  // The journal tells a reverse from a plain close by the button.
  if (desk_ && e.action == ControlAction::Click) {
    switch (e.id) {
      case mw::kReverseLong:
      case mw::kReverseShort:
        desk_->journal().ExpectReverse(true);
        break;
      case mw::kLongEntry:
      case mw::kShortEntry:
      case mw::kLongExit:
      case mw::kShortExit:
        desk_->journal().ExpectReverse(false);
        break;
      default:
        break;
    }
  }
  if (e.action == ControlAction::KeyEnter) {
    OnOK();
    return;
  }
  if (e.action == ControlAction::KeyEscape) {
    OnCancel();
    return;
  }
  if (e.id != mw::kOff) off_clicked_last_ = false;
  if (size_presets_ && size_presets_->OnControlEvent(e)) return;
  if (market_data_ && market_data_->OnControlEvent(e)) return;
  if (trade_loop_ && OnOrderControl(e)) return;
  if (financial_advisor_ && financial_advisor_->OnControlEvent(e)) return;
  switch (e.id) {
    case mw::kSettings:
      if (e.action == ControlAction::Click) RunSettingsCommand();
      return;
    case mw::kOn:
      if (e.action == ControlAction::Click && connections_) {
        const TimerKey watch{"main", mw::kTimerStoreWatch};
        if (!services_.timers.IsRunning(watch)) {
          services_.timers.Start(watch, mw::kStoreWatchPeriod_ms,
                                 [this] { services_.registry_store.CheckFile(); });
        }
        connections_->Connect();
      }
      return;
    case mw::kOff:
      if (!connections_) return;
      // The shell reports a double click as a click, then a double click.
      if (e.action == ControlAction::Click) {
        connections_->Disconnect();
        off_clicked_last_ = true;
        return;
      }
      if (e.action == ControlAction::DoubleClick) connections_->ClearConnection(off_clicked_last_);
      off_clicked_last_ = false;
      return;
    case mw::kInfo:
      if (e.action == ControlAction::Click) ShowStatusWindow();
      return;
    case mw::kMarketDepth:
      if (e.action == ControlAction::Click) OpenDepthWindow(DepthOpening::ByTrader);
      return;
    case mw::kRefresh:
      if (e.action == ControlAction::Click) Refresh();
      return;
    case mw::kClose:
      if (e.action == ControlAction::Click) CloseProgram();
      return;
    case mw::kCancel:
      if (e.action == ControlAction::Click && trade_loop_)
        trade_loop_->cancel_orders().CancelEntryOrders();
      return;
    case mw::kEntryPrices:
      if (e.action == ControlAction::Click && trade_loop_)
        trade_loop_->price_adjustment().OpenEntryPriceWindow();
      return;
    case mw::kExitPrices:
      if (e.action == ControlAction::Click && trade_loop_)
        trade_loop_->price_adjustment().OpenExitPriceWindow();
      return;
    case mw::kTradingModeList:
      if (e.action == ControlAction::CellClick) OnTradingModeClick(e.row);
      return;
    case mw::kQuoteList:
      return;  // the ticker answers the quote list's clicks (above)
    case mw::kOrdersList:
    case mw::kStatusList:
      if (e.action == ControlAction::CellDoubleClick || e.action == ControlAction::DoubleClick) {
        BlankAccountRows();
        return;
      }
      if (!trade_loop_) return;
      {
        // A header click names a column but no row; a click below the rows
        // names neither and is a click in the list like any other.
        const bool header_click =
            e.action == ControlAction::CellClick && e.row < 0 && e.column >= 0;
        if (e.id == mw::kOrdersList) {
          // A click on a column header reads the check boxes only.
          if (header_click)
            trade_loop_->order_entry().RefreshEnabledAccounts();
          else if (e.action == ControlAction::CellClick)
            trade_loop_->order_entry().RefreshOpenOrders();
          else if (e.action == ControlAction::RightClick)
            trade_loop_->cancel_orders().OnOrdersListRightClick(e.row);
          return;
        }
        // The status list's headers do nothing.
        if (header_click) return;
      }
      if (e.action == ControlAction::CellClick) {
        trade_loop_->account_reports().RequestExecutions();
      } else if (e.action == ControlAction::RightClick) {
        trade_loop_->account_reports().RequestFilteredExecutions();
      }
      return;
    default:
      // The settings, depth and action buttons,
      // the ticker radios, Order Type and Order Size get their behaviour
      // with the subsystems they belong to.
      return;
  }
}

bool CKestrunDlg::OnOrderControl(const ControlEvent& e) {
  OrderEntry& entry = trade_loop_->order_entry();
  if (e.id >= mw::kLongEntry && e.id <= mw::kReverseLong) {
    const auto button = static_cast<ActionButton>(e.id - mw::kLongEntry + 1);
    // A double click is one click here: its first click has sent the
    // button's order already, and a second order from the same gesture
    // would double the entry (buying at the bid is a double click on the
    // quote list's "Bid" cell instead).
    if (e.action == ControlAction::Click) entry.OnActionButton(button);
    return true;
  }
  if (e.id == mw::kOrderType) {
    if (e.action == ControlAction::SelectionChanged) entry.ApplyOrderType();
    return true;
  }
  if (e.id == mw::kOrderSize) {
    if (e.action == ControlAction::TextEdited)
      entry.OnOrderSizeEdited();
    else if (e.action == ControlAction::FocusLost)
      entry.OnOrderSizeFocusLost();
    return true;
  }
  return false;
}

void CKestrunDlg::OnMenuCommand(int id) {
  switch (id) {
    case mw::menu::kResetButtons:
      EnableActionButtons();
      return;
    case mw::menu::kPlaceMissingStops:
      if (trade_loop_) trade_loop_->protection().PlaceMissingStops();
      return;
    case mw::menu::kCancelUntracked:
      if (trade_loop_) trade_loop_->protection().CancelUntrackedOrders();
      return;
    case mw::menu::kFlattenAll:
      // Its report per account goes to the status window: in view first.
      ShowStatusWindow();
      if (trade_loop_) trade_loop_->flatten().Run();
      return;
    case mw::menu::kRecordMarketData:
      if (recorder_) {
        recorder_->SetOn(!recorder_->on());
        menu_.SetChecked(id, recorder_->on());
        if (!OpenSettingsKey(true) ||
            !catalogue::WriteFlag(registry_, catalogue::kRecordMarketData, recorder_->on()))
          status_log_.AddStatusLine(kRegistryError, StatusKind::Notice);
      }
      return;
    case mw::menu::kNotifyFills:
    case mw::menu::kNotifyStopOuts:
    case mw::menu::kNotifyRefusals:
    case mw::menu::kNotifyLostLinks:
      for (const NotificationEntry& n : kNotificationEntries) {
        if (n.menu_id == id) ToggleNotification(n.event);
      }
      return;
    case mw::menu::kClearOrderIds:
      if (trade_loop_) trade_loop_->order_id_restore().ResetAllStoredOrderIds();
      return;
    case mw::menu::kOrderButtonControl:
      services_.prompter.Tell(kFeatureSoon);
      return;
    case mw::menu::kClearConnectPorts:
      ClearConnectPorts();
      return;
    case mw::menu::kClearAllRegistry:
      SetClearAllFlag();
      return;
    case mw::menu::kReturnToMarket:
      ToggleReturnToMarket();
      return;
    case mw::menu::kAdvancedDepth:
      ToggleAdvancedDepth();
      return;
    case mw::menu::kConnect:
      if (connections_) connections_->Connect();
      return;
    case mw::menu::kDisconnect:
      if (connections_) connections_->Disconnect();
      return;
    case mw::menu::kNewsBulletins:
      ToggleNewsBulletins();
      return;
    case mw::menu::kLogLevel:
      SetLogLevel();
      return;
    case mw::menu::kStayOnTop:
      ToggleStayOnTop();
      return;
    case mw::menu::kAbout:
      ShowAbout();
      return;
    case mw::menu::kJournal:
      if (desk_) desk_->ShowJournal();
      return;
    case mw::menu::kSettings:
      RunSettingsCommand();
      return;
    default:
      return;
  }
}

void CKestrunDlg::ToggleStayOnTop() {
  win_on_top_ = !win_on_top_;
  menu_.SetChecked(mw::menu::kStayOnTop, win_on_top_);
  NotifyChanged();  // the shell makes the window topmost or not
  if (!OpenSettingsKey(true) ||
      !catalogue::WriteFlag(registry_, catalogue::kWinOnTop, win_on_top_)) {
    status_log_.AddStatusLine(kRegistryError, StatusKind::Notice);
  }
}

void CKestrunDlg::ToggleNotification(TradeEvent event) {
  for (const NotificationEntry& n : kNotificationEntries) {
    if (n.event != event) continue;
    const bool on = !notifications_.enabled(event);
    notifications_.SetEnabled(event, on);
    menu_.SetChecked(n.menu_id, on);
    if (!OpenSettingsKey(true) || !catalogue::WriteFlag(registry_, *n.setting, on))
      status_log_.AddStatusLine(kRegistryError, StatusKind::Notice);
  }
}

void CKestrunDlg::ToggleReturnToMarket() {
  auto_ret_mkt_ = !auto_ret_mkt_;
  if (trade_loop_) trade_loop_->shared().returnToMarket = auto_ret_mkt_;
  menu_.SetChecked(mw::menu::kReturnToMarket, auto_ret_mkt_);
  if (!OpenSettingsKey(true) ||
      !catalogue::WriteFlag(registry_, catalogue::kAutoRetMKT, auto_ret_mkt_)) {
    status_log_.AddStatusLine(kRegistryError, StatusKind::Notice);
  }
}

void CKestrunDlg::ToggleAdvancedDepth() {
  advanced_depth_ = !advanced_depth_;
  menu_.SetChecked(mw::menu::kAdvancedDepth, advanced_depth_);
  controls().SetCaption(mw::kMarketDepth, advanced_depth_ ? kAdvancedDepthCaption : kDepthCaption);
  if (market_data_) market_data_->market().advancedDepth = advanced_depth_;
  // Stored as the inverse: 0 while the advanced display is on.
  if (!OpenSettingsKey(true) ||
      !catalogue::WriteSetting(registry_, catalogue::kAdvMktDepth, advanced_depth_ ? 0 : 1)) {
    status_log_.AddStatusLine(kRegistryError, StatusKind::Notice);
  }
}

void CKestrunDlg::ToggleNewsBulletins() {
  CTws* tws1 = tws(TwsIndex::Tws1);
  if (!news_bulletins_) {
    menu_.SetChecked(mw::menu::kNewsBulletins, true);
    if (tws1 != nullptr) tws1->requestNewsBulletins(false);
  } else {
    menu_.SetChecked(mw::menu::kNewsBulletins, false);
    if (tws1 != nullptr) tws1->cancelNewsBulletins();
  }
  news_bulletins_ = !news_bulletins_;
}

void CKestrunDlg::SetClearAllFlag() {
  if (linked(TwsIndex::Tws1)) return;
  if (!OpenSettingsKey(true)) return;
  if (!catalogue::WriteFlag(registry_, catalogue::kClearAll, true)) {
    // Confirming a flag that was not stored would promise a clear that never comes.
    status_log_.AddStatusLine(kRegistryError, StatusKind::Notice);
    return;
  }
  services_.prompter.Tell(kClearFlagSet);
}

void CKestrunDlg::ClearConnectPorts() {
  if (linked(TwsIndex::Tws1)) return;
  status_log_.AddStatusLine(kConnectInfoCleared, StatusKind::Info);
  if (connections_) {
    for (TwsIndex index : kAllTws) connections_->SetParameters(index, ConnectionParameters{});
  }
}

void CKestrunDlg::SetLogLevel() {
  log_config_.OnInitDialog();
  if (services_.windows.RunModal(log_config_) != DialogResult::Ok) return;
  if (CTws* tws1 = tws(TwsIndex::Tws1)) tws1->setServerLogLevel(log_config_.remembered_level());
}

void CKestrunDlg::ShowAbout() {
  CDlgAbout about;
  services_.windows.RunModal(about);
}

LinkPanelRow CKestrunDlg::LinkRow(TwsIndex index) const {
  LinkPanelRow row;
  row.tws = index;
  row.name = Format("TWS%i", Number(index));
  const CTws* link = tws_[static_cast<std::size_t>(Slot(index))].get();
  if (link != nullptr) {
    row.state = link->state();
    row.answering = link->answering();
    row.client_id = link->clientId();
    row.server_version = link->serverVersion();
    if (link->port() != 0) {
      row.host_port = (link->host().empty() ? std::string("localhost") : link->host()) + ":" +
                      std::to_string(link->port());
    }
  }
  if (row.host_port.empty() && connections_) {
    const ConnectionParameters& p = connections_->parameters(index);
    row.client_id = p.clientId;
    if (p.port != 0) {
      row.host_port =
          (p.host.empty() ? std::string("localhost") : p.host) + ":" + std::to_string(p.port);
    }
  }
  if (connections_) row.outage = connections_->reconnect().OutageText(index);
  return row;
}

void CKestrunDlg::UpdateLinkPanel() {
  const int ids[] = {kLinkPanelTws1, kLinkPanelTws2, kLinkPanelTws3};
  for (TwsIndex index : kAllTws) {
    const int id = ids[Slot(index)];
    if (controls().Find(id) == nullptr) continue;
    // A label shows its caption: the panel line is the caption.
    const std::string summary = LinkRow(index).Summary();
    controls().SetCaption(id, summary);
    controls().SetText(id, summary);
  }
  if (desk_) desk_->OnLinksChanged();
}

void CKestrunDlg::ApplyHotkeyTooltips() {
  // The shell shows each key after the button's tooltip.
  for (const HotkeyBinding& b : kHotkeyBindings) {
    Control* button = controls().Find(b.button_id);
    if (button == nullptr) continue;
    button->shortcut = std::string(hotkeys_.KeyOf(b.button_id));
  }
}

bool CKestrunDlg::OnHotkey(std::string_view key, HotkeyFocus focus) {
  // Typing in the Order Size box (or any box) keeps its keys.
  if (focus == HotkeyFocus::TypingInEdit) return false;
  const int id = hotkeys_.ButtonFor(key);
  if (id == 0) return false;
  if (id == mw::menu::kFlattenAll) return menu_.Invoke(id);
  const Control* button = controls().Find(id);
  if (button == nullptr || !button->enabled || !button->visible) return false;
  return controls().Act(ControlEvent{id, ControlAction::Click});
}

bool CKestrunDlg::AnyPosition() const { return trade_loop_ && trade_loop_->AnyPosition(); }

bool CKestrunDlg::linked(TwsIndex index) const {
  return trade_loop_ && trade_loop_->account(index).linked;
}

bool CKestrunDlg::enabled(TwsIndex index) const {
  return trade_loop_ && trade_loop_->account(index).enabled;
}

void CKestrunDlg::set_linked(TwsIndex index, bool on) {
  if (trade_loop_) trade_loop_->account(index).linked = on;
}

// ---- Event map ---------------------------------------------------------------
void CKestrunDlg::contractDetails(TwsIndex tws, const ContractDetailsEvent& event) {
  if (market_data_) market_data_->contractDetails(tws, event);
  if (tws == TwsIndex::Tws1 && trade_loop_) trade_loop_->OnContractDescribed();
}
void CKestrunDlg::portfolioUpdate(TwsIndex tws, const PortfolioEvent& event) {
  if (trade_loop_) trade_loop_->OnPortfolioUpdate(tws, event);
}
void CKestrunDlg::accountDownloadEnd(TwsIndex tws, std::string_view) {
  if (trade_loop_) trade_loop_->OnAccountDownloadEnd(tws);
}
void CKestrunDlg::orderStatus(TwsIndex tws, const OrderStatusEvent& event) {
  if (trade_loop_) trade_loop_->OnOrderStatus(tws, event);
}
void CKestrunDlg::executionDetails(TwsIndex tws, const ExecutionEvent& event) {
  if (!trade_loop_) return;
  trade_loop_->OnExecution(tws, event);
  notifications_.OnExecution(tws, event, trade_loop_->book(tws).Find(event.order_id));
}
void CKestrunDlg::executionDetailsEnd(TwsIndex tws, int) {
  if (trade_loop_) trade_loop_->OnExecutionsEnd(tws);
}
void CKestrunDlg::commissionReport(TwsIndex tws, const CommissionEvent& event) {
  if (desk_) desk_->OnCommission(tws, event);
}
void CKestrunDlg::openOrder(TwsIndex tws, const OpenOrderEvent& event) {
  if (trade_loop_) trade_loop_->OnOpenOrder(tws, event);
}
void CKestrunDlg::openOrderEnd(TwsIndex tws) {
  if (trade_loop_) trade_loop_->OnOpenOrderEnd(tws);
}
void CKestrunDlg::position(TwsIndex tws, std::string_view, std::string_view symbol, int position,
                           double average_cost) {
  if (trade_loop_) trade_loop_->OnPosition(tws, symbol, position, average_cost);
}
void CKestrunDlg::advisorData(TwsIndex tws, int data_type, std::string_view xml) {
  if (financial_advisor_) financial_advisor_->advisorData(tws, data_type, xml);
}
void CKestrunDlg::replaceAdvisorDataEnd(TwsIndex tws, int, std::string_view text) {
  if (financial_advisor_) financial_advisor_->replaceAdvisorDataEnd(tws, text);
}

void CKestrunDlg::nextValidId(TwsIndex tws, int order_id) {
  // The console is connected once it hands out order ids: the ids are
  // seeded and restored, and for TWS1 the ticker starts, in that handler.
  if (!trade_loop_) return;
  connections_->nextValidId(tws);
  trade_loop_->OnLinkUp(tws, this->tws(tws)->clientId());
  UpdateLinkPanel();
  settings_command_->OnLinkConnected(tws);
  desk_->OnLinkUp(tws);
  trade_loop_->OnNextValidId(tws, order_id);
  if (tws == TwsIndex::Tws1) depth_windows_->OnTws1Connected();
}

void CKestrunDlg::connectionClosed(TwsIndex tws) {
  if (!trade_loop_) return;
  trade_loop_->OnLinkClosed(tws);
  connections_->connectionClosed(tws);
  notifications_.OnLinkLost(tws);
  // The console dropped the subscription with the link. Left "active", the
  // ticker would not subscribe again when TWS1 comes back, and the quote list
  // would keep showing, and the bid/ask orders would keep using, old prices.
  if (tws == TwsIndex::Tws1) {
    // The stale mark first: it reads whether the ticker was running.
    market_data_->connectionClosed(tws);
    market_data_->ticker().OnTws1ConnectionLost();
    // The depth subscriptions went with the link; the books shown are no
    // longer the console's.
    depth_windows_->OnTws1ConnectionLost();
  }
  UpdateLinkPanel();
}

void CKestrunDlg::linkAnswering(TwsIndex tws, bool answering) {
  const std::string text = Format(
      answering ? "TWS%i: the console is answering again" : "TWS%i: the console is not answering",
      Number(tws));
  status_log_.AddStatusLine(text, StatusKind::Notice);
  status_log_.WriteLog(text);
  if (market_data_) market_data_->linkAnswering(tws, answering);
  UpdateLinkPanel();
}

void CKestrunDlg::errorMessage(TwsIndex tws, int id, int code, std::string_view text) {
  if (!trade_loop_) return;
  connections_->errorMessage(tws, id, code, text);
  // A refused new order never reaches the book: the ticket it left with names it.
  const OrderTicket* sent = nullptr;
  AccountSlot& slot = trade_loop_->account(tws);
  for (int k = 0; k < 7 && id > 0; ++k) {
    const auto kind = static_cast<OrderKind>(k);
    if (slot.idSlot(kind) == id || (kind == OrderKind::Main && slot.closingOrderId == id))
      sent = &slot.ticket(kind);
  }
  notifications_.OnOrderError(tws, id, code, text, trade_loop_->book(tws).Find(id), sent);
  market_data_->errorMessage(tws, code);
  trade_loop_->OnOrderError(tws, id, code);
}

void CKestrunDlg::managedAccounts(TwsIndex tws, std::string_view accounts) {
  if (connections_) connections_->managedAccounts(tws, accounts);
  notifications_.OnManagedAccounts(tws, accounts);
  if (desk_) desk_->OnAccountCode(tws, accounts);
}

void CKestrunDlg::newsBulletin(TwsIndex, int, int, std::string_view message, std::string_view) {
  status_log_.OnNewsBulletin(message);
}

}  // namespace kestrun
