// Cancelling and moving working orders: the Cancel button, the entry prices
// applied to the working entries (or preset for the next one), and the exit
// price window's buttons, against the simulated consoles.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/trading/price_world.h"

namespace kestrun {
namespace {

using testing::PriceWorld;
namespace cat = catalogue;
namespace mw = main_window;

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines) {
    if (l == line) return true;
  }
  return false;
}

TEST(CancelEntryOrders, TheEnabledAccountsWorkingEntryGoesAndTheOthersAreTold) {
  PriceWorld w(2);
  const int id1 = w.RestLimitEntry("5990.00");
  const int id2 = w.slot(2).entryOrderId;
  ASSERT_TRUE(w.WorkingAtConsole(1, id1));
  ASSERT_TRUE(w.WorkingAtConsole(2, id2));
  EXPECT_FALSE(w.ButtonEnabled(mw::kLongEntry));
  w.orders_list.SetCheck(1, 0, false);  // account 2 unticked
  w.status.Clear();

  w.cancel.CancelEntryOrders();
  w.Pump();

  EXPECT_FALSE(w.WorkingAtConsole(1, id1));
  EXPECT_TRUE(w.WorkingAtConsole(2, id2));  // not enabled: left alone
  EXPECT_EQ(w.status.Texts(),
            (std::vector<std::string>{"TWS1: Canceling Order " + std::to_string(id1),
                                      "TWS2: No order to cancel"}));
  EXPECT_EQ(w.status.lines[0].second, StatusKind::Info);
  EXPECT_EQ(w.status.lines[1].second, StatusKind::Notice);
  EXPECT_EQ(w.slot(1).entryOrderId, 0);
  EXPECT_EQ(w.ticket(1, OrderKind::Main).limitPrice, 0.0);
  EXPECT_EQ(w.StoredInt(cat::LastOrderId(TwsIndex::Tws1)), 0);
  EXPECT_EQ(w.StoredInt(cat::LastOrderId(TwsIndex::Tws2)), id2);
  // Once its console has cancelled it, the ticked account is flat: the
  // buttons show the entries.
  for (int id = mw::kLongEntry; id <= mw::kReverseLong; ++id)
    EXPECT_EQ(w.ButtonEnabled(id), id == mw::kLongEntry || id == mw::kShortEntry) << id;
}

TEST(CancelEntryOrders, AnEntryTheConsoleReportsFilledIsNotCancelledAndKeepsItsId) {
  PriceWorld w(1);
  const int id = w.RestLimitEntry("6001.00");  // above the ask: fills at once
  w.Pump();
  ASSERT_EQ(w.Position(1), 2.0);
  w.status.Clear();
  w.events.errors.clear();
  w.cancel.CancelEntryOrders();
  w.Pump();
  EXPECT_EQ(w.status.Texts(), std::vector<std::string>{"TWS1: No order to cancel"});
  EXPECT_EQ(w.slot(1).entryOrderId, id);
  EXPECT_EQ(w.StoredInt(cat::LastOrderId(TwsIndex::Tws1)), id);
  EXPECT_TRUE(w.events.errors.empty()) << w.events.errors.front();
}

TEST(CancelEntryOrders, OneLinkedAccountSaysNothingAboutTheOthers) {
  PriceWorld w(1);
  w.cancel.CancelEntryOrders();
  EXPECT_EQ(w.status.Texts(), std::vector<std::string>{"TWS1: No order to cancel"});
}

TEST(CancelEntryOrders, ALinkThatIsDownKeepsTheIdOfTheOrderStillWorking) {
  PriceWorld w(1);
  const int id = w.RestLimitEntry("5990.00");
  w.link(1).disconnect();
  w.Pump();
  w.status.Clear();
  w.cancel.CancelEntryOrders();
  EXPECT_EQ(w.slot(1).entryOrderId, id);
  EXPECT_EQ(w.StoredInt(cat::LastOrderId(TwsIndex::Tws1)), id);
  EXPECT_FALSE(w.HasLine("TWS1: Canceling Order " + std::to_string(id)));
  EXPECT_TRUE(Has(w.events.errors, "TWS1 -1 504 Not connected"));
}

