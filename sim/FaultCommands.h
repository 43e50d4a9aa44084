#pragma once

// The simulated consoles' faults as typed commands, one a line: kestrun-sim
// reads them on its standard input so that a person can rehearse a lost link
// by hand while the program trades.
//
//   drop [PORT]                    close the connections (of one console)
//   stall [PORT] / resume [PORT]   stop answering and sending / go on
//   reject [PORT] [REASON]         refuse the next order with error 201
//   refuse new|modify|cancel CODE [PORT]   refuse the next such request with CODE
//                                  (201, 202, 103, 104, 110, 434; 161 for a cancel)
//   offgrid [PORT]                 the next fill is half a tick off the price grid
//   bad lowid|topid|inf|huge|position [PORT]   a value no console should send: a
//                                  next valid id of -2147483648 or 2147483646, an
//                                  infinite or a 1e308 quote, a position of 2147483647
//   cancel [PORT] ID               cancel a working order, as by hand in the console
//   malformed zero|oversized|garbled [PORT]   send a broken frame
//   farm down|up [PORT]            the market-data farm breaks (2103) / is back (2104)
//   dataloss [PORT]                the broker is lost and found with the data lost
//                                  (1100, 1101): the subscriptions are gone
//   help
//
// Without a port a command acts on every console.

#include <string>
#include <string_view>

namespace kestrun::sim {

class SimulatedConsoles;

// Runs one command line; the answer is what to print (never empty).
std::string RunFaultCommand(SimulatedConsoles& consoles, std::string_view line);

inline constexpr std::string_view kFaultCommandHelp =
    "commands: drop [PORT] | stall [PORT] | resume [PORT] | reject [PORT] [REASON] |\n"
    "          refuse new|modify|cancel CODE [PORT] | offgrid [PORT] |\n"
    "          bad lowid|topid|inf|huge|position [PORT] |\n"
    "          cancel [PORT] ID | malformed zero|oversized|garbled [PORT] |\n"
    "          farm down|up [PORT] | dataloss [PORT] | help\n"
    "without a port a command acts on every console";

}  // namespace kestrun::sim
