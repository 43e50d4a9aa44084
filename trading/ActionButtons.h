#pragma once

#include <array>
#include <optional>

#include "trading/TradingContext.h"

namespace kestrun {

// Which of the six action buttons are enabled, in the order Long Entry,
// Long Exit, Reverse Short, Short Entry, Short Exit, Reverse Long.
using ActionButtonStates = std::array<bool, 6>;

// The buttons for accounts of which `longs` are long, `shorts` short and
// `flats` flat: the entries when all are flat, the exit and the reverse of
// the side all hold, every button when the accounts differ (an entry or an
// exit then fits some of them; each account refuses what does not fit it).
ActionButtonStates ButtonsForSides(int longs, int shorts, int flats);

// The buttons for what the linked, ticked accounts hold in the traded
// contract, each from its console's book. Nothing while one of them has an
// entry or a close its console has not answered yet or still works (its
// outcome decides), where no book tells (paper trading), or when no account
// takes part.
std::optional<ActionButtonStates> ButtonsForHoldings(TradingContext& context);

}  // namespace kestrun
