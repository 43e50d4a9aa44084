#pragma once

// The console link's events from the codec's decoded messages: the codec
// keeps to the protocol's layout, the program to the fields it uses.

#include "broker/TwsEvents.h"
#include "broker/wire/Messages.h"

namespace kestrun {

// Unset prices become 0; the quantity in whole units.
OpenOrderEvent ToEvent(const wire::OpenOrderMessage& message);
OrderStatusEvent ToEvent(const wire::OrderStatusMessage& message);
PortfolioEvent ToEvent(const wire::PortfolioMessage& message);
ContractDetailsEvent ToEvent(const wire::ContractDetailsMessage& message);
ExecutionEvent ToEvent(const wire::ExecutionMessage& message);

}  // namespace kestrun
