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

}  // namespace kestrun
