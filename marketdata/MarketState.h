#pragma once

namespace kestrun {

// What the program knows about the market of its one ticker. The main window
// owns it; the ticker and the tick processor write it, the trading code and
// the depth windows read it. Prices are 0 until their first tick; the tick
// size, point value and exit distances stay 0 until the contract details of
// the ticker arrive.
//
// The ticker id and the contract description themselves are the applied
// settings (config/AppliedSettings.h): they change only through the settings
// command.
struct MarketState {
  // From a successful start of the subscription until it is stopped.
  bool tickerActive = false;
  // The id the running subscription was made under, so that stopping it
  // cancels that subscription even when the configured id has changed since.
  int subscribedTickerId = 0;

  double bid = 0.0;
  double ask = 0.0;
  double last = 0.0;
  double high = 0.0;
  double low = 0.0;

  double tickSize = 0.0;
  // The contract's multiplier as a number: the money value of one full point
  // per contract.
  double pointValue = 0.0;

  // Exit distances in price units, whole ticks only.
  double stopDistance = 0.0;
  double limitDistance[3] = {0.0, 0.0, 0.0};
  // Contracts per limit target.
  int limitSize[3] = {0, 0, 0};

  // Half-width, in price units, of the range the price-adjustment windows
  // offer around the last price; set from the previous-close tick.
  double adjustmentSpan = 0.0;

  // Open the price ladder instead of the plain depth window.
  bool advancedDepth = false;

  // The ticker has a full quote and a tick size: the depth window can open.
  bool HasQuoteAndTickSize() const { return bid > 0 && ask > 0 && last > 0 && tickSize > 0; }
};

}  // namespace kestrun
