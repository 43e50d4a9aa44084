#pragma once

// Flatten all: on every account taking part (ticked or not), every working
// order of ours in the traded contract is cancelled and the position is
// closed at market, each sized and sided from the account's book. The
// position's stops stay until the book shows it flat, so the account keeps
// its cover while the close is unconfirmed; then they go too. Every account
// says what was done and what its console answered; an account whose link
// is down says what could not be sent. The flatten of an account ends when
// its book is flat with nothing working, when its link goes down, or when
// the console refused the close.
//
// Construction (the trade loop, after OrderEntry):
//   FlattenAll flatten(context, order_entry);
// Feed: OnReport after each order-related report of an account (its book
// already holds it), OnOrderError, OnLinkClosed.

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kit/TwsIndex.h"
#include "trading/TradingContext.h"

namespace kestrun {

class OrderEntry;
struct BookOrder;

class FlattenAll {
 public:
  FlattenAll(TradingContext& context, OrderEntry& order_entry);
  ~FlattenAll();
  FlattenAll(const FlattenAll&) = delete;
  FlattenAll& operator=(const FlattenAll&) = delete;

  // The trader's key or menu entry.
  void Run();
  void OnReport(TwsIndex tws);
  void OnOrderError(TwsIndex tws, int id, int code);
  void OnLinkClosed(TwsIndex tws);

  // Whether the account's flatten still waits for its console.
  bool running(TwsIndex tws) const { return state(tws).active; }

  // A close done before the book shows the account flat is followed by
  // another only after this pause (the executions of the first arrive
  // after its status), and by at most kMaxCloses in all.
  static constexpr int kSettle_ms = 1000;
  static constexpr int kMaxCloses = 3;
  // An account not flat with nothing working by then is told as it stands.
  static constexpr int kOverdue_ms = 10000;

  static constexpr std::string_view kStarted =
      "Flatten all: cancelling every working order and closing every position at market";
  static constexpr std::string_view kNoSymbol = "Flatten all: no contract is traded; nothing sent";

 private:
  struct Account {
    bool active = false;
    std::set<int> cancels;       // cancelled by this flatten
    std::set<int> answered;      // cancels and closes whose end was told
    std::set<int> closes;        // closes sent by this flatten
    int close_id = 0;            // the latest close
    int position_at_close = 0;   // the book's position when it left
    bool close_refused = false;  // the console refused a close: nothing more is sent
    bool settling = false;       // a close ended; waiting kSettle_ms before judging
  };

  Account& state(TwsIndex tws) { return accounts_[static_cast<std::size_t>(Slot(tws))]; }
  const Account& state(TwsIndex tws) const {
    return accounts_[static_cast<std::size_t>(Slot(tws))];
  }
  // The account's working orders in the traded contract, and its position.
  std::vector<const BookOrder*> Working(TwsIndex tws) const;
  int Position(TwsIndex tws) const;
  // Orders of the account's slot that left but are not in its book yet (an
  // exit attached to a fill a moment ago): the flatten waits for them.
  std::vector<int> Unreported(TwsIndex tws) const;
  // Cancels, closes and finishes as the book stands; `first` at the start.
  void Drive(TwsIndex tws, bool first);
  void TellAnswers(TwsIndex tws);
  bool SendClose(TwsIndex tws, int position);
  bool CloseWorking(TwsIndex tws) const;
  void Finish(TwsIndex tws);
  // The account's flatten ends: nothing more is sent or waited for.
  void Stop(TwsIndex tws);
  void Line(TwsIndex tws, const std::string& text, StatusKind kind);
  static TimerKey SettleTimer(TwsIndex tws) { return TimerKey{"flatten", Number(tws)}; }
  static TimerKey OverdueTimer(TwsIndex tws) { return TimerKey{"flatten", 10 + Number(tws)}; }

  TradingContext& c_;
  OrderEntry& order_entry_;
  std::array<Account, 3> accounts_{};
};

}  // namespace kestrun
