/*
 * Walks the wanted levels from the best price outwards and edits the view in place, noting each
 * edit at the position it has at that moment. The operations therefore make sense only when
 * replayed in order on the same starting copy, which ApplyDepthOp does one at a time.
 */
#include "sim/DepthDiff.h"

#include <algorithm>

namespace kestrun::sim {
namespace {

bool Better(std::int64_t a, std::int64_t b, DepthSide side) {
  return side == DepthSide::Bid ? a > b : a < b;
}

}  // namespace

void DiffBookSide(std::vector<BookLevel>& view, const std::vector<BookLevel>& target,
                  std::size_t max_rows, DepthSide side, std::vector<DepthOp>& ops) {
  const std::size_t rows = std::min(max_rows, target.size());
  auto emit = [&](std::size_t position, DepthOperation op, const BookLevel& level) {
    ops.push_back(DepthOp{static_cast<int>(position), op, side, level.price_ticks, level.size});
  };
  std::size_t i = 0;
  while (i < rows) {
    const BookLevel& want = target[i];
    if (i < view.size() && view[i].price_ticks == want.price_ticks) {
      if (view[i].size != want.size) {
        view[i].size = want.size;
        emit(i, DepthOperation::Update, want);
      }
      ++i;
      continue;
    }
    if (i < view.size() && Better(view[i].price_ticks, want.price_ticks, side)) {
      // Rows above matched, so this price lies between two wanted ones: gone.
      emit(i, DepthOperation::Delete, view[i]);
      view.erase(view.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    // The last row goes first so that the copy never exceeds max_rows. With two rows, bids 100, 99
    // and a target of 101, 100, this gives delete at 1, insert at 0, and then 100 already matches.
    if (view.size() >= max_rows) {
      emit(view.size() - 1, DepthOperation::Delete, view.back());
      view.pop_back();
    }
    view.insert(view.begin() + static_cast<std::ptrdiff_t>(i), want);
    emit(i, DepthOperation::Insert, want);
    ++i;
  }
  // Reached when the target got shorter or empty. Going from the bottom up keeps every position
  // valid.
  while (view.size() > rows) {
    emit(view.size() - 1, DepthOperation::Delete, view.back());
    view.pop_back();
  }
}

void ApplyDepthOp(std::vector<BookLevel>& book, const DepthOp& op) {
  const auto pos = static_cast<std::size_t>(op.position);
  switch (op.operation) {
    case DepthOperation::Insert:
      // A position equal to the size appends; beyond it the operation is ignored, as is a negative
      // one, which turns huge in the cast.
      if (pos <= book.size())
        book.insert(book.begin() + static_cast<std::ptrdiff_t>(pos),
                    BookLevel{op.price_ticks, op.size});
      break;
    case DepthOperation::Update:
      if (pos < book.size()) book[pos] = BookLevel{op.price_ticks, op.size};
      break;
    case DepthOperation::Delete:
      if (pos < book.size()) book.erase(book.begin() + static_cast<std::ptrdiff_t>(pos));
      break;
  }
}

}  // namespace kestrun::sim