// A working entry of each type moves under its own id on every account.
TEST(ApplyEntryPrices, WorkingEntriesAreResentUnderTheirIdsOnEveryAccount) {
  struct Case {
    const char* type;
    const char* limit_text;
    const char* stop_text;
    double limit, stop;  // what the console then holds
    const char* log1;
  };
  const Case cases[] = {
      {"LMT", "5992.50", "0", 5992.50, 0.0, "Tws1: New limit price: 5992.50"},
      {"MIT", "0", "5993.75", 0.0, 5993.75, "Tws1: New MIT price: 5993.75"},
      {"LIT", "5991.00", "5992.00", 5991.00, 5992.00,
       "Tws1: New LIT price: 5992.00. New limit price: 5991.00"},
  };
  for (const int accounts : {1, 3}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.type) + " on " + std::to_string(accounts));
      PriceWorld w(accounts);
      w.PickType(c.type);
      // LIT and MIT buy below the market once it trades down to the trigger.
      w.SetTexts("5990.00", "5990.00");
      w.Enter(ActionButton::LongEntry);
      std::vector<int> ids;
      for (int n = 1; n <= accounts; ++n) {
        ids.push_back(w.slot(n).entryOrderId);
        ASSERT_TRUE(w.WorkingAtConsole(n, ids.back())) << n;
      }
      w.status.Clear();

      w.SetTexts(c.limit_text, c.stop_text);
      w.prices.ApplyEntryPrices();
      w.Pump();

      for (int n = 1; n <= accounts; ++n) {
        const sim::SimOrder* o = w.AtConsole(n, ids[static_cast<std::size_t>(n - 1)]);
        ASSERT_NE(o, nullptr);
        EXPECT_TRUE(o->IsWorking()) << n;
        EXPECT_EQ(o->request.order_type, c.type);
        EXPECT_EQ(o->request.action, "BUY");
        EXPECT_EQ(o->request.quantity, 2);
        if (c.limit > 0.0) {
          EXPECT_EQ(o->request.limit_price, c.limit);
        }
        if (c.stop > 0.0) {
          EXPECT_EQ(o->request.aux_price, c.stop);
        }
        EXPECT_EQ(w.slot(n).entryOrderId, ids[static_cast<std::size_t>(n - 1)]);
        EXPECT_EQ(w.ticket(n, OrderKind::Main).limitPrice, c.limit);
        EXPECT_EQ(w.ticket(n, OrderKind::Main).auxPrice, c.stop);
      }
      EXPECT_TRUE(w.Logged(c.log1));
      if (accounts == 3) {
        std::string log3 = c.log1;
        log3.replace(0, 4, "Tws3");
        EXPECT_TRUE(w.Logged(log3)) << log3;
      }
      // The log only: nothing in the status window, and no refusal.
      EXPECT_TRUE(w.TradeLines().empty()) << w.TradeLines().front();
      EXPECT_TRUE(w.events.errors.empty()) << w.events.errors.front();
    }
  }
}

TEST(ApplyEntryPrices, WithoutAWorkingEntryThePricesArePresetForTheNextOne) {
  PriceWorld w(2);
  w.PickType("LMT");
  w.SetTexts("5994.25", "0");
  w.prices.ApplyEntryPrices();
  w.Pump();
  EXPECT_EQ(w.status.log, std::vector<std::string>{"Tws1: Limit price set: 5994.25"});
  EXPECT_TRUE(w.console(1).engine().WorkingOrders(std::nullopt).empty());
  EXPECT_EQ(w.ticket(1, OrderKind::Main).limitPrice, 5994.25);
  EXPECT_EQ(w.ticket(2, OrderKind::Main).limitPrice, 0.0);  // account 2 has no working entry

  w.Enter(ActionButton::LongEntry);
  for (int n = 1; n <= 2; ++n) {
    const sim::SimOrder* o = w.AtConsole(n, w.slot(n).entryOrderId);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->request.limit_price, 5994.25) << n;
  }
}

