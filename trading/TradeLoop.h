#pragma once

// TradeLoop: the root of the trading state. It owns the account slots, the
// account books, the shared values, the trading context and every trading
// component, builds them in dependency order, and takes the order-related
// console events in one fixed order: the account's book first (so every
// handler reads a book that already holds the report), then what sits
// beside the loop (the account panel and the journal), then the handlers.
// The main window keeps one for the run; the trading tests run the same.
//
// It is also the price ladder's trading: the ladder's orders take the
// buttons' paths.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "broker/CTws.h"
#include "broker/TwsEvents.h"
#include "config/AppliedSettings.h"
#include "config/CRegistry.h"
#include "kit/ReportList.h"
#include "kit/TwsIndex.h"
#include "marketdata/LadderTrading.h"
#include "marketdata/MarketState.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"
#include "platform/Speaker.h"
#include "platform/Timers.h"
#include "platform/WindowHost.h"
#include "status/StatusReporter.h"
#include "trading/AccountBook.h"
#include "trading/AccountReports.h"
#include "trading/CancelOrders.h"
#include "trading/Cancellation.h"
#include "trading/EndOfDay.h"
#include "trading/ExitOrders.h"
#include "trading/FlattenAll.h"
#include "trading/HeldExits.h"
#include "trading/MissedFills.h"
#include "trading/OrderEntry.h"
#include "trading/OrderIdFollow.h"
#include "trading/OrderIdRestore.h"
#include "trading/OrderStatus.h"
#include "trading/PriceAdjustment.h"
#include "trading/ProtectionCheck.h"
#include "trading/TradingContext.h"
#include "trading/TradingState.h"

namespace kestrun {

// What the loop works with and does not own.
struct TradeLoopSetup {
  std::array<CTws*, 3> links{};
  const AppliedSettings& settings;
  const MarketState& market;
  // Connection management may lower the number when a console gets no port.
  const int& linked_accounts;
  CRegistry& registry;
  // "Software\Kestrun1\LastOrders" for session 1.
  std::string last_orders_key;
  StatusReporter& status;
  Prompter& prompter;
  Timers& timers;
  const Clock& clock;
  WindowHost& windows;
  Speaker& speaker;
  // The trader's inputs, and the rows of the orders and status lists.
  TradingInputs& inputs;
  ReportList& orders_list;
  ReportList& status_list;
  // The main window's caption before the account's suffix: "Kestrun.".
  std::string base_caption;
};

// What the windows around the loop do for it. An empty one does nothing.
struct TradeLoopSeams {
  // The main window's caption, its lower panel shown or hidden, its Refresh.
  std::function<void(std::string_view text)> set_caption;
  std::function<void()> enlarge_window;
  std::function<void()> collapse_window;
  std::function<void()> refresh;
  // Gives the keyboard focus back to the main window.
  std::function<void()> focus_main_window;
  // Ends the run (a restore the trader refused).
  std::function<void()> close_main_window;
  // TWS1 has its ids: the ticker starts.
  std::function<void()> ticker_on;
  // The price ladder, where it is open.
  std::function<void(std::string_view text)> ladder_status;
  std::function<std::optional<int>(double price, bool bid_side)> ladder_book_size;
  std::function<void(int size, bool bid_side)> ladder_store_book_at_entry;
  std::function<void()> clear_ladder_book_sizes;
};

// Beside the loop and fed in its order: the account panel and the trade
// journal learn of a report before the handlers change the slots.
class TradeLoopWitness {
 public:
  virtual ~TradeLoopWitness() = default;
  virtual void BeforeOrderStatus(TwsIndex tws) = 0;
  virtual void OnExecution(TwsIndex tws, const ExecutionEvent& event) = 0;
  virtual void OnPortfolioUpdate(TwsIndex tws, const PortfolioEvent& event) = 0;
};

class TradeLoop final : public LadderTrading {
 public:
  TradeLoop(TradeLoopSetup setup, TradeLoopSeams seams);
  ~TradeLoop() override;
  TradeLoop(const TradeLoop&) = delete;
  TradeLoop& operator=(const TradeLoop&) = delete;

  // The one thing beside the loop that hears its reports; none by default.
  void set_witness(TradeLoopWitness* witness) { witness_ = witness; }

