/*
 * Names a colour by comparing all three channels with each palette constant in turn; a colour that
 * matches none comes back as "rgb", so two different unlisted colours read alike in a dump.
 */
#include "kit/Palette.h"

namespace kestrun {

const char* ColorName(const Color& c) {
  using namespace palette;
  if (c == kBlue) return "blue";
  if (c == kRed) return "red";
  if (c == kWhite) return "white";
  if (c == kBlack) return "black";
  if (c == kDarkRed) return "darkred";
  if (c == kNavy) return "navy";
  if (c == kLime) return "lime";
  if (c == kGreen) return "green";
  if (c == kRose) return "rose";
  if (c == kDeepBlue) return "deepblue";
  if (c == kGrey100) return "grey100";
  if (c == kGrey150) return "grey150";
  if (c == kGrey50) return "grey50";
  if (c == kSilver) return "silver";
  return "rgb";
}

}  // namespace kestrun
