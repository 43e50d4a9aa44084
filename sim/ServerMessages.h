#pragma once

// Two server messages the simulator writes in full itself, so that any
// client sees what a console sends: contractData with the long name, contract
// month, time zone and trading hours, and execDetails with the contract id,
// local symbol and the order reference echoed back.

#include <string>

#include "sim/Instruments.h"
#include "sim/MatchingEngine.h"

namespace kestrun::sim {

void AppendContractData(std::string& out, int request_id, const Instrument& in,
                        const std::string& trading_hours);
void AppendExecution(std::string& out, int request_id, const Instrument& in, const Execution& e);

}  // namespace kestrun::sim