  // Order-related console events, each in the loop's one order.
  // The console handed out its next valid id: the link is up.
  void OnLinkUp(TwsIndex tws, int client_id);
  // After the windows have heard of the link: the ids are seeded and restored.
  void OnNextValidId(TwsIndex tws, int order_id);
  // The link is gone (the console closed it, or the trader's OFF).
  void OnLinkClosed(TwsIndex tws);
  void OnOrderStatus(TwsIndex tws, const OrderStatusEvent& event);
  void OnOpenOrder(TwsIndex tws, const OpenOrderEvent& event);
  // The orders list's rows drawn from what the books hold working (after
  // a Refresh has blanked them, before the consoles answer again).
  void ShowBooks();
  void OnOpenOrderEnd(TwsIndex tws);
  void OnExecution(TwsIndex tws, const ExecutionEvent& event);
  void OnExecutionsEnd(TwsIndex tws);
  void OnPortfolioUpdate(TwsIndex tws, const PortfolioEvent& event);
  // The console listed the account's holdings: what it left out is flat.
  void OnAccountDownloadEnd(TwsIndex tws);
  void OnPosition(TwsIndex tws, std::string_view symbol, int position, double average_cost);
  void OnOrderError(TwsIndex tws, int id, int code);
  // TWS1 described the contract (its tick size is in the market state):
  // fills that came before it get their exits.
  void OnContractDescribed();

  // The trader's commands that reach across components.
  // The ladder's moves act on the accounts ticked now, as the exit price
  // window's buttons do.
  void RepriceStops();
  void RepriceLimit(int pair);

  int PositionOf(TwsIndex tws) const { return account(tws).position; }
  bool AnyPosition() const;

  // LadderTrading.
  LadderOrderState OrderState() const override;
  void ApplyOrderType() override;
  void ApplyLimitOrderType() override;
  void SetEntryPriceTexts(std::string_view limit, std::string_view stop) override;
  bool TradeAtPrice(double price, bool bid_side) override;
  void OpenExitPriceWindow() override;
  void RepriceStops(double price) override;
  void RepriceLimit(int pair, double price) override;
  void FocusMainWindow() override;

  // The state and the components.
  TradingContext& context() { return context_; }
  std::array<AccountSlot, 3>& accounts() { return accounts_; }
  AccountSlot& account(TwsIndex t) { return accounts_[static_cast<std::size_t>(Slot(t))]; }
  const AccountSlot& account(TwsIndex t) const {
    return accounts_[static_cast<std::size_t>(Slot(t))];
  }
  std::array<AccountBook, 3>& books() { return books_; }
  AccountBook& book(TwsIndex t) { return books_[static_cast<std::size_t>(Slot(t))]; }
  const AccountBook& book(TwsIndex t) const { return books_[static_cast<std::size_t>(Slot(t))]; }
  SharedTradingValues& shared() { return shared_; }
  OrderEntry& order_entry() { return order_entry_; }
  AccountReports& account_reports() { return account_reports_; }
  OrderIdRestore& order_id_restore() { return order_id_restore_; }
  EndOfDay& end_of_day() { return end_of_day_; }
  Cancellation& cancellation() { return cancellation_; }
  ExitOrders& exits() { return exits_; }
  HeldExits& held_exits() { return held_exits_; }
  OrderStatusHandler& order_status() { return order_status_; }
  ProtectionCheck& protection() { return protection_; }
  CancelOrders& cancel_orders() { return cancel_orders_; }
  FlattenAll& flatten() { return flatten_; }
  PriceAdjustment& price_adjustment() { return price_adjustment_; }

 private:
  AccountReports::Seams ReportSeams();
  OrderEntry::Seams EntrySeams();
  OrderIdRestore::Seams RestoreSeams();
  ExitOrders::Seams ExitSeams();
  OrderStatusHandler::Seams StatusSeams();
  PriceAdjustment::Seams PriceSeams();

  TradeLoopSeams seams_;
  TradeLoopWitness* witness_ = nullptr;
  std::array<AccountSlot, 3> accounts_{};
  std::array<AccountBook, 3> books_{};
  SharedTradingValues shared_;
  TradingContext context_;
  // In dependency order: each one is built from those above it. The seams
  // that point down the list (an exit shows its price in the price window)
  // are called only once the loop is built.
  OrderEntry order_entry_;
  AccountReports account_reports_;
  OrderIdRestore order_id_restore_;
  EndOfDay end_of_day_;
  Cancellation cancellation_;
  ExitOrders exits_;
  HeldExits held_exits_;
  MissedFills missed_fills_;
  OrderStatusHandler order_status_;
  OrderIdFollow id_follow_;
  ProtectionCheck protection_;
  CancelOrders cancel_orders_;
  PriceAdjustment price_adjustment_;
  // Last: it acts on what every handler above has made of a report.
  FlattenAll flatten_;
};

}  // namespace kestrun
