/*
 * Sets up the quote list on an empty report list and checks its columns, row labels and a sample
 * of its colours.
 */
#include "marketdata/QuoteList.h"

#include <gtest/gtest.h>

namespace kestrun {
namespace {

TEST(QuoteList, FreshListHasSixColumnsTwoRowsAndTheirColours) {
  ReportList list;
  // 503 is five visible columns of 100 with 3 over, so the remainder shows up in the last width.
  SetUpQuoteList(list, 503);
  ASSERT_EQ(list.ColumnCount(), 6);
  const char* headers[] = {"", "1Tick dn", "Bid", "Last", "Ask", "1Tick up"};
  const int widths[] = {0, 100, 100, 100, 100, 103};  // the last takes the remainder
  for (int c = 0; c < 6; ++c) {
    EXPECT_EQ(list.Column(c).header, headers[c]);
    EXPECT_EQ(list.Column(c).width_px, widths[c]);
    EXPECT_EQ(list.Column(c).align, Align::Center);
  }
  ASSERT_EQ(list.RowCount(), 2);
  // Column 0 has zero width but still holds the row labels.
  EXPECT_EQ(list.Text(0, 0), "P");
  EXPECT_EQ(list.Text(1, 0), "S");
  EXPECT_EQ(list.TextColorAt(0, 2), palette::kBlue);
  EXPECT_EQ(list.BackgroundAt(1, 3), palette::kRose);
  EXPECT_EQ(list.ListBackground(), palette::kRose);
}

}  // namespace
}  // namespace kestrun
