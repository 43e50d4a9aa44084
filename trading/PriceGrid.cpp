#include "trading/PriceGrid.h"

#include <cmath>

namespace kestrun {

double OnTickGrid(double price, double tick_size) {
  if (!(tick_size > 0.0) || !std::isfinite(tick_size) || !std::isfinite(price)) return price;
  const double ticks = std::round(price / tick_size);
  // Beyond 2^53 ticks the grid is finer than a double can tell apart.
  if (!(std::fabs(ticks) < 9007199254740992.0)) return price;
  return ticks * tick_size;
}

}  // namespace kestrun