TEST(ApplyEntryPrices, RefusedAtMarketAndInPosition) {
  PriceWorld w(1);
  w.PickType("MKT");
  w.SetTexts("5994.25", "0");
  w.prices.ApplyEntryPrices();
  EXPECT_EQ(w.status.Texts(),
            std::vector<std::string>{std::string(PriceAdjustment::kNotForMarket)});

  w.status.Clear();
  w.PickType("LMT");
  w.slot(1).position = 2;
  w.prices.ApplyEntryPrices();
  EXPECT_EQ(w.status.Texts(), std::vector<std::string>{std::string(PriceAdjustment::kInPosition)});
  EXPECT_EQ(w.status.lines[0].second, StatusKind::Notice);
  EXPECT_TRUE(w.status.log.empty());
  // The texts stay for the next time.
  EXPECT_EQ(w.shared.entryLimitPriceText, "5994.25");
}

TEST(ApplyEntryPrices, AWorkingEntryIsNotMovedToNoPrice) {
  PriceWorld w(1);
  const int id = w.RestLimitEntry("5990.00");
  w.status.Clear();
  w.SetTexts("", "0");  // a field that showed nothing
  w.prices.ApplyEntryPrices();
  w.Pump();
  EXPECT_EQ(w.AtConsole(1, id)->request.limit_price, 5990.00);
  EXPECT_TRUE(w.HasLine(std::string(PriceAdjustment::kNoPrice)));
}

// New prices for an entry its console has not answered yet wait for the
// answer: nothing goes under the entry's id before it (a refused entry
// would take them for a new order under a used id, 103); they go out once
// the console reports the entry working, and are dropped, told, once it
// refuses it.
TEST(ApplyEntryPrices, NewPricesForAnEntryNotAnsweredYetWaitForTheConsolesAnswer) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused" : "working");
    PriceWorld w(1);
    w.PickType("LMT");
    w.SetTexts("5990.00", "0");
    w.console(1).SetStalled(true);
    if (refused) w.console(1).engine().RefuseNext(sim::RefusedRequest::NewOrder, 201);
    w.Enter(ActionButton::LongEntry);
    const int id = w.slot(1).entryOrderId;
    ASSERT_NE(id, 0);
    w.SetTexts("5991.50", "0");
    w.prices.ApplyEntryPrices();
    w.Pump();
    EXPECT_TRUE(
        w.HasLine(Format("TWS1: the console has not answered entry %i yet: its new prices "
                         "go out once it reports it working",
                         id)));
    w.console(1).SetStalled(false);
    w.Pump();
    w.timers.AdvanceMs(PriceAdjustment::kSettle_ms);
    w.Pump();
    // One refusal at the most, the entry's own.
    ASSERT_EQ(w.console(1).engine().refusals().size(), refused ? 1u : 0u);
    if (refused) {
      EXPECT_TRUE(
          w.HasLine(Format("TWS1: the console refused entry %i (code 201): its new prices "
                           "are dropped, the entry was never working",
                           id)));
      EXPECT_EQ(w.slot(1).entryOrderId, 0);
    } else {
      const sim::SimOrder* o = w.AtConsole(1, id);
      ASSERT_NE(o, nullptr);
      EXPECT_TRUE(o->IsWorking());
      EXPECT_EQ(o->request.limit_price, 5991.50);
      EXPECT_TRUE(w.HasLine(
          Format("TWS1: the console reports entry %i working: its new prices are sent", id)));
      EXPECT_TRUE(w.events.errors.empty()) << w.events.errors.front();
    }
  }
}

