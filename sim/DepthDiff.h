#pragma once

// Turns one side of the book into the insert / update / delete operations a
// depth subscriber applies to its copy. The subscriber's copy never holds more
// than its row count: a full copy first loses its last row before an insert.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/MarketModel.h"

namespace kestrun::sim {

enum class DepthOperation { Insert = 0, Update = 1, Delete = 2 };
enum class DepthSide { Ask = 0, Bid = 1 };

struct DepthOp {
  int position = 0;
  DepthOperation operation = DepthOperation::Insert;
  DepthSide side = DepthSide::Bid;
  std::int64_t price_ticks = 0;
  double size = 0.0;
  friend bool operator==(const DepthOp&, const DepthOp&) = default;
};

// Brings `view` to the first `max_rows` levels of `target` and appends the
// operations that did it, in order.
void DiffBookSide(std::vector<BookLevel>& view, const std::vector<BookLevel>& target,
                  std::size_t max_rows, DepthSide side, std::vector<DepthOp>& ops);

// Applies one operation to a copy the way a client does (for tests).
void ApplyDepthOp(std::vector<BookLevel>& book, const DepthOp& op);

}  // namespace kestrun::sim
