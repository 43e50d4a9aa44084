#pragma once

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>

#include "kit/Format.h"
#include "kit/ReportList.h"

namespace kestrun {

// Numbers as the lists show them, formatted without the locale and without
// allocating: market data writes cells on every event.
struct NumberText {
  char data[48] = {};
  std::size_t size = 0;
  std::string_view view() const { return {data, size}; }
};

// "%.<decimals>f".
inline NumberText PriceText(double price, int decimals = 3) {
  NumberText out;
  const auto r = std::to_chars(out.data, out.data + sizeof out.data, price,
                               std::chars_format::fixed, decimals);
  if (r.ec == std::errc{}) {
    out.size = static_cast<std::size_t>(r.ptr - out.data);
    return out;
  }
  // Only absurd magnitudes get here; show them the way printf would, cut to fit.
  const std::string wide = Format("%.*f", decimals, price);
  out.size = wide.copy(out.data, sizeof out.data);
  return out;
}

// "%i".
inline NumberText IntText(long long value) {
  NumberText out;
  const auto r = std::to_chars(out.data, out.data + sizeof out.data, value);
  out.size = static_cast<std::size_t>(r.ptr - out.data);
  return out;
}

// Holds a list's notifications back for the length of one event.
class FrozenFor {
 public:
  explicit FrozenFor(ReportList& list) : list_(list) { list_.Freeze(); }
  ~FrozenFor() { list_.Thaw(); }
  FrozenFor(const FrozenFor&) = delete;
  FrozenFor& operator=(const FrozenFor&) = delete;

 private:
  ReportList& list_;
};

}  // namespace kestrun
