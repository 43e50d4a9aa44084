#pragma once

#include <string>

namespace kestrun {

// The order attributes that are set once per console link and stay there
// for every later order (time in force, OCA type, account, ...).
struct ExtendedAttributes {
  std::string account;
  std::string openClose = "O";
  int origin = 0;
  std::string orderRef;
  bool transmit = true;
  int parentId = 0;
  bool blockOrder = false;
  bool sweepToFill = false;
  int displaySize = 0;
  int triggerMethod = 0;
  bool ignoreRegularTradingHours = false;
  bool hidden = false;
  bool regularTradingHoursOnly = false;
  int ocaType =
      1;  // 1 Cancel on Fill w/ Block, 2 Reduce on Fill w/ Block, 3 Reduce on Fill w/o Block
};

// The parameters of the most recent order of one kind for one account.
struct OrderTicket {
  std::string action;  // "BUY" / "SELL"
  int quantity = 0;
  std::string orderType;  // "MKT", "LMT", "STP", "TRAIL", "LIT", "MIT"
  double limitPrice = 0.0;
  double auxPrice = 0.0;
  std::string timeInForce = "DAY";
  std::string ocaGroup;
  ExtendedAttributes extended;
  // "TRAIL" only. The broker reads a trailing stop's aux price as the
  // trailing amount, so auxPrice keeps the stop price the texts and logs show
  // while these two go on the wire: placeOrder sends trailingAmount as the
  // aux price and trailStopPrice as the initial stop (used when
  // trailingAmount > 0; otherwise auxPrice is sent as it stands).
  double trailingAmount = 0.0;
  double trailStopPrice = 0.0;
};

// The one instrument traded. Strike, right and currency are never stored:
// always 0, empty and empty. A stock has no expiry: whatever the expiry field
// holds stays in the settings but never goes to a console for "STK".
struct ContractDescription {
  std::string symbol = "ES";
  std::string securityType = "FUT";
  std::string expiry = "200603";
  double strike = 0.0;
  std::string right;
  std::string multiplier;
  std::string exchange = "CME";
  std::string primaryExchange;
  std::string currency;

  bool IsStock() const { return securityType == "STK"; }
};

// What the settings command copies into the main window when the settings
// dialog closes with "Close"; the market-data and trading code read it.
struct AppliedSettings {
  ContractDescription contract;
  int tickerId = 1;
  int orderDefaultSize = 2;
  bool useStopExit = true;
  bool useLimitExits = true;
  bool trailingStop = true;
  bool popupStatus = false;
  bool paperTrading = false;
  bool fractionalExits = false;
  int lowVolume = 0;
  int peakVolume = 2500;
  bool volumeAlerts = true;
  bool endOfDayClose = true;
  int endOfDayHour = 16;
  int endOfDayMinute = 10;
  int timeOffset = 0;
  double stopPoints = 2.0;
  double limitPoints[3] = {2.0, 2.0, 2.0};
  int limitContracts[3] = {2, 0, 0};
};

}  // namespace kestrun