// Prices that waited for an entry the trader cancelled meanwhile, or that
// filled, are not sent: the entry no longer rests.
TEST(ApplyEntryPrices, WaitingPricesForAnEntryThatNoLongerRestsAreDropped) {
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "cancelled" : "filled");
    PriceWorld w(1);
    w.PickType("LMT");
    // Marketable: it fills on arrival.
    w.SetTexts(cancel ? "5990.00" : "6000.25", "0");
    w.console(1).SetStalled(true);
    w.Enter(ActionButton::LongEntry);
    const int id = w.slot(1).entryOrderId;
    w.SetTexts("5991.50", "0");
    w.prices.ApplyEntryPrices();
    if (cancel) w.cancel.CancelEntryOrders();
    w.console(1).SetStalled(false);
    w.Pump();
    w.timers.AdvanceMs(PriceAdjustment::kSettle_ms);
    w.Pump();
    EXPECT_TRUE(
        w.HasLine(Format("TWS1: entry %i is not working: its new prices are not sent", id)));
    EXPECT_FALSE(w.HasLine(
        Format("TWS1: the console reports entry %i working: its new prices are sent", id)));
    const sim::SimOrder* o = w.AtConsole(1, id);
    ASSERT_NE(o, nullptr);
    EXPECT_FALSE(o->IsWorking());
    EXPECT_NE(o->request.limit_price, 5991.50);
    EXPECT_TRUE(w.events.errors.empty() || cancel) << w.events.errors.front();
  }
}

TEST(ApplyEntryPrices, AfterARestartTheStoredEntriesAreTheWorkingOnes) {
  PriceWorld w(2);
  w.PickType("MIT");
  w.SetTexts("0", "5990.00");
  w.Enter(ActionButton::LongEntry);
  const int id1 = w.slot(1).entryOrderId;
  const int id2 = w.slot(2).entryOrderId;
  // A new run: nothing in memory but the stored ids and action.
  for (int n = 1; n <= 2; ++n) {
    w.slot(n).entryOrderId = 0;
    w.ticket(n, OrderKind::Main).action.reset();
  }
  w.SetTexts("0", "5991.50");
  w.prices.ApplyEntryPrices();
  w.Pump();
  EXPECT_EQ(w.AtConsole(1, id1)->request.aux_price, 5991.50);
  EXPECT_EQ(w.AtConsole(2, id2)->request.aux_price, 5991.50);
  EXPECT_TRUE(w.events.errors.empty()) << w.events.errors.front();
}

TEST(EntryPriceWindow, OpensAroundTheLastPriceWithTheKeysOfItsButtons) {
  PriceWorld w(1);
  w.market.tickerActive = false;
  w.prices.OpenEntryPriceWindow();
  EXPECT_EQ(w.prices.entry_window(), nullptr);
  EXPECT_TRUE(w.HasLine(std::string(PriceAdjustment::kNoActiveTicker)));

  w.market.tickerActive = true;
  w.market.last = 100.00;
  w.market.tickSize = 0.25;
  w.prices.OpenEntryPriceWindow();
  CDlgSLEntry* win = w.prices.entry_window();
  ASSERT_NE(win, nullptr);
  EXPECT_TRUE(w.windows.IsVisible(*win));
  EXPECT_EQ(win->limit_field().low(), 90.0);
  EXPECT_EQ(win->stop_field().high(), 110.0);
  EXPECT_EQ(win->limit_field().Text(), "100.00");
  win->controls().SetValue(CDlgSLEntry::kLimitTrackbar, 333);
  win->controls().Act({CDlgSLEntry::kLimitTrackbar, ControlAction::ValueChanged});
  EXPECT_EQ(win->limit_field().Text(), "96.50");

  // Opening again only raises it, with the field as it was.
  w.prices.OpenEntryPriceWindow();
  EXPECT_EQ(w.prices.entry_window(), win);
  EXPECT_EQ(win->limit_field().Text(), "96.50");
}

