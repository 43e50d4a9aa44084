// The price field: trackbar positions and their truncation to the tick, the
// window before a tick size is known, typing with its key filter and its
// clamping to the range.

#include <gtest/gtest.h>

#include <string>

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

TEST(PriceField, TypedPricesBeyondTheRangeBeepAndBecomeTheBound) {
  struct Case {
    const char* typed;
    const char* shown;
    bool beep;
    int position;
  };
  const Case cases[] = {
      {"96.5", "96.5", false, 325}, {"112", "110.000", true, 1000},
      {"85.25", "90.000", true, 0}, {"", "90.000", true, 0},  // an empty box reads as 0
      {"1E2", "1E2", false, 500},                             // the exponent is a number too
      {"-", "90.000", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Field f(90.0, 110.0, 0.25, 3);
    ASSERT_TRUE(f.controls.Type(kEdit, c.typed));
    EXPECT_EQ(f.Text(), c.shown);
    EXPECT_EQ(f.speaker.beeps.size(), c.beep ? 1U : 0U);
    EXPECT_EQ(f.field.TrackbarPosition(), c.position);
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
