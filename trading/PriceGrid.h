#pragma once

namespace kestrun {

// The nearest price on the contract's tick grid, for every price an order
// carries to a console (a console refuses one off its grid, error 110).
// Prices computed from distances pick up binary noise (150.01 + 0.2 =
// 150.20999999999998); this takes them back to the tick meant. While no
// tick size is known, or for a price no grid can hold, the price goes as it is.
double OnTickGrid(double price, double tick_size);

}  // namespace kestrun
