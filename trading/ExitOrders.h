#pragma once

// Attached exits: the stop-loss and limit-target pairs placed when an entry
// fills, their growth on later partial fills, and the moves the trader asks
// for from the exit price window or the price ladder.
//
// Construction (the main window, after OrderEntry and Cancellation):
//   Cancellation cancellation(context);
//   ExitOrders exits(context, order_entry, cancellation, ExitOrders::Seams{...});
// `context` is the main window's TradingContext, `order_entry` its
// TradeActions (PlaceOrder and the list refresh). ExitOrders is the
// ExitActions the price windows and the ladder call.

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "broker/TwsEvents.h"
#include "kit/TwsIndex.h"
#include "trading/TradeActions.h"
#include "trading/TradingContext.h"
#include "trading/TradingState.h"

namespace kestrun {

class Cancellation;

// Quantities of exit pair 1..3 when first placed for a filled quantity F,
// with trading mode M and exit sizes S1..S3 (the contracts of each target).
// The last pair in use takes whatever the pairs before it leave, so the
// exits always cover the whole fill: pair 1 alone covers F, and with
// fractional exits pair 3 covers all beyond M x (S1 + S2).
struct PairSizes {
  int filled = 0;
  int mode = 1;
  int size[3] = {0, 0, 0};
  bool fractional = false;  // pairs 2 and 3 in use

  int FirstQuantity(int pair) const;
  // The new quantity of an exit of `pair` that now holds `current`, or
  // nothing (-1) when the fill does not reach past it.
  int GrownQuantity(int pair, int current) const;
};

class ExitOrders final : public ExitActions {
 public:
  // The exit price window, when it is open; an empty seam, or a closed
  // window, does nothing.
  struct Seams {
    // The stop price field ("%.2f").
    std::function<void(std::string_view text)> show_exit_stop_price;
    // The price field of limit target `pair` ("%.2f").
    std::function<void(int pair, std::string_view text)> show_exit_limit_price;
    // After an exit went out again under its id (moved or grown).
    std::function<void(TwsIndex tws, OrderKind kind)> resent;
  };

  ExitOrders(TradingContext& context, TradeActions& trade, Cancellation& cancellation, Seams seams);

  // For an order status of the working entry of `tws` with a last fill:
  // places the exits the filled quantity calls for and grows those that
  // exist. Appends " (ENTRY)" to `status_line` for each stop placed.
  // Before the console has described the contract no exit price can be
  // put on the tick grid: the fill waits, told, for OnContractDescribed.
  void AttachExits(TwsIndex tws, int filled, double avg_fill_price, int remaining,
                   std::string& status_line);
  // The contract's tick size is known: the fills that came before it get
  // their exits now.
  void OnContractDescribed();

  // ExitActions.
  void RepriceStops() override;
  void RepriceLimit(int pair) override;
  void CancelAccountExits(TwsIndex tws) override;

  // Sends an exit's ticket again under its own id: the console treats it as
  // a modification. A trailing stop carries its trailing amount and, when
  // `trail_stop_price` is above 0, the stop it restarts from (0 keeps the
  // stop the console has trailed to).
  void Resend(TwsIndex tws, OrderKind kind, double trail_stop_price);
  // Moves the working exits of earlier entries into the account's position
  // to `price`: their stops (pair 0) or pair `pair`'s targets.
  void MoveEarlierPairs(TwsIndex tws, int pair, double price);

  // Shows the exit's price, as its ticket holds it, in the exit price
  // window (when it is open).
  void ShowInWindow(TwsIndex tws, OrderKind kind);

  // The console's word on a growth: its report of the grown order, or its
  // refusal. The "updated" line follows what it answers, not what was sent.
  void OnOpenOrder(TwsIndex tws, const OpenOrderEvent& event);
  void OnOrderError(TwsIndex tws, int order_id, int code);
  // The quantity a stop's growth on its way asks of order `order_id`, or 0.
  int StopGrowthAsked(TwsIndex tws, int order_id) const;

 private:
  struct Growth {
    OrderKind kind = OrderKind::Stop1;
    int quantity = 0;
  };
  // An entry's fill that came before the contract's tick size.
  struct Waiting {
    int entry_id = 0;
    int filled = 0;
    double average = 0.0;
    int remaining = 0;
  };
  void PlaceStop(TwsIndex tws, int pair, const PairSizes& sizes, double avg_fill_price,
                 int remaining, std::string& status_line);
  void PlaceLimit(TwsIndex tws, int pair, const PairSizes& sizes, double avg_fill_price);
  void Grow(TwsIndex tws, OrderKind kind, const PairSizes& sizes);
  // Sends `ticket` under `id` in `group` (exit pair type) at these prices.
  void SendUnderId(TwsIndex tws, int id, const OrderTicket& ticket, const std::string& group,
                   double aux_price, double trail_stop_price);
  void AnnounceGroup(TwsIndex tws, OrderKind kind);
  // The trailing amount a trailing stop keeps: its own, else the current
  // stop distance.
  double TrailingAmount(const OrderTicket& ticket) const;
  // A move of a working exit, sent unless the console works it there
  // already; `line` is told once the console reports it moved.
  struct Move {
    OrderKind kind = OrderKind::Stop1;
    double price = 0.0;  // on the grid
    std::string line;
  };
  void MoveExit(TwsIndex tws, OrderKind kind, double price, double trail_stop_price,
                std::string line);
  static bool MovedTo(const OpenOrderEvent& event, const Move& move);
  void TellMove(const std::string& line);
  // Whether the console works the exit as its ticket stands, at `price`:
  // a move there asks it for nothing.
  bool WorksAt(TwsIndex tws, OrderKind kind, double price) const;
  // The account's average fill, for the re-price lines.
  double AverageFill(TwsIndex tws) const;

  TradingContext& c_;
  TradeActions& trade_;
  Cancellation& cancellation_;
  Seams seams_;
  // Growths sent and not yet answered, by account and order id.
  std::map<std::pair<int, int>, Growth> growths_;
  // Modifications of exits the console has not reported yet.
  struct Unreported {
    OrderKind kind = OrderKind::Stop1;
    double trail_stop_price = 0.0;
  };
  std::map<std::pair<int, int>, Unreported> unreported_;
  // Moves sent and not yet answered.
  std::map<std::pair<int, int>, Move> moves_;
  std::array<Waiting, 3> waiting_{};
};

}  // namespace kestrun