TEST(EntryPriceWindow, EnterAdjustsAndClosesEscCancelsTheWorkingEntries) {
  PriceWorld w(1);
  const int id = w.RestLimitEntry("5990.00");

  w.prices.OpenEntryPriceWindow();
  CDlgSLEntry* win = w.prices.entry_window();
  ASSERT_NE(win, nullptr);
  win->controls().Type(CDlgSLEntry::kLimitEdit, "5993.25");
  win->controls().on_event(ControlEvent{0, ControlAction::KeyEnter});
  w.Pump();
  EXPECT_EQ(w.prices.entry_window(), nullptr);
  EXPECT_EQ(w.main_window_focused, 1);
  EXPECT_EQ(w.AtConsole(1, id)->request.limit_price, 5993.25);
  EXPECT_EQ(w.shared.entryLimitPriceText, "5993.25");

  w.prices.OpenEntryPriceWindow();
  // Opened again, the limit field starts from the entry's price.
  EXPECT_EQ(w.prices.entry_window()->limit_field().Text(), "5993.25");
  w.prices.entry_window()->controls().on_event(ControlEvent{0, ControlAction::KeyEscape});
  w.Pump();
  EXPECT_EQ(w.prices.entry_window(), nullptr);
  EXPECT_FALSE(w.WorkingAtConsole(1, id));
  EXPECT_EQ(w.slot(1).entryOrderId, 0);
}

TEST(EntryPriceWindow, PricesAppliedFromElsewhereShowInTheOpenWindow) {
  PriceWorld w(1);
  w.market.last = 6000.00;
  const int id = w.RestLimitEntry("5990.00");
  // The pick of "LMT" opened the window at the market; the trader closed it.
  w.prices.CloseEntryPriceWindow();
  w.prices.OpenEntryPriceWindow();
  CDlgSLEntry* win = w.prices.entry_window();
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(win->limit_field().Text(), "5990.00");
  // The price ladder sets the texts and applies them.
  w.SetTexts("5995.50", "0");
  w.prices.ApplyEntryPrices();
  w.Pump();
  EXPECT_EQ(w.AtConsole(1, id)->request.limit_price, 5995.50);
  EXPECT_EQ(win->limit_field().Text(), "5995.50");
  win->controls().Act({CDlgSLEntry::kAdjust, ControlAction::Click});
  w.Pump();
  EXPECT_EQ(w.AtConsole(1, id)->request.limit_price, 5995.50);
}

// Long 3 at 6000 on every account with one working pair (stop 5998, target 6004).
void FillEntries(PriceWorld& w, int accounts) {
  for (int n = 1; n <= accounts; ++n) {
    const int entry = w.RecordEntry(n, "BUY", 3);
    w.Report(n, entry, "Filled", 3, 0, 6000.00, 6000.00);
    w.slot(n).position = 3;
  }
  w.status.Clear();
}

TEST(ExitPriceWindow, OpensOnlyInAPositionWithTheExitsWhereTheyStand) {
  PriceWorld w(1);
  w.prices.OpenExitPriceWindow();
  EXPECT_EQ(w.prices.exit_window(), nullptr);
  EXPECT_EQ(w.status.Texts(), std::vector<std::string>{std::string(PriceAdjustment::kNoPosition)});

  FillEntries(w, 1);
  w.market.last = 6001.00;
  w.prices.OpenExitPriceWindow();
  CDlgSLExits* win = w.prices.exit_window();
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(win->start().direction, 1);
  EXPECT_EQ(win->field(0).Text(), "5998.000");
  EXPECT_EQ(win->field(1).Text(), "6004.000");
  EXPECT_TRUE(win->controls().Checked(CDlgSLExits::kCheck[1]));
  // No second or third target: unticked, hidden, not to be applied.
  EXPECT_FALSE(win->controls().Checked(CDlgSLExits::kCheck[2]));
  EXPECT_FALSE(win->controls().Find(CDlgSLExits::kEdit[2])->visible);
  EXPECT_FALSE(win->controls().Find(CDlgSLExits::kApply[3])->enabled);

  // Esc hides it; opened again it has the fields as they were.
  win->field(0).ShowText("5997.500");
  win->controls().on_event(ControlEvent{0, ControlAction::KeyEscape});
  EXPECT_FALSE(w.windows.IsVisible(*win));
  w.prices.OpenExitPriceWindow();
  EXPECT_EQ(w.prices.exit_window(), win);
  EXPECT_TRUE(w.windows.IsVisible(*win));
  EXPECT_EQ(win->field(0).Text(), "5997.500");
}

