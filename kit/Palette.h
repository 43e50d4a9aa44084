#pragma once

#include <cstdint>

namespace kestrun {

struct Color {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend constexpr bool operator==(const Color&, const Color&) = default;
};

// The program's palette: every text and background colour comes from here.
namespace palette {
inline constexpr Color kBlue{0, 0, 255};
inline constexpr Color kRed{255, 0, 0};
inline constexpr Color kWhite{255, 255, 255};
inline constexpr Color kBlack{0, 0, 0};
inline constexpr Color kDarkRed{128, 0, 0};
inline constexpr Color kNavy{0, 0, 128};
inline constexpr Color kLime{0, 255, 0};
inline constexpr Color kGreen{0, 128, 0};
inline constexpr Color kRose{210, 140, 140};
inline constexpr Color kDeepBlue{0, 0, 64};
inline constexpr Color kGrey100{100, 100, 100};
inline constexpr Color kGrey150{150, 150, 150};
inline constexpr Color kGrey50{50, 50, 50};
inline constexpr Color kSilver{192, 192, 192};  // a freshly opened list's background
}  // namespace palette

// Short names for dumps and test failures: "white/navy".
const char* ColorName(const Color& c);

}  // namespace kestrun
