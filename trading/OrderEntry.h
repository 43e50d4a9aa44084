#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.h"
#include "trading/Cancellation.h"
#include "trading/ReverseSteps.h"
#include "trading/TradeActions.h"
#include "trading/TradingContext.h"

namespace kestrun {

// The six action buttons (numbered as SetActionButtons counts them).
enum class ActionButton : int {
  LongEntry = 1,
  LongExit = 2,
  ReverseShort = 3,
  ShortEntry = 4,
  ShortExit = 5,
  ReverseLong = 6,
};

// Whether the time filter refuses new entries at local time t: the hour
// shifted back by the time offset, then compared with the end-of-day time,
// hours first. Off when the auto-close rule is off.
bool IsPastEndOfDay(const AppliedSettings& settings, const LocalTime& t);

// Order entry: the action buttons, the Order Type and Order Size boxes, and
// PlaceOrder, the one path by which every order of the program is prepared,
// recorded (under "\LastOrders", before it leaves) and sent.
class OrderEntry final : public TradeActions {
 public:
  // What later windows fill in; an empty seam does nothing (reads as "no").
  struct Seams {
    // "LMT", "LIT" and "MIT" open the entry price window, which sets the
    // shared entry price texts.
    std::function<void()> open_entry_price_window;
    // The price ladder, for a TWS1 "LMT" entry: the book size of the row
    // holding exactly `price` on the bid side (BUY) or the ask side (SELL),
    // or nothing when the ladder is closed or no row holds the price.
    std::function<std::optional<int>(double price, bool bid_side)> ladder_book_size;
    // Stores that size as the ladder's book size at entry and as the
    // remaining size of that side.
    std::function<void(int size, bool bid_side)> ladder_store_book_at_entry;
    // The entry price level kept by the portfolio handling (for the
    // "in book at bid" line).
    std::function<double()> entry_price_level;
    // An exit attached to an entry was sent with it: the exit price window
    // shows its price.
    std::function<void(TwsIndex tws, OrderKind kind)> held_exit_sent;
  };

  OrderEntry(TradingContext& context, Seams seams);

  // TradeActions.
  void PlaceOrder(TwsIndex tws, OrderKind kind, bool opening) override;
  void SetActionButtons(int n) override;
  void EnableActionButtons() override;
  void RefreshOpenOrders() override;
  void ApplyOrderType() override;
  void SelectOrderType(int index) override;
  // The Order Type box stands on "MKT".
  bool AtMarket() const;

  // Button handlers: the button's sequence for every linked, enabled account.
  void OnActionButton(ActionButton button);
  // The button's sequence for these accounts only (of those linked and
  // ticked when the caller last read the ticks): the ladder decides per
  // account.
  void OnAccounts(ActionButton button, const AccountSet& accounts);
  // Whether the click leaves the account alone, told to the trader: a
  // reverse still waits there for its close, or an order of its last click
  // is not answered yet (what the console holds is not known, so no size
  // can be taken from it, and an entry moved under its id may be one the
  // console is refusing).
  bool HoldsBack(TwsIndex tws, ActionButton button);
  // A double click on Long Entry: "Bid/Ask LMT", then Long Entry.
  void OnLongEntryDoubleClick();
  // The closing step of Long Exit or Short Exit for the accounts whose
  // position has the sign that button closes (the end-of-day close, where
  // accounts may hold opposite positions).
  void CloseAccountsOnSide(ActionButton exit_button);

  // A reverse's opening step waits for the console to fill its close.
  void OnOrderStatus(TwsIndex tws, const OrderStatusEvent& event);
  void OnOrderError(TwsIndex tws, int order_id, int code);
  void OnLinkClosed(TwsIndex tws);
  // After a report of the account's order `order_id` (what it has filled,
  // as its status says; -1 for an execution): a close still working once
  // the book shows the position flat (its pair's stop filled first, or a
  // close that joined a pair the console had already ended) would open a
  // position; it is cancelled. A close's own fill reaches the book before
  // its status says it is done, so only its reports of no fill decide.
  void CancelClosesWhenFlat(TwsIndex tws, int order_id, int filled);
  // A fill of an entry that a close replaced, after that close was sized:
  // it is closed at market on its own.
  void CloseLateFill(TwsIndex tws, const ExecutionEvent& fill);
  bool ReverseWaits(TwsIndex tws) const { return reverse_.Waits(tws); }