TEST(ExitPriceWindow, AShortPositionBeforeAnyExitShowsTheDistances) {
  PriceWorld w(1);
  w.slot(1).position = -2;
  w.market.last = 100.0;
  w.market.tickSize = 0.25;
  w.market.stopDistance = 4.0;
  w.market.limitDistance[0] = 6.0;
  w.market.limitSize[1] = w.market.limitSize[2] = 0;
  w.prices.OpenExitPriceWindow();
  CDlgSLExits* win = w.prices.exit_window();
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(win->field(0).Text(), "104.000");
  EXPECT_EQ(win->field(1).Text(), "94.000");
  EXPECT_FALSE(win->controls().Checked(CDlgSLExits::kCheck[2]));
  EXPECT_FALSE(win->controls().Checked(CDlgSLExits::kCheck[3]));
  // A typed price beyond the range stays as typed and is refused with a
  // beep by each step that would act on it: nothing moves, nothing hides.
  win->controls().Type(CDlgSLExits::kEdit[0], "111");
  EXPECT_EQ(win->field(0).Text(), "111");
  EXPECT_TRUE(w.speaker.beeps.empty());
  win->controls().Act({CDlgSLExits::kApply[0], ControlAction::Click});
  EXPECT_EQ(win->applied(0), 0.0);
  EXPECT_EQ(w.shared.newStopPrice, 0.0);
  win->controls().on_event(ControlEvent{0, ControlAction::KeyEnter});
  EXPECT_TRUE(w.windows.IsVisible(*win));
  win->controls().Act({CDlgSLExits::kApplyAllAndClose, ControlAction::Click});
  EXPECT_EQ(w.prices.exit_window(), win);
  EXPECT_EQ(win->applied(1), 0.0) << "all or none";
  EXPECT_EQ(w.speaker.beeps.size(), 3U);
  EXPECT_EQ(win->field(0).Text(), "111");
}

TEST(ExitPriceWindow, ItsButtonsMoveTheExitsAtEveryConsole) {
  PriceWorld w(3);
  FillEntries(w, 3);
  w.prices.OpenExitPriceWindow();
  CDlgSLExits* win = w.prices.exit_window();
  ASSERT_NE(win, nullptr);
  win->controls().Type(CDlgSLExits::kEdit[0], "5996.5");
  win->controls().Type(CDlgSLExits::kEdit[1], "6006.25");
  win->controls().Act({CDlgSLExits::kApplyAllAndClose, ControlAction::Click});
  w.Pump();
  EXPECT_EQ(w.prices.exit_window(), nullptr);
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(w.AtConsole(n, w.slot(n).stopOrderId[1])->request.aux_price, 5996.50) << n;
    EXPECT_EQ(w.AtConsole(n, w.slot(n).limitOrderId[1])->request.limit_price, 6006.25) << n;
  }
  EXPECT_EQ(w.shared.newStopPrice, 5996.50);
}

