/*
 * Keeps one side of a depth book in step with the console's row operations and answers how much
 * size rests at a price. Apply edits the rows and marks the cached tick prices stale; the next
 * SizeAt rebuilds them and compares prices as whole ticks.
 */
#include "marketdata/DepthBook.h"

#include <cmath>
#include <limits>

namespace kestrun {

std::optional<std::int64_t> PriceTicks(double price, double tick_size) {
  // Written as a negated comparison so that a NaN tick size is refused along with zero and
  // negative ones.
  if (!(tick_size > 0) || !std::isfinite(price)) return std::nullopt;
  const double ticks = price / tick_size;
  // Below 9.0e15 a double still holds every whole number exactly, so the rounding and the cast
  // lose nothing.
  if (!(std::fabs(ticks) < 9.0e15)) return std::nullopt;
  const double whole = std::nearbyint(ticks);
  // Anything further from the grid than rounding noise is not on it.
  if (std::fabs(ticks - whole) > 1e-4) return std::nullopt;
  return static_cast<std::int64_t>(whole);
}

DepthBookSide::Change DepthBookSide::Apply(int position, int operation, double price, int size) {
  Change change;
  if (position < 0) return change;
  ticks_stale_ = true;
  const auto row = static_cast<std::size_t>(position);
  switch (static_cast<DepthOperation>(operation)) {
    case DepthOperation::Insert: {
      if (row > count_ || row >= kMaxLevels) return change;
      // On a full book the last row falls off first: an insert at row 3 of 20 reports row 19's
      // price as left, moves rows 3 to 18 down one and ends at 20 rows again.
      if (count_ == kMaxLevels) {
        change.left_price = levels_[kMaxLevels - 1].price;
        --count_;
      }
      for (std::size_t i = count_; i > row; --i) levels_[i] = levels_[i - 1];
      levels_[row] = DepthLevel{price, size};
      ++count_;
      change.applied = true;
      return change;
    }
    case DepthOperation::Update: {
      if (row >= count_) return change;
      if (levels_[row].price != price) change.left_price = levels_[row].price;
      levels_[row] = DepthLevel{price, size};
      change.applied = true;
      return change;
    }
    case DepthOperation::Delete: {
      if (row >= count_) return change;
      change.left_price = levels_[row].price;
      for (std::size_t i = row + 1; i < count_; ++i) levels_[i - 1] = levels_[i];
      --count_;
      change.applied = true;
      return change;
    }
  }
  return change;
}

std::optional<int> DepthBookSide::SizeAt(std::int64_t price_ticks, double tick_size) const {
  std::optional<int> total;
  // Summed in 64 bits, so several large rows cannot overflow before the result is clamped to the
  // range of int.
  std::int64_t sum = 0;
  // Not `!=`: a NaN tick size is never the one the rows were worked out for.
  if (ticks_stale_ || !(tick_size == ticks_tick_size_)) {
    for (std::size_t i = 0; i < count_; ++i)
      row_ticks_[i] = PriceTicks(levels_[i].price, tick_size);
    ticks_tick_size_ = tick_size;
    ticks_stale_ = false;
  }
  for (std::size_t i = 0; i < count_; ++i) {
    const std::optional<std::int64_t>& ticks = row_ticks_[i];
    if (!ticks || *ticks != price_ticks) continue;
    sum += levels_[i].size;
    // Only marks that a row matched, so a price quoted with size 0 returns 0 and not nothing.
    total = 0;
  }
  if (!total) return std::nullopt;
  constexpr std::int64_t kMax = std::numeric_limits<int>::max();
  return static_cast<int>(sum > kMax ? kMax : (sum < 0 ? 0 : sum));
}

}  // namespace kestrun
