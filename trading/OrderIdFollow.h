#pragma once

// Ids follow the console: an order it reports cancelled, or filled with
// nothing remaining, is no longer one a restart could find working, so its
// id slot and its stored value go back to 0. Runs after order status
// handling, which has had its look at the report. An order the console
// refused before it ever reported it goes the same way.

#include <array>
#include <set>

#include "broker/TwsEvents.h"
#include "trading/TradingContext.h"

namespace kestrun {

class OrderIdFollow {
 public:
  explicit OrderIdFollow(TradingContext& context) : c_(context) {}
  ~OrderIdFollow();
  OrderIdFollow(const OrderIdFollow&) = delete;
  OrderIdFollow& operator=(const OrderIdFollow&) = delete;

  void OnOrderStatus(TwsIndex tws, const OrderStatusEvent& event);
  // Before order status handling: an exit filled whole takes its pair's
  // partner with it. The pair's group ends a partner the console holds; one
  // the console has not reported yet (the market went through the stop as
  // it arrived) joins a group whose fill is over, and nothing at the
  // console would end it: it is cancelled here.
  void CancelUnreportedPartner(TwsIndex tws, const OrderStatusEvent& event);
  // The console answered an id with an error. One it never reported is an
  // order it refused: it works nowhere, so its slot and its stored value
  // are freed (the next order takes a new id, as the console expects) and
  // the trader is told. One it reported ends by its status, as ever.
  // A cancel the console refuses for an order it goes on working (the
  // program has let the order go: it would work untracked, on a flat
  // account or the wrong side) is asked again once, a moment later; a
  // second refusal is told as an alarm.
  void OnOrderError(TwsIndex tws, int order_id, int code);
  // A live fill of the traded contract, once the book has it: the buttons
  // follow what the accounts now hold.
  void OnExecution(TwsIndex tws, const ExecutionEvent& event);

  static TimerKey RetryTimer(TwsIndex tws) { return TimerKey{"cancel-retry", Slot(tws)}; }
  static constexpr int kRetry_ms = 500;
  // A partner the console holds is left to the pair's group; one still
  // working this long after its pair's whole fill (a growth sent while the
  // group was reducing it set it back up) is cancelled.
  static TimerKey PartnerTimer(TwsIndex tws) { return TimerKey{"pair-partner", Slot(tws)}; }
  static constexpr int kPartner_ms = 1000;

 private:
  // Once an entry or close has been answered (refused, filled, cancelled)
  // or a fill has changed a position: the buttons as the accounts now
  // stand; unchanged while an order of a click is still unanswered.
  void ButtonsFollowTheConsole();
  void RetryRefusedCancel(TwsIndex tws, const BookOrder& order, int code);
  void SendRetries(TwsIndex tws);
  void CancelLeftPartners(TwsIndex tws);

  TradingContext& c_;
  std::array<std::set<int>, 3> retried_{};  // ids whose cancel was asked again
  std::array<std::set<int>, 3> to_retry_{};
  std::array<std::set<int>, 3> partners_{};  // partners left to their group
};

}  // namespace kestrun
