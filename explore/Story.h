#pragma once

// A trading day as the explorer plays it: how the window is opened, then a
// list of steps, each either the trader's (a button, a hotkey, a price
// window, the ladder, a mend, the clock, a kill) or a console's (the market
// moves, a refusal, a dropped or stalled link, ...). One seed gives the
// whole day; the same story replays the same day event for event.
//
// A story reads as text, one step a line, and reads back from that text:
//
//   seed 41
//   open 2 accounts, TWS3 size 0, trailing stops, whole exits, OCA type 2, whole fills
//   the trader presses Long Entry
//   the market moves 6 ticks
//   console 1 refuses the next modify with 201
//   wait 1500 ms

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrun::explore {

enum class Act {
  // The trader's.
  Press,         // a = button id
  Hotkey,        // a = button id (its key is pressed)
  DoubleClick,   // a = button id (Long Entry: an entry at the bid or ask)
  OrderType,     // a = the Order Type box's entry
  EntryWindow,   // a = 0 close, 1 adjust, 2 adjust and close, 3 cancel the order; b = trackbar
  ExitStop,      // a = ticks from the market the new stop goes to (signed)
  CancelTarget,  // a = pair 1..3
  Ladder,        // a = the ladder's row
  Mend,          // a = 0 place the missing stops, 1 cancel the untracked orders
  EndOfDay,      // the clock jumps to a seconds before the end-of-day minute
  Kill,          // the program dies (kill -9) and is started again on the same store
  Wait,          // a = ms
  // A console's.
  Market,         // a = ticks the market moves (signed)
  Spike,          // a = ticks the quote jumps for one event before it is back (no trade)
  PartialFills,   // console, a = 1 on / 0 off
  Refuse,         // console, a = 0 new order / 1 modify / 2 cancel, b = code
  ConsoleCancel,  // console, a = which of its working orders
  Drop,           // console
  Stall,          // console, a = ms
  Farm,           // console, a = 1 up / 0 down
  DataLoss,       // console
  OtherContract,  // console, a = 0 100 AAPL, 1 one ES of the next expiry
  OffGrid,        // console: its next fill is off the price grid
  BadValue,       // console, a = which (sim::BadValue)
};

struct Step {
  Act act = Act::Wait;
  int console = 1;  // 1..3, for a console's step
  int a = 0;
  int b = 0;
  friend bool operator==(const Step&, const Step&) = default;
};

struct Opening {
  int accounts = 1;
  int tws3_size = 0;  // TWS3's own order size; 0 = the Order Size box
  bool trailing = true;
  bool fractional = false;
  int oca_type = 1;  // as the settings offer: 1..3
  bool partial_fills = false;
  // A careful trader presses an exit or a reverse only for the side the
  // first account holds at its console (the hostile one presses anything
  // the window lets him).
  bool careful = false;
  friend bool operator==(const Opening&, const Opening&) = default;
};

struct Story {
  std::uint64_t seed = 1;  // the market's and the delivery order's
  Opening opening;
  std::vector<Step> steps;
};

struct GenerateOptions {
  bool careful = false;
  std::vector<Act> without;  // acts never drawn
};

// A day drawn from the seed: `steps` steps, most of them the trader's.
Story Generate(std::uint64_t seed, int steps, const GenerateOptions& options = {});

// Acts by the names the command line uses ("other-contract"), and back.
std::optional<Act> ActNamed(std::string_view name);
std::string_view NameOf(Act act);

std::string Describe(const Step& step);
std::string Describe(const Opening& opening);
std::string Text(const Story& story);
// Reads Text's form back; nullopt (and why in *error) when a line is not one.
std::optional<Story> Parse(std::string_view text, std::string* error = nullptr);

// The names of the buttons a story presses ("Long Entry"), 0 for none.
std::string_view ButtonName(int id);

}  // namespace kestrun::explore
