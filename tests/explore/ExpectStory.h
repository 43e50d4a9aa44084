#pragma once

// A kept story played back: every rule must hold all day.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "explore/Explorer.h"
#include "explore/Story.h"

namespace kestrun::explore {

inline void ExpectEveryRuleHolds(std::string_view text) {
  std::string error;
  const std::optional<Story> story = Parse(text, &error);
  ASSERT_TRUE(story.has_value()) << error;
  const std::optional<Breach> breach = Play(*story);
  EXPECT_FALSE(breach.has_value()) << Report(*story, *breach);
}

}  // namespace kestrun::explore
