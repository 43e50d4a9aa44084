// The price field: trackbar positions and their truncation to the tick, the
// window before a tick size is known, typing with its key filter, the
// check of a committed price and the tick keys.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kit/PriceField.h"
#include "platform/testing/Scripted.h"

namespace kestrun {
namespace {

constexpr int kEdit = 10;
constexpr int kTrackbar = 11;

struct Field {
  explicit Field(double low, double high, double tick, int decimals = 2) {
    controls.Add(PriceEdit(kEdit, "Price"));
    controls.Add(PriceTrackbar(kTrackbar));
    controls.on_event = [this](const ControlEvent& e) { field.OnControlEvent(e); };
    field.Configure(low, high, tick, decimals);
  }
  // The trader drags the trackbar to p.
  void Drag(int p) {
    controls.SetValue(kTrackbar, p);
    controls.Act({kTrackbar, ControlAction::ValueChanged});
  }
  std::string Text() const { return std::string(controls.Text(kEdit)); }

  ControlSet controls;
  testing::RecordingSpeaker speaker;
  PriceField field{controls, kEdit, kTrackbar, speaker};
};

TEST(PriceField, TrackbarPositionsAreTruncatedToTheTick) {
  struct Case {
    double low, high, tick;
    int position;
    const char* shown;
  };
  const Case cases[] = {
      {90.0, 110.0, 0.25, 333, "96.50"},  // 96.66 truncated
      {90.0, 110.0, 0.25, 0, "90.00"},
      {90.0, 110.0, 0.25, 1000, "110.00"},
      {90.0, 110.0, 0.25, 500, "100.00"},
      {90.0, 110.0, 0.25, 1012, "110.00"},  // beyond the end is the end
      {0.0, 1.0, 0.1, 300, "0.30"},         // 2.9999999999999996 ticks is 3
      {0.0, 1.0, 0.01, 70, "0.07"},
      {-5.0, 5.0, 0.5, 130, "-3.50"},  // -3.7 truncated towards zero
      {4490.0, 4530.0, 0.25, 999, "4529.75"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    Field f(c.low, c.high, c.tick);
    f.Drag(c.position);
    EXPECT_EQ(f.Text(), c.shown);
    EXPECT_EQ(f.field.TrackbarPosition(), std::min(c.position, 1000));
  }
}

TEST(PriceField, SettingAPriceTruncatesItAndMovesTheTrackbar) {
  Field f(90.0, 110.0, 0.25);
  f.field.SetPrice(100.37);
  EXPECT_EQ(f.Text(), "100.25");
  EXPECT_EQ(f.field.TrackbarPosition(), 513);
  // Outside the range nothing is shown: the box keeps what it had.
  f.field.SetPrice(120.0);
  EXPECT_EQ(f.Text(), "100.25");
  f.field.SetPrice(89.99);
  EXPECT_EQ(f.Text(), "100.25");
  EXPECT_TRUE(f.speaker.beeps.empty());
}

TEST(PriceField, WithoutATickSizeTheFieldWorksInWholePoints) {
  // A window opened before the contract details: last 100.37, span 10.
  Field f(90.37, 110.37, 0.0);
  f.field.SetPrice(100.37);
  EXPECT_EQ(f.Text(), "100.00");
  EXPECT_EQ(f.field.tick(), 1.0);
  for (int p : {1, 137, 333, 500, 999}) {
    f.Drag(p);
    const double price = std::stod(f.Text());
    EXPECT_EQ(price, static_cast<int>(price)) << p;
  }
}

TEST(PriceField, OneArrowKeyOfTheTrackbarIsATick) {
  struct Case {
    double low, high, tick;
    int steps;
  };
  const Case cases[] = {
      {90.0, 110.0, 0.25, 13},                            // 12.5 steps to the tick
      {80.0, 120.0, 0.25, 7},                             // 6.25
      {4000.0, 4020.0, 0.01, 1}, {90.0, 110.0, 0.0, 50},  // whole points
      {0.0, 1.0, 0.1, 100},                               // exactly 100, not 101
      {100.0, 100.0, 0.25, 1},                            // no range
  };
  for (const Case& c : cases) {
    Field f(c.low, c.high, c.tick);
    EXPECT_EQ(f.field.StepsPerTick(), c.steps) << c.low << ".." << c.high << " tick " << c.tick;
  }
  // From the middle, each such step shows the next tick.
  Field f(90.0, 110.0, 0.25);
  f.Drag(500);
  f.Drag(513);
  EXPECT_EQ(f.Text(), "100.25");
  f.Drag(526);
  EXPECT_EQ(f.Text(), "100.50");
}

TEST(PriceField, ASpanOfZeroFixesTheFieldAtTheReferencePrice) {
  Field f(100.0, 100.0, 0.25);
  f.field.SetPrice(100.0);
  EXPECT_EQ(f.Text(), "100.00");
  for (int p : {0, 250, 1000}) {
    f.Drag(p);
    EXPECT_EQ(f.Text(), "100.00") << p;
  }
}

// What the trader types stays as typed, key by key, and is checked when
// committed: the price it holds, or a beep with the text kept in the box.
TEST(PriceField, TypedAndPastedPricesAreTakenAsTypedOrRefusedWhole) {
  struct Case {
    const char* what;
    std::vector<std::string> texts;  // the box after each key (or one paste)
    std::optional<double> taken;     // what the commit gives
    int position;                    // the trackbar after the commit
  };
  // An exit window: 6040..6060, tick 0.25, "%.3f", the box at 6047.750.
  const Case cases[] = {
      {"select all, then type",
       {"6", "60", "605", "6057", "6057.", "6057.2", "6057.25"},
       6057.25,
       863},
      {"paste over a selection", {"6057.25"}, 6057.25, 863},
      {"paste with blanks", {" 6057.25 "}, 6057.25, 863},
      {"one digit overwritten", {"6047.50", "6048.50"}, 6048.5, 425},
      {"digits deleted, then typed", {"6047.7", "6047.", "6047", "604", "6045"}, 6045.0, 250},
      {"the low end", {"6040"}, 6040.0, 0},
      {"the high end as shown", {"6060.000"}, 6060.0, 1000},
      {"above the range", {"6070"}, std::nullopt, 388},
      {"below the range", {"604"}, std::nullopt, 388},
      {"off the tick grid", {"6057.30"}, std::nullopt, 388},
      {"a thousands separator", {"6,057.25"}, std::nullopt, 388},
      {"trailing letters", {"6057.25x"}, std::nullopt, 388},
      {"empty", {""}, std::nullopt, 388},
      {"a sign alone", {"-"}, std::nullopt, 388},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Field f(6040.0, 6060.0, 0.25, 3);
    f.field.SetPrice(6047.75);
    ASSERT_EQ(f.Text(), "6047.750");
    for (const std::string& text : c.texts) {
      ASSERT_TRUE(f.controls.Type(kEdit, text));
      EXPECT_EQ(f.Text(), text) << "the box is never rewritten while typing";
    }
    EXPECT_TRUE(f.speaker.beeps.empty()) << "typing a half price does not beep";
    const std::optional<double> taken = f.field.Commit();
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(f.Text(), c.texts.back()) << "a commit never puts another price in the box";
    EXPECT_EQ(f.speaker.beeps.size(), c.taken ? 0U : 1U);
    EXPECT_EQ(f.field.TrackbarPosition(), c.position);
    // A refused box has the focus, its text selected for mending.
    EXPECT_EQ(f.controls.focus_request().id, c.taken ? 0 : kEdit);
  }
}

TEST(PriceField, LeavingTheBoxChecksItOnce) {
  Field f(6040.0, 6060.0, 0.25, 3);
  f.field.SetPrice(6047.75);
  f.controls.Type(kEdit, "6057.30");
  f.controls.Act({kEdit, ControlAction::FocusLost});
  EXPECT_EQ(f.speaker.beeps.size(), 1U);
  EXPECT_EQ(f.Text(), "6057.30");
  // The focus stays where the trader took it.
  EXPECT_EQ(f.controls.focus_request().id, 0);
  // The click on the apply button that took the focus: refused, no second beep.
  EXPECT_FALSE(f.field.Commit());
  EXPECT_EQ(f.speaker.beeps.size(), 1U);
  // Pressed again, it beeps again.
  EXPECT_FALSE(f.field.Commit());
  EXPECT_EQ(f.speaker.beeps.size(), 2U);
  f.controls.Type(kEdit, "6057.25");
  f.controls.Act({kEdit, ControlAction::FocusLost});
  EXPECT_EQ(f.speaker.beeps.size(), 2U);
}

TEST(PriceField, TheTickKeysStepByWholeTicksWithinTheRange) {
  struct Case {
    const char* from;
    int ticks;
    const char* shown;
    bool beep;
  };
  const Case cases[] = {
      {"6047.750", 1, "6048.000", false}, {"6047.750", -1, "6047.500", false},
      {"6047.75", 10, "6050.250", false}, {"6047.30", 1, "6047.500", false},  // to the grid
      {"6047.30", -1, "6047.250", false}, {"6059.750", 1, "6060.000", false},
      {"6060.000", 1, "6060.000", true},  {"6040.000", -10, "6040.000", true},
      {"6057.25x", 1, "6048.000", false},  // no number: from the trackbar's price
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " " + std::to_string(c.ticks));
    Field f(6040.0, 6060.0, 0.25, 3);
    f.field.SetPrice(6047.75);
    f.controls.Type(kEdit, c.from);
    f.field.StepTicks(c.ticks);
    EXPECT_EQ(f.Text(), c.beep ? std::string(c.from) : std::string(c.shown));
    EXPECT_EQ(f.speaker.beeps.size(), c.beep ? 1U : 0U);
  }
}

TEST(PriceField, OnlyNumberKeysGoIntoTheBox) {
  Field f(90.0, 110.0, 0.25);
  for (char32_t key : {U'0', U'9', U'.', U'-', U'E', U'e', U'\b', U'\x7f', U'\t'}) {
    EXPECT_TRUE(f.field.AcceptsKey(key)) << static_cast<int>(key);
  }
  EXPECT_TRUE(f.speaker.beeps.empty());
  for (char32_t key : {U'a', U',', U' ', U'+', U'x', U'\u00e9'}) {
    EXPECT_FALSE(f.field.AcceptsKey(key)) << static_cast<int>(key);
  }
  EXPECT_EQ(f.speaker.beeps.size(), 6U);
}

}  // namespace
}  // namespace kestrun
