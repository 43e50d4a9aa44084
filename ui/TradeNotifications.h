#pragma once

// What the trader must hear and see even while another window has the
// screen: a fill, a stop-out, a refusal and a lost link, each with a tone of
// its own and a desktop notification naming the account and the order. Each
// can be switched off in the main window's menu; refusals and lost links
// are on by default, fills and stop-outs off (a busy day fills often).

#include <array>
#include <string>
#include <string_view>

#include "broker/TwsEvents.h"
#include "kit/TwsIndex.h"

namespace kestrun {

class Notifier;
class Speaker;
struct BookOrder;
struct OrderTicket;

enum class TradeEvent : int { Fill = 0, StopOut, Refusal, LinkLost };
inline constexpr std::array<TradeEvent, 4> kAllTradeEvents{
    TradeEvent::Fill, TradeEvent::StopOut, TradeEvent::Refusal, TradeEvent::LinkLost};

class TradeNotifications {
 public:
  // `notifier` may be null: tones only.
  TradeNotifications(Speaker& speaker, Notifier* notifier);

  bool enabled(TradeEvent event) const { return enabled_[Index(event)]; }
  void SetEnabled(TradeEvent event, bool on) { enabled_[Index(event)] = on; }
  static bool EnabledByDefault(TradeEvent event) {
    return event == TradeEvent::Refusal || event == TradeEvent::LinkLost;
  }

  // The console's account list, to name the account.
  void OnManagedAccounts(TwsIndex tws, std::string_view accounts);
  // A live execution (not the answer to an executions request); `order` is
  // the account book's record of it, when it has one.
  void OnExecution(TwsIndex tws, const ExecutionEvent& event, const BookOrder* order);
  // A console error about one of the program's orders; `sent` is the
  // ticket it left with, for an order the console never listed.
  void OnOrderError(TwsIndex tws, int id, int code, std::string_view text, const BookOrder* order,
                    const OrderTicket* sent = nullptr);
  // A link that was up is lost.
  void OnLinkLost(TwsIndex tws);

  // Whether an error code refuses an order (or its change or cancellation).
  static bool IsRefusal(int code, std::string_view text);

  // The tones, one a kind, apart from the status window's own.
  struct Tone {
    int hz;
    int ms;
  };
  static constexpr Tone ToneOf(TradeEvent event) {
    switch (event) {
      case TradeEvent::Fill:
        return {1200, 120};
      case TradeEvent::StopOut:
        return {500, 500};
      case TradeEvent::Refusal:
        return {300, 700};
      case TradeEvent::LinkLost:
        return {180, 900};
    }
    return {1200, 120};
  }

 private:
  static std::size_t Index(TradeEvent event) { return static_cast<std::size_t>(event); }
  void Tell(TradeEvent event, const std::string& title, const std::string& body);
  std::string Account(TwsIndex tws, std::string_view reported = {}) const;

  Speaker& speaker_;
  Notifier* notifier_;
  std::array<bool, 4> enabled_{false, false, true, true};
  std::array<std::string, 3> accounts_{};
};

}  // namespace kestrun
