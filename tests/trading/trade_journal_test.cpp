// Round trips from executions: how a trip ends, partial exits, repeated
// executions, a reverse in one fill, and the CSV line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trading/TradeJournal.h"

namespace kestrun {
namespace {

struct Fill {
  int order_id;
  const char* side;
  int shares;
  double price;
  const char* exec_id;
};

struct JournalCase {
  const char* name;
  std::vector<Fill> fills;
  int trips;
  ClosedBy last_closed_by;
  double last_points;
  double last_currency;
  int open_after;
};

// Entry 10, stops 11/12, targets 21/22 (point value 50).
AccountSlot Slot() {
  AccountSlot a;
  a.entryOrderId = 10;
  a.stopOrderId[1] = 11;
  a.stopOrderId[2] = 12;
  a.limitOrderId[1] = 21;
  a.limitOrderId[2] = 22;
  return a;
}

class TradeJournalTable : public ::testing::TestWithParam<JournalCase> {};

TEST_P(TradeJournalTable, TripsFromFills) {
  const JournalCase& c = GetParam();
  std::vector<RoundTrip> written;
  TradeJournal journal([] { return 50.0; }, [&](const RoundTrip& t) { written.push_back(t); });
  const AccountSlot slot = Slot();
  journal.RememberOrders(TwsIndex::Tws2, slot);
  int n = 0;
  for (const Fill& f : c.fills) {
    ExecutionEvent e;
    e.order_id = f.order_id;
    e.side = f.side;
    e.shares = f.shares;
    e.price = f.price;
    e.execution_id = f.exec_id;
    e.account = "DU1000002";
    e.time = "20270305  10:0" + std::to_string(n++) + ":00";
    journal.OnExecution(TwsIndex::Tws2, e);
    journal.OnCommission(TwsIndex::Tws2, f.exec_id, 0.0);  // as a console reports it
  }
  ASSERT_EQ(static_cast<int>(journal.trips().size()), c.trips);
  EXPECT_EQ(written.size(), journal.trips().size());
  EXPECT_EQ(journal.OpenPosition(TwsIndex::Tws2), c.open_after);
  if (c.trips == 0) return;
  const RoundTrip& t = journal.trips().back();
  EXPECT_EQ(t.closed_by, c.last_closed_by);
  EXPECT_DOUBLE_EQ(t.points, c.last_points);
  EXPECT_DOUBLE_EQ(t.currency, c.last_currency);
  EXPECT_EQ(t.account, "DU1000002");
  EXPECT_EQ(t.tws, TwsIndex::Tws2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TradeJournalTable,
    ::testing::Values(
        JournalCase{"StopExit",
                    {{10, "BOT", 2, 100.0, "a"}, {11, "SLD", 2, 98.0, "b"}},
                    1,
                    ClosedBy::Stop,
                    -2.0,
                    -200.0,
                    0},
        JournalCase{"TargetExitOfAShort",
                    {{10, "SLD", 2, 100.0, "a"}, {21, "BOT", 2, 97.5, "b"}},
                    1,
                    ClosedBy::Target,
                    2.5,
                    250.0,
                    0},
        // Two pairs: one target fills, then the other pair's stop; the trip
        // ends with the stop, at the average of both exits.
        JournalCase{
            "SplitExits",
            {{10, "BOT", 2, 100.0, "a"}, {21, "SLD", 1, 104.0, "b"}, {12, "SLD", 1, 98.0, "c"}},
            1,
            ClosedBy::Stop,
            1.0,
            100.0,
            0},
        // Partial entry fills average; an exit order the program never placed.
        JournalCase{
            "ScaledEntryOtherExit",
            {{10, "BOT", 1, 100.0, "a"}, {10, "BOT", 1, 101.0, "b"}, {99, "SLD", 2, 101.5, "c"}},
            1,
            ClosedBy::Other,
            1.0,
            100.0,
            0},
        // The console repeats an execution when asked again: it counts once.
        JournalCase{
            "RepeatedExecution",
            {{10, "BOT", 2, 100.0, "a"}, {10, "BOT", 2, 100.0, "a"}, {11, "SLD", 2, 99.0, "b"}},
            1,
            ClosedBy::Stop,
            -1.0,
            -100.0,
            0},
        // One closing order that goes through flat: the trip ends as a
        // reverse and the rest opens the other side.
        JournalCase{"ReverseInOneFill",
                    {{10, "BOT", 2, 100.0, "a"}, {10, "SLD", 4, 101.0, "b"}},
                    1,
                    ClosedBy::Reverse,
                    1.0,
                    100.0,
                    -2},
        JournalCase{"StillOpen",
                    {{10, "BOT", 2, 100.0, "a"}, {21, "SLD", 1, 102.0, "b"}},
                    0,
                    ClosedBy::Other,
                    0,
                    0,
                    1}),
    [](const ::testing::TestParamInfo<JournalCase>& info) { return std::string(info.param.name); });

TEST(TradeJournal, AReverseClickMarksTheNextCloseOfEachAccount) {
  TradeJournal journal([] { return 1.0; }, nullptr);
  journal.RememberOrders(TwsIndex::Tws1, Slot());
  ExecutionEvent e;
  e.order_id = 10;
  e.side = "BOT";
  e.shares = 2;
  e.price = 50.0;
  e.execution_id = "1";
  journal.OnExecution(TwsIndex::Tws1, e);
  // A reverse goes out as a close, then an opening order.
  journal.ExpectReverse(true);
  e.order_id = 30;
  e.side = "SLD";
  e.execution_id = "2";
  journal.RememberOrders(TwsIndex::Tws1, [] {
    AccountSlot a;
    a.entryOrderId = 30;
    return a;
  }());
  journal.OnExecution(TwsIndex::Tws1, e);
  for (const char* id : {"1", "2"}) journal.OnCommission(TwsIndex::Tws1, id, 0.0);
  ASSERT_EQ(journal.trips().size(), 1u);
  EXPECT_EQ(journal.trips()[0].closed_by, ClosedBy::Reverse);
}

// The console's record, asked for again: fills of an earlier run or older
// than what this run saw live change nothing; the fill missed while the
// link was down closes the trip.
TEST(TradeJournal, ReportedExecutionsAddOnlyWhatWasMissed) {
  TradeJournal journal([] { return 50.0; }, nullptr);
  journal.RememberOrders(TwsIndex::Tws1, Slot());
  const auto fill = [](int order_id, const char* side, const char* id, const char* time) {
    ExecutionEvent e;
    e.order_id = order_id;
    e.side = side;
    e.shares = 2;
    e.price = 100.0;
    e.execution_id = id;
    e.time = time;
    return e;
  };
  // Before any live fill of this run: the day's earlier trips.
  journal.OnReportedExecution(TwsIndex::Tws1, fill(5, "BOT", "old1", "20270305  09:00:00"));
  EXPECT_EQ(journal.OpenPosition(TwsIndex::Tws1), 0);
  journal.OnExecution(TwsIndex::Tws1, fill(10, "BOT", "a", "20270305  10:00:00"));
  journal.OnReportedExecution(TwsIndex::Tws1, fill(5, "SLD", "old2", "20270305  09:30:00"));
  journal.OnReportedExecution(TwsIndex::Tws1, fill(10, "BOT", "a", "20270305  10:00:00"));
  EXPECT_EQ(journal.OpenPosition(TwsIndex::Tws1), 2);
  EXPECT_TRUE(journal.trips().empty());
  journal.OnReportedExecution(TwsIndex::Tws1, fill(21, "SLD", "b", "20270305  10:02:00"));
  EXPECT_EQ(journal.OpenPosition(TwsIndex::Tws1), 0);
  for (const char* id : {"a", "b"}) journal.OnCommission(TwsIndex::Tws1, id, 0.0);
  ASSERT_EQ(journal.trips().size(), 1u);
  EXPECT_EQ(journal.trips()[0].closed_by, ClosedBy::Target);
}

TEST(TradeJournal, CsvLineQuotesAndDefusesText) {
  RoundTrip t;
  t.account = "=HYPERLINK(\"x\")";
  t.direction = -1;
  t.quantity = 3;
  t.entry_time = "20270305  10:00:00";
  t.exit_time = "20270305  10:05:00";
  t.entry_average = 6062.25;
  t.exit_average = 6060.5;
  t.points = 1.75;
  t.currency = 262.5;
  t.closed_by = ClosedBy::Target;
  EXPECT_EQ(JournalCsvLine(t),
            "\"'=HYPERLINK(\"\"x\"\")\",short,3,20270305  10:00:00,20270305  "
            "10:05:00,6062.25,6060.5,1.75,262.50,"
            "target,0.00,0.00");
  EXPECT_EQ(JournalCsvHeader(),
            "account,side,quantity,entry_time,exit_time,entry_average,exit_average,points,profit_"
            "loss,closed_by,commission,net_profit_loss");
  t.commission = 4.5;
  t.net = 258.0;
  EXPECT_EQ(JournalCsvLine(t).substr(JournalCsvLine(t).rfind("target")), "target,4.50,258.00");
}

// Commissions come after their executions, from the console's reports: a
// trip is handed on once each of its executions has one, with the profit
// or loss after them; a reversing fill's commission is shared by the trip
// it ends and the one it opens.
TEST(TradeJournal, TripsCarryTheirCommissionsAndTheNetResult) {
  struct Event {
    const char* exec_id;  // an execution, or with a commission a report
    const char* side;     // nullptr: a commission report
    int shares;
    double price_or_commission;
  };
  struct Case {
    const char* what;
    std::vector<Event> events;
    std::vector<double> commissions;  // of the trips handed on, in order
    std::vector<double> nets;
  };
  const Case cases[] = {
      {"reports after each execution",
       {{"a", "BOT", 2, 100.0},
        {"a", nullptr, 0, 4.0},
        {"b", "SLD", 2, 101.0},
        {"b", nullptr, 0, 4.0}},
       {8.0},
       {92.0}},
      {"a report repeated",
       {{"a", "BOT", 1, 100.0},
        {"a", nullptr, 0, 2.0},
        {"a", nullptr, 0, 2.0},
        {"b", "SLD", 1, 100.5},
        {"b", nullptr, 0, 2.0}},
       {4.0},
       {21.0}},
      {"a reverse shares its commission",
       {{"a", "BOT", 1, 100.0},
        {"a", nullptr, 0, 2.0},
        {"r", "SLD", 2, 99.0},
        {"r", nullptr, 0, 4.0},
        {"c", "BOT", 1, 98.0},
        {"c", nullptr, 0, 2.0}},
       {4.0, 4.0},
       {-54.0, 46.0}},
      {"a report that never comes",
       {{"a", "BOT", 1, 100.0},
        {"a", nullptr, 0, 2.0},
        {"b", "SLD", 1, 101.0},
        {"c", "BOT", 1, 101.0}},
       {2.0},
       {48.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<RoundTrip> written;
    TradeJournal journal([] { return 50.0; }, [&](const RoundTrip& t) { written.push_back(t); });
    for (const Event& e : c.events) {
      if (e.side == nullptr) {
        journal.OnCommission(TwsIndex::Tws1, e.exec_id, e.price_or_commission);
        continue;
      }
      ExecutionEvent x;
      x.execution_id = e.exec_id;
      x.side = e.side;
      x.shares = e.shares;
      x.price = e.price_or_commission;
      x.account = "DU1000001";
      x.time = "20270305  10:00:00";
      journal.OnExecution(TwsIndex::Tws1, x);
    }
    ASSERT_EQ(written.size(), c.commissions.size());
    ASSERT_EQ(journal.trips().size(), c.commissions.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
      EXPECT_DOUBLE_EQ(written[i].commission, c.commissions[i]) << i;
      EXPECT_DOUBLE_EQ(written[i].net, c.nets[i]) << i;
      EXPECT_DOUBLE_EQ(written[i].net, written[i].currency - written[i].commission) << i;
    }
  }
  // Nothing is handed on before its closing execution's commission has come.
  std::vector<RoundTrip> written;
  TradeJournal journal([] { return 50.0; }, [&](const RoundTrip& t) { written.push_back(t); });
  ExecutionEvent x;
  x.execution_id = "a";
  x.side = "BOT";
  x.shares = 1;
  x.price = 100.0;
  journal.OnExecution(TwsIndex::Tws1, x);
  journal.OnCommission(TwsIndex::Tws1, "a", 2.0);
  x.execution_id = "b";
  x.side = "SLD";
  journal.OnExecution(TwsIndex::Tws1, x);
  EXPECT_TRUE(written.empty());
  journal.OnCommission(TwsIndex::Tws1, "b", 2.0);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_DOUBLE_EQ(written[0].net, -4.0);
}

// A text cell never reaches a spreadsheet as a formula, however the console
// or the trader dressed it: control characters go first, then a leading
// formula sign is defused.
TEST(TradeJournal, CsvCellsWithLeadingControlCharactersAreDefused) {
  struct Case {
    const char* account;
    const char* cell;
  };
  const Case cases[] = {
      {"\t=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"\x01=1+2", "'=1+2"},
      {"\r\n+SUM(A1)", "'+SUM(A1)"},
      {"\x1f\x02-3", "'-3"},
      {"\x7f@cmd", "'@cmd"},
      {"DU1\t000001", "DU1000001"},
      {"", ""},
  };
  for (const Case& c : cases) {
    RoundTrip t;
    t.account = c.account;
    const std::string line = JournalCsvLine(t);
    EXPECT_EQ(line.substr(0, line.find(",long,")), c.cell) << c.account;
  }
}

}  // namespace
}  // namespace kestrun
