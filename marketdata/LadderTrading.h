#pragma once

#include <string_view>

namespace kestrun {

// TWS1's working orders and position as the price ladder marks them. A price
// is 0 when that order is not working.
struct LadderOrderState {
  double entryLimitPrice = 0.0;  // the Main ticket
  double entryStopPrice = 0.0;
  double stopPrice = 0.0;                  // Stop1
  double limitPrice[3] = {0.0, 0.0, 0.0};  // Limit1..Limit3
  int position = 0;
  // The stop and targets are children of the resting entry, which the
  // console holds until it fills: they are marked before any position.
  bool exitsHeld = false;
  // The open position's entry price, 0 when flat.
  double entryPriceLevel = 0.0;
};

// What the ladder may do to the trading side. The main window implements it
// over its order entry, exits and price windows, so orders from the ladder
// take the same paths as orders from the buttons.
class LadderTrading {
 public:
  virtual ~LadderTrading() = default;
  virtual LadderOrderState OrderState() const = 0;
  virtual void ApplyOrderType() = 0;
  // Makes sure the Order Type box takes a limit price (LMT, LIT or MIT),
  // picking "LMT" when it does not, and applies it.
  virtual void ApplyLimitOrderType() = 0;
  // The shared entry price texts.
  virtual void SetEntryPriceTexts(std::string_view limit, std::string_view stop) = 0;
  // A double click on a price, decided for each account from its own book
  // in the traded contract: flat without a working entry, an entry at the
  // price (a buy on the bid side, a sell on the ask side); flat with an
  // entry working, that entry moved to the price; a position on the other
  // side, closed at the price; a position on the click's side, nothing.
  // True when any account acted.
  virtual bool TradeAtPrice(double price, bool bid_side) = 0;
  virtual void OpenExitPriceWindow() = 0;
  // Moves the stops, or limit target `pair` (1..3), to this price.
  virtual void RepriceStops(double price) = 0;
  virtual void RepriceLimit(int pair, double price) = 0;
  // Gives the keyboard focus back to the main window.
  virtual void FocusMainWindow() = 0;
};

}  // namespace kestrun
