#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace kestrun {

// The console's row operations on a depth book.
enum class DepthOperation : int { Insert = 0, Update = 1, Delete = 2 };

// Side 1 is the bid; the console sends 0 for the ask, and any other value is
// taken as the ask too.
inline constexpr int kDepthBidSide = 1;
inline bool IsBidSide(int side) { return side == kDepthBidSide; }

// A price as a whole number of ticks, or nothing when it lies off the tick
// grid (or no tick size is known). Prices are compared on the grid, never as
// doubles: a bid of 99.97 computed as 100.00 - 3 x 0.01 is not bit-for-bit
// the 99.97 the console sends.
std::optional<std::int64_t> PriceTicks(double price, double tick_size);

struct DepthLevel {
  double price = 0.0;
  int size = 0;
};

// One side of the book as the console numbers it: row 0 is the best price.
// Operations are applied as strictly as the console defines them: an insert
// at a row past the end, or an update or delete of a row that does not
// exist, means this copy has lost step with the console's and changes
// nothing. The book never holds more than kMaxLevels rows (a console that
// inserts into a full copy drops the last row first; so does this).
class DepthBookSide {
 public:
  static constexpr std::size_t kMaxLevels = 20;

  struct Change {
    bool applied = false;
    // The price that left its row (delete, or an update that changed the
    // row's price); the rows of that price need a new size too.
    std::optional<double> left_price;
  };

  Change Apply(int position, int operation, double price, int size);
  void Clear() {
    count_ = 0;
    ticks_stale_ = true;
  }

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const DepthLevel& operator[](std::size_t row) const { return levels_[row]; }

  // The book's size at a price (the sum over rows of that price: market-maker
  // books may quote one price several times), or nothing when no row holds it.
  std::optional<int> SizeAt(std::int64_t price_ticks, double tick_size) const;

 private:
  std::array<DepthLevel, kMaxLevels> levels_{};
  std::size_t count_ = 0;
  // Each row's price on the tick grid, worked out at the first SizeAt after
  // a change: a ladder asks for every row of a side at once, and a price
  // change asks again for all of them.
  mutable std::array<std::optional<std::int64_t>, kMaxLevels> row_ticks_{};
  mutable double ticks_tick_size_ = 0.0;
  mutable bool ticks_stale_ = true;
};

}  // namespace kestrun