  // `before_warning` runs before the TWS1 warning box opens.
  void RefreshEnabledAccounts(const std::function<void()>& before_warning = {});
  void RequestOpenOrdersSoon(TwsIndex tws);

  // The Order Size box.
  void OnOrderSizeEdited();
  void OnOrderSizeFocusLost();

  // One window timer of the main window per account: 1, 2 and 3.
  static TimerKey OpenOrdersTimer(TwsIndex tws) {
    return TimerKey{"main", kOpenOrdersTimerTws1 + Slot(tws)};
  }
  static constexpr int kOpenOrdersTimerTws1 = 1;
  static constexpr int kOpenOrdersDelay_ms = 5000;

  // Texts shown to the trader.
  static constexpr std::string_view kNoSymbol = "No symbol defined: Order setup cancelled";
  static constexpr std::string_view kNoPrice =
      "Order is not valid: no price set for STP/LMT order.";
  static constexpr std::string_view kNoPriceTws3 = "Order is not valid: no price on STP/LMT order.";
  static constexpr std::string_view kFilteredSuffix =
      "Order entry has been filtered on account of time of day";  // after "TWS1: "
  static constexpr std::string_view kTooLate = "Too late to enter a trade...";
  static constexpr std::string_view kBadQuantitySuffix =
      "Num contracts/shares is incorrect.";  // after "TWS1: "
  static constexpr std::string_view kPaperTradeSuffix = " (paper trade)";
  static constexpr std::string_view kTws1Unchecked =
      "Caution: Some IB events depend exclusively on TWS1 being operational (check documentation).";
  static constexpr std::string_view kSizeInPosition =
      "Changing order size while in position is not permitted";
  static constexpr std::string_view kInvalidSize = "Invalid order size";
  static constexpr std::string_view kRegistryError = "Windows registry error";

 private:
  // `read_ticks`: the accounts' check boxes are read first.
  void RunSequence(ActionButton button, AccountSet only, bool read_ticks = true);
  void PlaceOnAccounts(bool opening, const AccountSet& only);
  // An entry of `action` would net the account's position in the traded
  // contract instead of opening a trade: told, and true.
  bool AgainstThePosition(TwsIndex tws, OrderSide action);
  // An entry or closing id the account keeps that its console has not
  // reported yet; 0 for none.
  int UnansweredOrder(TwsIndex tws) const;
  void SendWaitingOpening(TwsIndex tws, const ReverseSteps::Opening& opening);
  bool AnyPosition() const;
  // Cancels an order of the account the slot is about to forget, while the
  // console still works it.
  void CancelReplaced(TwsIndex tws, int order_id);
  // A working entry about to be replaced whose later fills no exit covers.
  bool ReplacedEntryFillsBare(TwsIndex tws, int entry_id) const;