TEST(ExitPriceWindow, CancelTwoTakesEachAccountsSecondTargetAtItsOwnConsole) {
  PriceWorld w(3);
  w.settings.fractionalExits = true;
  w.market.limitSize[0] = 2;
  w.market.limitSize[1] = 1;
  FillEntries(w, 3);
  std::vector<int> targets;
  for (int n = 1; n <= 3; ++n) {
    targets.push_back(w.slot(n).limitOrderId[2]);
    ASSERT_TRUE(w.WorkingAtConsole(n, targets.back())) << n;
  }
  w.prices.OpenExitPriceWindow();
  CDlgSLExits* win = w.prices.exit_window();
  ASSERT_NE(win, nullptr);
  win->controls().Act({CDlgSLExits::kCancel[2], ControlAction::Click});
  w.Pump();
  for (int n = 1; n <= 3; ++n) {
    EXPECT_FALSE(w.WorkingAtConsole(n, targets[static_cast<std::size_t>(n - 1)])) << n;
    EXPECT_TRUE(w.WorkingAtConsole(n, w.slot(n).limitOrderId[1])) << n;
    EXPECT_EQ(w.slot(n).limitOrderId[2], 0);
    // A restart checks stored ids against the console: a cancelled target
    // is not stored as working.
    EXPECT_EQ(w.StoredInt(cat::LastLimitOrderId(2, static_cast<TwsIndex>(n))), 0);
  }
  EXPECT_TRUE(w.status.lines.empty());
}

TEST(OrdersListRightClick, AsksForTheOrderTheRowShowsAndCancelsItOnYes) {
  PriceWorld w(2);
  FillEntries(w, 2);
  const int stop2 = w.slot(2).stopOrderId[1];
  w.orders_list.SetText(1, mw::orders::kColId, " " + std::to_string(stop2));
  w.prompter.Answer(PromptAnswer::Yes);
  w.cancel.OnOrdersListRightClick(1);
  w.Pump();
  ASSERT_EQ(w.prompter.shown().size(), 1U);
  EXPECT_EQ(w.prompter.shown()[0].text, "TWS2: Cancel Stop1 Order No: " + std::to_string(stop2));
  EXPECT_EQ(w.prompter.shown()[0].caption, "Cancellation");
  EXPECT_FALSE(w.WorkingAtConsole(2, stop2));
  EXPECT_EQ(w.slot(2).stopOrderId[1], 0);
  EXPECT_EQ(w.StoredInt(cat::LastStopOrderId(1, TwsIndex::Tws2)), 0);

  // " OK", an empty cell or an unticked row offer nothing.
  w.prompter.Clear();
  w.orders_list.SetText(0, mw::orders::kColId, " OK");
  w.cancel.OnOrdersListRightClick(0);
  w.orders_list.SetText(0, mw::orders::kColId, "");
  w.cancel.OnOrdersListRightClick(0);
  w.orders_list.SetText(0, mw::orders::kColId, " Id: 999");
  w.orders_list.SetCheck(0, 0, false);
  w.cancel.OnOrdersListRightClick(0);
  EXPECT_TRUE(w.prompter.shown().empty());

  // An order the account does not hold is "?"; No leaves it.
  w.orders_list.SetCheck(0, 0, true);
  w.prompter.Answer(PromptAnswer::No);
  w.cancel.OnOrdersListRightClick(0);
  ASSERT_EQ(w.prompter.shown().size(), 1U);
  EXPECT_EQ(w.prompter.shown()[0].text, "TWS1: Cancel ? Order No: 999");
}

TEST(OrdersListRightClick, OrderIdInCell) {
  EXPECT_EQ(CancelOrders::OrderIdInCell(" Id: 57"), 57);
  EXPECT_EQ(CancelOrders::OrderIdInCell(" 57"), 57);
  EXPECT_EQ(CancelOrders::OrderIdInCell("57"), 57);
  EXPECT_EQ(CancelOrders::OrderIdInCell(" OK"), 0);
  EXPECT_EQ(CancelOrders::OrderIdInCell(""), 0);
  EXPECT_EQ(CancelOrders::OrderIdInCell("0"), 0);
  EXPECT_EQ(CancelOrders::OrderIdInCell("12x"), 0);
}

}  // namespace
}  // namespace kestrun
