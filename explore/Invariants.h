#pragma once

// What must hold for each account after every event of a day, as small
// functions over one account's two sides: what the program holds (its slot
// for the account) and what the console holds (its position in the traded
// contract and its working orders). Each returns an empty text when the
// rule holds and what is wrong otherwise. Timing (how long a console may
// take to answer before a rule counts) is the caller's.

#include <string>
#include <vector>

#include "sim/MatchingEngine.h"
#include "trading/TradingState.h"

namespace kestrun::explore {

// One account as both sides see it at one moment.
struct AccountSides {
  int number = 1;               // TWS1..3
  double console_position = 0;  // signed, in the traded contract
  // The console's working orders of the program in the traded contract.
  std::vector<const sim::SimOrder*> working;
  const AccountSlot* slot = nullptr;  // the program's; null while it is not running
  // The console's order under the program's entry id, working or done;
  // null when the console has none.
  const sim::SimOrder* entry = nullptr;
  // The most the trader's clicks since the account was last flat and idle
  // ask for, long and short (contracts).
  int long_intent = 0;
  int short_intent = 0;
};

// Working stops of the closing side cover the position for its full
// quantity, never more (and none work on a flat account).
std::string StopsCoverThePosition(const AccountSides& a);
// How many contracts of the position its closing-side stops leave
// uncovered; -1 when the stops are not merely short (they cover more, or
// some work on the wrong side or on a flat account).
double StopsShortOfThePosition(const AccountSides& a);
// A position its stops do not cover whole has been told to the trader
// (`alarmed`: the protection check's "not covered by a working stop" line
// has come since the stops fell short). The caller gives the program the
// check's own time before this counts.
std::string ABarePositionIsTold(const AccountSides& a, bool alarmed);
// Closing-side orders that could close more than the position (an OCA
// group once, by its largest member; the program's working entry, a
// reverse's, left out) have been told to the trader before they fill
// (`alarmed`: a "... could close ... more than the position" line has come
// since they could).
std::string AnOverCloseIsTold(const AccountSides& a, bool alarmed);
// On a flat account nothing works but entries: no stop, no target.
std::string NothingButEntriesOnAFlatAccount(const AccountSides& a);
// Whatever of the working orders fills (an OCA group counts once, by its
// largest member), the account ends no longer and no shorter than the
// trader asked for.
std::string NoOrderAddsBeyondIntent(const AccountSides& a);
// The program's position for the account is the console's.
std::string BookAgreesWithTheConsole(const AccountSides& a);
// Every exit and closing id the program keeps is an order its console
// works, and its entry id one the console took and did not cancel unfilled.
std::string EveryKeptIdIsHeld(const AccountSides& a);

}  // namespace kestrun::explore
