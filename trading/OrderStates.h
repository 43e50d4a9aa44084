#pragma once

// The console's status words, read once here: which orders still work and
// which reports end an order.

#include <string_view>

namespace kestrun {

// The console cancelled the order (at anyone's request).
constexpr bool IsCancelledStatus(std::string_view status) {
  return status == "Cancelled" || status == "ApiCancelled";
}

// Done: the console will not fill the order any more. An order the console
// still holds under any other word (submitted, held, cancel pending) works.
constexpr bool IsDoneStatus(std::string_view status) {
  return status == "Filled" || IsCancelledStatus(status);
}

// A report that ends the order's id for good: a cancellation, or a fill
// with nothing left. A "Filled" report that still names a remainder marks
// the order done in the book, yet its id stays in its slot until the
// report that leaves nothing remaining, so the rest of the fill still
// finds it.
constexpr bool EndsOrder(std::string_view status, int remaining) {
  return IsCancelledStatus(status) || (status == "Filled" && remaining == 0);
}

}  // namespace kestrun
