// The journal window's rows: the numbers as the trips hold them.
#include <gtest/gtest.h>

#include <string>

#include "trading/TradeJournal.h"
#include "ui/CDlgJournal.h"

namespace kestrun {
namespace {

ExecutionEvent Fill(const char* id, const char* side, int shares, double price) {
  ExecutionEvent e;
  e.execution_id = id;
  e.account = "DU1000001";
  e.side = side;
  e.shares = shares;
  e.price = price;
  e.time = "20270305  10:00:00";
  return e;
}

// Prices and points keep the digits they have: a 1/8 or 1/64 tick is not
// cut to two places, and whole prices still show two.
TEST(JournalWindow, PricesAndPointsShowTheDigitsTheyHave) {
  struct Case {
    double entry;
    double exit;
    const char* entry_text;
    const char* exit_text;
    const char* points_text;
  };
  const Case cases[] = {
      {100.0, 100.125, "100.00", "100.125", "+0.125"},
      {6062.25, 6060.5, "6062.25", "6060.50", "-1.75"},
      {110.015625, 110.0, "110.015625", "110.00", "-0.015625"},
      {50.0, 52.0, "50.00", "52.00", "+2.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points_text);
    TradeJournal journal([] { return 1.0; }, nullptr);
    journal.OnExecution(TwsIndex::Tws1, Fill("a", "BOT", 1, c.entry));
    journal.OnCommission(TwsIndex::Tws1, "a", 1.25);
    journal.OnExecution(TwsIndex::Tws1, Fill("b", "SLD", 1, c.exit));
    journal.OnCommission(TwsIndex::Tws1, "b", 1.25);
    CDlgJournal window(journal);
    ASSERT_EQ(window.trades().RowCount(), 1);
    EXPECT_EQ(window.trades().Text(0, CDlgJournal::kColEntry), c.entry_text);
    EXPECT_EQ(window.trades().Text(0, CDlgJournal::kColExit), c.exit_text);
    EXPECT_EQ(window.trades().Text(0, CDlgJournal::kColPoints), c.points_text);
    EXPECT_EQ(window.trades().Text(0, CDlgJournal::kColCommission), "2.50");
  }
}

}  // namespace
}  // namespace kestrun
