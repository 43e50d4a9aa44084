#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "broker/TickConflator.h"
#include "kit/Format.h"

namespace kestrun {
namespace {

using ::testing::ElementsAre;

std::vector<std::string> Delivered(TickConflator& c, int stop_after = -1) {
  std::vector<std::string> out;
  const auto more = [&] { return stop_after < 0 || static_cast<int>(out.size()) < stop_after; };
  c.Deliver(
      [&](int ticker, int type, double price, int can_auto) {
        out.push_back(Format("price %i %i %g %i", ticker, type, price, can_auto));
        return more();
      },
      [&](int ticker, int type, int size) {
        out.push_back(Format("size %i %i %i", ticker, type, size));
        return more();
      });
  return out;
}

TEST(TickConflator, TheNewestPriceAndSizePerTickerAndTypeInTheOrderTheyFirstCame) {
  TickConflator c;
  c.Price(1, 1, 100.00, 1);
  c.Size(1, 0, 5);
  c.Price(1, 2, 100.25, 1);
  c.Price(1, 1, 99.75, 0);
  c.Size(1, 0, 9);
  c.Size(1, 8, 1200);
  c.Price(2, 1, 50.5, 1);  // another ticker keeps its own
  c.Size(1, 8, 1210);
  EXPECT_THAT(Delivered(c), ElementsAre("price 1 1 99.75 0", "size 1 0 9", "price 1 2 100.25 1",
                                        "size 1 8 1210", "price 2 1 50.5 1"));
  EXPECT_TRUE(c.empty());
  EXPECT_TRUE(Delivered(c).empty());
}

// Every trade's size reaches what adds them up, summed per price; the last
// price and the last size delivered are the newest trade's.
TEST(TickConflator, TradesAreSummedPerPriceTheNewestLast) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, int>> trades;  // last price, then its size
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"one trade", {{100.0, 3}}, {"price 1 4 100 0", "size 1 5 3"}},
      {"three at one price: the sum, then the newest's own size",
       {{100.0, 3}, {100.0, 4}, {100.0, 2}},
       {"price 1 4 100 0", "size 1 5 7", "size 1 5 2"}},
      {"back to an earlier price: that price is the newest",
       {{100.0, 3}, {100.25, 4}, {100.0, 2}},
       {"price 1 4 100.25 0", "size 1 5 4", "price 1 4 100 0", "size 1 5 3", "size 1 5 2"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TickConflator c;
    for (const auto& [price, size] : k.trades) {
      c.Price(1, TickConflator::kLastPrice, price, 0);
      c.Size(1, TickConflator::kLastSize, size);
    }
    EXPECT_EQ(Delivered(c), k.expected);
  }
}

TEST(TickConflator, SizesBeforeAnyLastPriceBelongToThePriceAlreadyShown) {
  TickConflator c;
  c.Size(1, TickConflator::kLastSize, 2);  // the second report of a trade read before
  c.Price(1, TickConflator::kLastPrice, 101.0, 0);
  c.Size(1, TickConflator::kLastSize, 6);
  EXPECT_THAT(Delivered(c), ElementsAre("size 1 5 2", "price 1 4 101 0", "size 1 5 6"));
}

TEST(TickConflator, ASinkThatStopsDropsTheRest) {
  TickConflator c;
  c.Price(1, 1, 100.0, 1);
  c.Price(1, 2, 100.25, 1);
  c.Price(1, TickConflator::kLastPrice, 100.0, 0);
  c.Size(1, TickConflator::kLastSize, 1);
  EXPECT_THAT(Delivered(c, 1), ElementsAre("price 1 1 100 1"));
  EXPECT_TRUE(c.empty());
}

TEST(TickConflator, AnAbsurdSumSaturates) {
  TickConflator c;
  c.Price(1, TickConflator::kLastPrice, 100.0, 0);
  c.Size(1, TickConflator::kLastSize, 2'000'000'000);
  c.Size(1, TickConflator::kLastSize, 2'000'000'000);
  c.Size(1, TickConflator::kLastSize, 1);
  EXPECT_THAT(Delivered(c), ElementsAre("price 1 4 100 0", "size 1 5 2147483647", "size 1 5 1"));
}

}  // namespace
}  // namespace kestrun
