#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kit/ReportList.h"
#include "status/StatusReporter.h"

namespace kestrun {

// Whether the quote list shows live prices. While TWS1's link is down or its
// console has gone silent, has lost the broker or its market-data farm
// reports broken, the
// quote list's prices are greyed and a mark says why; the first tick that
// arrives again takes the mark away. After the console restored its
// connection with the data lost (1101), or a broken farm came back (2104),
// the ticker and the depth subscription are requested again without the
// trader's action, with one line saying so.
class QuoteFreshness {
 public:
  enum class Cause { None, LinkDown, NotAnswering, BrokerLost, FarmBroken, Resubscribed };

  struct Seams {
    // Requests the ticker's market data again, where it runs; with
    // `cancel_first` when the console may still hold the subscription.
    std::function<bool(bool cancel_first)> resubscribe_ticker;
    // The same for the depth window's or ladder's subscription, where open.
    std::function<bool(bool cancel_first)> resubscribe_depth;
    // The mark's text changed ("" = fresh).
    std::function<void(std::string_view mark)> mark_changed;
  };

  // Console codes this class reads.
  static constexpr int kBrokerLost = 1100;
  static constexpr int kRestoredDataLost = 1101;
  static constexpr int kRestoredDataKept = 1102;
  static constexpr int kFarmBroken = 2103;
  static constexpr int kFarmOk = 2104;

  static constexpr std::string_view kMarkLinkDown = "STALE: TWS1 not connected";
  static constexpr std::string_view kMarkNotAnswering = "STALE: TWS1 not answering";
  static constexpr std::string_view kMarkBrokerLost = "STALE: TWS1 lost the broker";
  static constexpr std::string_view kMarkFarmBroken = "STALE: market data farm broken";
  static constexpr std::string_view kMarkWaiting = "STALE: waiting for market data";
  static constexpr std::string_view kRequestedAgainDataLost =
      "TWS1: market data requested again (connection restored, data lost)";
  static constexpr std::string_view kRequestedAgainFarmBack =
      "TWS1: market data requested again (market data farm is back)";

  QuoteFreshness(ReportList& quote_list, StatusReporter& status, Seams seams);

  void OnTws1ConnectionLost();
  // The link's health: TWS1's console went silent (false) or spoke again.
  void OnTws1Answering(bool answering);
  // A TWS1 error or notice code; the others are ignored.
  void OnTws1Notice(int code);
  // Any price or size of the ticker arrived.
  void OnTick();

  bool stale() const { return cause_ != Cause::None; }
  Cause cause() const { return cause_; }
  std::string_view mark() const;

 private:
  void MarkStale(Cause cause);
  void Resubscribe(std::string_view line, bool cancel_first);

  ReportList& quote_list_;
  StatusReporter& status_;
  Seams seams_;
  Cause cause_ = Cause::None;
  struct SavedColors {
    std::optional<Color> text;
    std::optional<Color> background;
  };
  std::array<SavedColors, 6> saved_{};
};

}  // namespace kestrun