  // PlaceOrder's parts, in the order they run.
  class OrderRecord;
  // The type and prices an order will be sent with.
  struct Pricing {
    OrderType order_type = OrderType::Market;
    double limit_price = 0.0;
    double stop_price = 0.0;
  };
  void RecordLastAction(OrderRecord& record, TwsIndex tws, OrderKind kind, bool opening,
                        std::optional<OrderSide> action);
  Pricing PriceOrder(const OrderTicket& ticket, OrderKind kind) const;
  bool HasItsPrice(TwsIndex tws, const Pricing& pricing);
  bool PassesTimeFilter(OrderRecord& record, TwsIndex tws, OrderKind kind, bool opening);
  std::optional<int> FreeOrderId(TwsIndex tws, bool entry);
  // The account's position in the traded contract as its console's book
  // holds it (the slot's where there is no book or report).
  int ConsolePosition(TwsIndex tws) const;
  // What a closing order of `action` may close: the book's whole position
  // when the action closes it; nothing (told to the trader) when it would
  // open or add, or the book holds no quantity an order can carry.
  std::optional<int> ClosingQuantity(TwsIndex tws, std::optional<OrderSide> action);
  // A closing order the console still works on the same side, and whose
  // cancel is not on its way: the new one goes out under its id, so it
  // replaces it instead of joining it.
  std::optional<int> RestingClosingId(TwsIndex tws, std::optional<OrderSide> action) const;
  // A close of the exit pairs' position: one order per pair, each in its
  // pair's group and of its size.
  struct PairClose {
    std::string group;
    int quantity = 0;
  };
  // The closes of `quantity` by `action`, one per exit pair working on
  // that side, the contracts no pair covers with the first; empty when no
  // pair works or the pairs cover more than the position.
  std::vector<PairClose> ClosesByPair(TwsIndex tws, std::optional<OrderSide> action,
                                      int quantity) const;
  // The closes of pairs after the first, once the first close has left.
  void SendPairCloses(TwsIndex tws);
  // An earlier click's closes of further pairs are replaced by this one's.
  void CancelPairCloses(TwsIndex tws);
  // Prepare the ticket and its id slot and store the id, so a restart
  // always finds an order that left. False when a Main order has no size.
  bool RecordMainOrder(OrderRecord& record, TwsIndex tws, bool opening, const Pricing& pricing,
                       int order_id);
  void RecordExitOrder(OrderRecord& record, TwsIndex tws, OrderKind kind, const Pricing& pricing,
                       int order_id);
  // `hold`: transmit off, one of an attached family's orders before its last.
  void SendOrder(TwsIndex tws, OrderKind kind, bool opening, int order_id, bool hold);
  // The order's line in the status window and the logs.
  void TellOrder(TwsIndex tws, OrderKind kind);
  // An order recorded, to leave once its values are on the disk.
  struct DeferredSend {
    TwsIndex tws = TwsIndex::Tws1;
    OrderKind kind = OrderKind::Main;
    bool opening = false;
    int order_id = 0;
    bool stored = false;  // its values written (and committed, once known)
    bool hold = false;    // leaves with transmit off (its family's last order follows)
  };
  // With exits held by the console: the entry's children, recorded with it
  // and queued after it in `sends`.
  void RecordHeldExits(OrderRecord& record, TwsIndex tws, int entry_id,
                       std::vector<DeferredSend>& sends);
  void SendStored(const DeferredSend& send);
  // The orders of this click recorded so far leave, after the commit that
  // holds their values (its result `committed`).
  void SendDeferred(bool committed);

  TradingContext& c_;
  Seams seams_;
  Cancellation cancellation_;
  bool in_sequence_ = false;
  // Within a click: orders wait in deferred_ for the one commit.
  bool defer_sends_ = false;
  std::vector<DeferredSend> deferred_;
  bool closing_before_opening_ = false;  // a reverse button's sequence runs
  // Per account, the exit pair's group the closing order being placed joins.
  std::array<std::string, 3> close_group_{};
  // Per account, the closes of further pairs this click sends after the first.
  std::array<std::vector<PairClose>, 3> pair_closes_{};
  std::array<int, 3> main_orders_recorded_{};  // Main orders that passed every check
  // This click's closing step found the account's position on the side it
  // would add to: the reverse's opening step is not sent there either.
  std::array<bool, 3> close_contradicted_{};
  ReverseSteps reverse_;
  // A reverse's opening step sent after its close: priced as the click
  // priced it, on the accounts the click took.
  std::optional<Pricing> fixed_pricing_;
  bool return_to_market_after_sequence_ = false;
  bool step_values_written_ = false;
  std::optional<OrderSide> written_action_;
  bool written_opening_ = false;
};

}  // namespace kestrun
