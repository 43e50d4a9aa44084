#include "trading/TradeLoop.h"

#include <utility>

namespace kestrun {

namespace {

// Where the console works an order, or 0 when it works it no more. An order
// it has not reported yet stands at the price it was sent with.
double WorkingPrice(const AccountBook& book, int order_id, double sent_price, bool stop) {
  if (order_id == 0) return 0.0;
  const BookOrder* order = book.Find(order_id);
  if (order == nullptr) return sent_price;
  if (order->done()) return 0.0;
  double reported = order->limit_price;
  if (stop) {
    reported = order->order_type == Text(OrderType::TrailingStop) ? order->trail_stop_price
                                                                  : order->aux_price;
  }
  return reported > 0 ? reported : sent_price;
}

// Calls a seam the windows may leave empty.
template <typename F, typename... Args>
void Tell(const F& seam, Args&&... args) {
  if (seam) seam(std::forward<Args>(args)...);
}

}  // namespace

TradeLoop::TradeLoop(TradeLoopSetup s, TradeLoopSeams seams)
    : seams_(std::move(seams)),
      context_{accounts_,         shared_,       s.settings,    s.market,
               s.linked_accounts, s.links,       s.registry,    std::move(s.last_orders_key),
               s.status,          s.prompter,    s.timers,      s.clock,
               s.inputs,          s.orders_list, s.status_list, &books_},
      order_entry_(context_, EntrySeams()),
      account_reports_(context_, std::move(s.base_caption), ReportSeams()),
      order_id_restore_(context_, RestoreSeams()),
      end_of_day_(s.settings, accounts_, order_entry_, s.status),
      cancellation_(context_),
      exits_(context_, order_entry_, cancellation_, ExitSeams()),
      held_exits_(context_, exits_),
      missed_fills_(context_, exits_),
      order_status_(context_, order_entry_, exits_, cancellation_, StatusSeams()),
      id_follow_(context_),
      protection_(context_, order_entry_, exits_),
      cancel_orders_(context_, order_entry_),
      price_adjustment_(context_, s.windows, s.speaker, order_entry_, exits_, cancel_orders_,
                        PriceSeams()),
      flatten_(context_, order_entry_) {
  order_status_.set_held_exits(&held_exits_);
  cancellation_.set_with_exits([this](TwsIndex tws) { held_exits_.CancelCovers(tws); });
}

TradeLoop::~TradeLoop() = default;

AccountReports::Seams TradeLoop::ReportSeams() {
  AccountReports::Seams s;
  s.set_caption = [this](std::string_view text) { Tell(seams_.set_caption, text); };
  s.enlarge_window = [this] { Tell(seams_.enlarge_window); };
  s.collapse_window = [this] { Tell(seams_.collapse_window); };
  s.refresh = [this] { Tell(seams_.refresh); };
  s.ladder_status = [this](std::string_view text) { Tell(seams_.ladder_status, text); };
  s.refresh_enabled_accounts = [this] { order_entry_.RefreshEnabledAccounts(); };
  s.earlier_pair_orders = [this](TwsIndex tws) { return cancellation_.EarlierPairOrders(tws); };
  s.close_exit_price_window = [this] { price_adjustment_.CloseExitPriceWindow(); };
  s.set_action_buttons = [this](int button) { order_entry_.SetActionButtons(button); };
  return s;
}

OrderEntry::Seams TradeLoop::EntrySeams() {
  OrderEntry::Seams s;
  s.entry_price_level = [this] { return account_reports_.entryPriceLevel(); };
  s.open_entry_price_window = [this] { price_adjustment_.OpenEntryPriceWindow(); };
  s.held_exit_sent = [this](TwsIndex t, OrderKind kind) { exits_.ShowInWindow(t, kind); };
  s.ladder_book_size = [this](double price, bool bid_side) -> std::optional<int> {
    if (!seams_.ladder_book_size) return std::nullopt;
    return seams_.ladder_book_size(price, bid_side);
  };
  s.ladder_store_book_at_entry = [this](int size, bool bid_side) {
    Tell(seams_.ladder_store_book_at_entry, size, bid_side);
  };
  return s;
}

OrderIdRestore::Seams TradeLoop::RestoreSeams() {
  OrderIdRestore::Seams s;
  s.ticker_on = [this] { Tell(seams_.ticker_on); };
  s.subscribe_account_updates = [this](TwsIndex t) { account_reports_.SubscribeAccountUpdates(t); };
  s.close_main_window = [this] { Tell(seams_.close_main_window); };
  s.entry_filled_unseen = [this](TwsIndex t, int id) { missed_fills_.Expect(t, id); };
  s.own_order = [this](TwsIndex t, int id) { return held_exits_.RestoreCover(t, id); };
  return s;
}

ExitOrders::Seams TradeLoop::ExitSeams() {
  ExitOrders::Seams s;
  s.show_exit_stop_price = [this](std::string_view text) {
    price_adjustment_.ShowExitStopPrice(text);
  };
  s.show_exit_limit_price = [this](int pair, std::string_view text) {
    price_adjustment_.ShowExitLimitPrice(pair, text);
  };
  s.resent = [this](TwsIndex tws, OrderKind kind) { held_exits_.FollowStop(tws, kind); };
  return s;
}

OrderStatusHandler::Seams TradeLoop::StatusSeams() {
  OrderStatusHandler::Seams s;
  s.close_entry_price_window = [this] { price_adjustment_.CloseEntryPriceWindow(); };
  s.uncheck_exit_limit = [this](int pair) { price_adjustment_.UncheckExitLimit(pair); };
  s.clear_ladder_book_sizes = [this] { Tell(seams_.clear_ladder_book_sizes); };
  return s;
}

PriceAdjustment::Seams TradeLoop::PriceSeams() {
  PriceAdjustment::Seams s;
  s.entry_price_level = [this] { return account_reports_.entryPriceLevel(); };
  s.focus_main_window = [this] { Tell(seams_.focus_main_window); };
  return s;
}

// ---- Console events ----------------------------------------------------------

void TradeLoop::OnLinkUp(TwsIndex tws, int client_id) {
  account(tws).linked = true;
  book(tws).OnLinkUp(client_id);
}

void TradeLoop::OnNextValidId(TwsIndex tws, int order_id) {
  order_id_restore_.OnNextValidId(tws, order_id);
}

void TradeLoop::OnLinkClosed(TwsIndex tws) {
  book(tws).OnLinkClosed();
  order_entry_.OnLinkClosed(tws);
  flatten_.OnLinkClosed(tws);
}

void TradeLoop::OnOrderStatus(TwsIndex tws, const OrderStatusEvent& event) {
  // Another client's order is not this program's, whatever its id: its
  // fills sized our exits (a stock bought by another program on the
  // account, listed under our entry's id, grew the stops to its shares).
  if (!book(tws).OwnOrderStatus(event)) return;
  book(tws).OnOrderStatus(event);
  if (witness_ != nullptr) witness_->BeforeOrderStatus(tws);
  // Before order status forgets the pair of an exit that filled.
  id_follow_.CancelUnreportedPartner(tws, event);
  order_status_.OnOrderStatus(tws, event);
  held_exits_.OnOrderStatus(tws, event);
  // Last: the id slots are freed once order status has had its look.
  id_follow_.OnOrderStatus(tws, event);
  // A reverse's new entry goes once its close has filled and its slots are free.
  order_entry_.OnOrderStatus(tws, event);
  order_entry_.CancelClosesWhenFlat(tws, event.order_id, event.filled);
  price_adjustment_.OnReport(tws, event.order_id);
  flatten_.OnReport(tws);
}

void TradeLoop::OnOpenOrder(TwsIndex tws, const OpenOrderEvent& event) {
  if (!book(tws).OwnOpenOrder(event)) return;
  book(tws).OnOpenOrder(event);
  account_reports_.OnOpenOrder(tws, event);
  exits_.OnOpenOrder(tws, event);
  price_adjustment_.OnReport(tws, event.order_id);
  flatten_.OnReport(tws);
}

void TradeLoop::ShowBooks() {
  for (TwsIndex tws : kAllTws) {
    if (context_.TakesPart(tws)) account_reports_.ShowBook(tws);
  }
}

void TradeLoop::OnOpenOrderEnd(TwsIndex tws) {
  book(tws).OnOpenOrderEnd();
  order_id_restore_.OnOpenOrdersListed(tws);
  held_exits_.OnOrdersListed(tws);
  // The restore has taken back the ids: the row shows each restored exit
  // in its column.
  account_reports_.ShowBook(tws);
  flatten_.OnReport(tws);
}

void TradeLoop::OnExecution(TwsIndex tws, const ExecutionEvent& event) {
  const bool moved = book(tws).OnExecution(event);
  if (witness_ != nullptr) witness_->OnExecution(tws, event);
  account_reports_.OnExecutionDetails(tws, event);
  missed_fills_.OnExecution(tws, event);
  order_entry_.CancelClosesWhenFlat(tws, event.order_id, -1);
  if (moved) order_entry_.CloseLateFill(tws, event);
  id_follow_.OnExecution(tws, event);
  flatten_.OnReport(tws);
}

void TradeLoop::OnExecutionsEnd(TwsIndex tws) { missed_fills_.OnExecutionsEnd(tws); }

void TradeLoop::OnContractDescribed() {
  exits_.OnContractDescribed();
  missed_fills_.OnContractDescribed();
  held_exits_.OnContractDescribed();
}

void TradeLoop::OnAccountDownloadEnd(TwsIndex tws) {
  // A console sends every holding when the account is asked for, so one it
  // did not send is not held (it restarted empty, or the position was closed
  // while the link was down). Told as a flat report, so the book, the account
  // lines and the buttons all stop counting the old position.
  for (const PortfolioEvent& flat : book(tws).HoldingsNotReported()) OnPortfolioUpdate(tws, flat);
}

void TradeLoop::OnPortfolioUpdate(TwsIndex tws, const PortfolioEvent& event) {
  book(tws).OnPortfolio(event);
  account_reports_.OnPortfolioUpdate(tws, event);
  if (witness_ != nullptr) witness_->OnPortfolioUpdate(tws, event);
  flatten_.OnReport(tws);
}

void TradeLoop::OnPosition(TwsIndex tws, std::string_view symbol, int position,
                           double average_cost) {
  book(tws).OnPosition(symbol, position, average_cost);
  flatten_.OnReport(tws);
}

void TradeLoop::OnOrderError(TwsIndex tws, int id, int code) {
  protection_.OnOrderError(tws, id, code);
  exits_.OnOrderError(tws, id, code);
  id_follow_.OnOrderError(tws, id, code);
  price_adjustment_.OnOrderError(tws, id, code);
  order_entry_.OnOrderError(tws, id, code);
  flatten_.OnOrderError(tws, id, code);
}

// ---- Commands ----------------------------------------------------------------

void TradeLoop::RepriceStops() {
  order_entry_.RefreshEnabledAccounts();
  exits_.RepriceStops();
}

void TradeLoop::RepriceLimit(int pair) {
  order_entry_.RefreshEnabledAccounts();
  exits_.RepriceLimit(pair);
}

bool TradeLoop::AnyPosition() const {
  for (TwsIndex tws : kAllTws) {
    if (PositionOf(tws) != 0) return true;
  }
  return false;
}

// ---- The price ladder --------------------------------------------------------

LadderOrderState TradeLoop::OrderState() const {
  LadderOrderState s;
  const AccountSlot& a = account(TwsIndex::Tws1);
  const AccountBook& tws1_book = book(TwsIndex::Tws1);
  // Only orders that are working count, at the price the console works them
  // (a trailing stop moves): a ticket keeps its last prices after its order
  // is gone.
  const OrderTicket& entry = a.ticket(OrderKind::Main);
  if (entry.quantity > 0) {
    s.entryLimitPrice = entry.limitPrice > 0
                            ? WorkingPrice(tws1_book, a.entryOrderId, entry.limitPrice, false)
                            : 0.0;
    s.entryStopPrice =
        entry.auxPrice > 0 ? WorkingPrice(tws1_book, a.entryOrderId, entry.auxPrice, true) : 0.0;
  }
  const OrderTicket& stop = a.ticket(OrderKind::Stop1);
  if (stop.quantity > 0)
    s.stopPrice = WorkingPrice(tws1_book, a.stopOrderId[1], stop.auxPrice, true);
  for (int pair = 1; pair <= 3; ++pair) {
    const OrderTicket& limit = a.ticket(LimitKind(pair));
    if (limit.quantity > 0) {
      s.limitPrice[pair - 1] = WorkingPrice(
          tws1_book, a.limitOrderId[static_cast<std::size_t>(pair)], limit.limitPrice, false);
    }
  }
  s.position = a.position;
  s.exitsHeld = HasHeldExits(a, a.entryOrderId) && tws1_book.IsWorking(a.entryOrderId);
  s.entryPriceLevel = account_reports_.entryPriceLevel();
  return s;
}

void TradeLoop::ApplyOrderType() { order_entry_.ApplyOrderType(); }

void TradeLoop::ApplyLimitOrderType() {
  // A price clicked on the ladder is a limit price: an order type that
  // prices itself from the quote, or takes no limit price, would send the
  // order somewhere else.
  if (shared_.orderTypeMode.needsLimitPrice) {
    order_entry_.ApplyOrderType();
  } else {
    order_entry_.SelectOrderType(kTypeRowLimit);
  }
}

void TradeLoop::SetEntryPriceTexts(std::string_view limit, std::string_view stop) {
  shared_.entryLimitPriceText = std::string(limit);
  shared_.entryStopPriceText = std::string(stop);
  // An entry window the click opened shows the clicked price, not its own.
  price_adjustment_.ShowAppliedPrices();
}

bool TradeLoop::TradeAtPrice(double price, bool bid_side) {
  // Each account as its own book stands: one account's position or
  // working entry says nothing of another's.
  order_entry_.RefreshEnabledAccounts();
  AccountSet enter{};
  AccountSet move{};
  AccountSet close{};
  bool holds_the_side = false;  // an account already on the click's side
  for (TwsIndex tws : kAllTws) {
    const AccountSlot& a = account(tws);
    if (!context_.TakesPart(tws) || !a.linked || !a.enabled) continue;
    const auto i = static_cast<std::size_t>(Slot(tws));
    const int position = context_.TradedPosition(tws);
    if (position == 0) {
      // An entry the console works or has not answered yet moves; one that
      // filled (its trade since closed) or went is no working entry.
      const BookOrder* entry = a.entryOrderId > 0 ? book(tws).Find(a.entryOrderId) : nullptr;
      const bool working = a.entryOrderId > 0 && (entry == nullptr || entry->working());
      (working ? move : enter)[i] = true;
    } else if ((position > 0) != bid_side) {
      close[i] = true;
    } else {
      holds_the_side = true;
    }
  }
  // An entry its console has not answered yet may be one it is refusing:
  // moved under its id, it would be a duplicate (103).
  const ActionButton entry_button = bid_side ? ActionButton::LongEntry : ActionButton::ShortEntry;
  for (TwsIndex tws : kAllTws) {
    bool& moves = move[static_cast<std::size_t>(Slot(tws))];
    if (moves && order_entry_.HoldsBack(tws, entry_button)) moves = false;
  }
  const auto any = [](const AccountSet& set) { return set[0] || set[1] || set[2]; };
  if (!any(enter) && !any(move) && !any(close)) return false;
  for (TwsIndex tws : kAllTws) {
    const auto i = static_cast<std::size_t>(Slot(tws));
    if (!enter[i] && !close[i]) continue;
    OrderTicket& main = account(tws).ticket(OrderKind::Main);
    main.limitPrice = price;
    main.auxPrice = 0.0;
  }
  if (any(move)) price_adjustment_.MoveWorkingEntries(move);
  // A priced close: it keeps the position's stops until it fills.
  if (any(close))
    order_entry_.OnAccounts(bid_side ? ActionButton::ShortExit : ActionButton::LongExit, close);
  if (any(enter)) order_entry_.OnAccounts(entry_button, enter);
  // Some accounts go flat, others hold or take the click's side.
  if (any(close) && (any(enter) || any(move) || holds_the_side)) order_entry_.EnableActionButtons();
  return true;
}

void TradeLoop::OpenExitPriceWindow() { price_adjustment_.OpenExitPriceWindow(); }

void TradeLoop::RepriceStops(double price) {
  shared_.newStopPrice = price;
  RepriceStops();
}

void TradeLoop::RepriceLimit(int pair, double price) {
  if (pair < 1 || pair > 3) return;
  shared_.newLimitPrice[static_cast<std::size_t>(pair)] = price;
  RepriceLimit(pair);
}

void TradeLoop::FocusMainWindow() { Tell(seams_.focus_main_window); }

}  // namespace kestrun
