// The main window's settings command against simulated consoles in memory:
// what a closed settings dialog changes in the run, the summary it posts,
// and the order properties it leaves on each connected link.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "broker/CTws.h"
#include "config/CRegistry.h"
#include "config/Catalogue.h"
#include "config/RegistryStore.h"
#include "kit/Format.h"
#include "platform/testing/FakeTime.h"
#include "platform/testing/InMemoryNetwork.h"
#include "platform/testing/Scripted.h"
#include "sim/SimulatedConsoles.h"
#include "status/StatusReporter.h"
#include "ui/SettingsCommand.h"

namespace kestrun {
namespace {

using S = CDlgSettings;
using Line = std::pair<std::string, StatusKind>;
using Lines = std::vector<Line>;
// Belongs to session 1, the session the command is given, so settings written here by a test are
// the ones the command reads.
constexpr const char* kKey = "Software\\Kestrun1\\DefaultSettings";

// Listens to all three links and keeps just two things as short texts that start with the link's
// number: contract details and errors. The other callbacks are empty because the interface
// requires them.
class Events final : public TwsEvents {
 public:
  void contractDetails(TwsIndex tws, const ContractDetailsEvent& e) override {
    details.push_back(Format("%i ", Number(tws)) + e.symbol + " " + e.expiry);
  }
  void errorMessage(TwsIndex tws, int, int code, std::string_view) override {
    // Codes from 2100 up are left out, which covers the console's connection notices such as 2104;
    // they would otherwise count as errors in a normal connect.
    if (code < 2100) errors.push_back(Format("%i %i", Number(tws), code));
  }
  void tickPrice(TwsIndex, int, int, double, int) override {}
  void tickSize(TwsIndex, int, int, int) override {}
  void connectionClosed(TwsIndex) override {}
  void nextValidId(TwsIndex, int) override {}
  void portfolioUpdate(TwsIndex, const PortfolioEvent&) override {}
  void orderStatus(TwsIndex, const OrderStatusEvent&) override {}
  void executionDetails(TwsIndex, const ExecutionEvent&) override {}
  void marketDepth(TwsIndex, int, int, int, int, double, int) override {}
  void newsBulletin(TwsIndex, int, int, std::string_view, std::string_view) override {}
  void managedAccounts(TwsIndex, std::string_view) override {}
  void openOrder(TwsIndex, const OpenOrderEvent&) override {}
  void advisorData(TwsIndex, int, std::string_view) override {}
  std::vector<std::string> details;
  std::vector<std::string> errors;
};

// Keeps status lines in the order they were posted, with their kind, so tests can compare the
// exact summary; log writes are dropped.
class Status final : public StatusReporter {
 public:
  void AddStatusLine(std::string_view text, StatusKind kind) override {
    lines.emplace_back(std::string(text), kind);
  }
  void WriteLog(std::string_view) override {}
  void WriteTradeLog(std::string_view) override {}
  Lines lines;
};

class SettingsCommandTest : public ::testing::Test {
 protected:
  SettingsCommandTest() {
    clock.Set(2026, 12, 17, 9, 30);
    config.ports = {7496, 7497, 7498};
    config.bulletin_period_ms = 0;
    // Console i listens on 7496 + i. Connect below relies on the same numbering: link 1 dials 7495
    // + 1.
    for (int i = 0; i < 3; ++i) network.Listen(7496 + i, consoles.console(i));
    consoles.Start();
    CRegistry r{*store};
    r.SetRoot(RegRoot::LocalMachine);
    r.OpenKey(kKey, true);
    catalogue::WriteSetting(r, catalogue::kRegInit, 0);
  }

  // Nothing arrives until the network is pumped, so the link counts as connected only after the
  // pump. A failed ASSERT in here leaves this helper, not the calling test.
  void Connect(TwsIndex index) {
    links[static_cast<std::size_t>(Slot(index))]->connect("", 7495 + Number(index), 0);
    network.Pump(10'000);
    ASSERT_TRUE(links[static_cast<std::size_t>(Slot(index))]->IsConnected());
  }
  CTws& Link(TwsIndex index) { return *links[static_cast<std::size_t>(Slot(index))]; }

  // The trader's part in the settings dialog: `edit` changes the fields, then "Close".
  void CloseWith(std::function<void(CDlgSettings&)> edit) {
    // Only registers the script; it plays when command.Run() opens the dialog, so this must be
    // called before Run. The edit is captured by value because it is used after this function has
    // returned.
    host.OnModal("CDlgSettings", [edit](Window& w) {
      auto& d = dynamic_cast<CDlgSettings&>(w);
      // Typed before the edit runs, so an edit can still replace the expiry.
      ASSERT_TRUE(d.controls().Type(S::kIdExpiry, "202703"));
      if (edit) edit(d);
      ASSERT_TRUE(d.controls().Act({S::kIdClose, ControlAction::Click}));
    });
  }

  testing::FakeClock clock;
  testing::FakeTimers timers{clock};
  testing::InMemoryNetwork network;
  sim::SimConfig config;
  sim::SimulatedConsoles consoles{config, clock, timers};
  Events events;
  // One link per console, all reporting to the same events object. They come after the network,
  // timers, clock and events they are built from, and before the command, which takes plain
  // pointers to them.
  std::array<std::unique_ptr<CTws>, 3> links{
      std::make_unique<CTws>(TwsIndex::Tws1, network.MakeTransport(), timers, clock, events),
      std::make_unique<CTws>(TwsIndex::Tws2, network.MakeTransport(), timers, clock, events),
      std::make_unique<CTws>(TwsIndex::Tws3, network.MakeTransport(), timers, clock, events)};

  std::unique_ptr<RegistryStore> store = RegistryStore::InMemory();
  CRegistry registry{*store};
  testing::ScriptedPrompter prompter;
  testing::ScriptedWindowHost host;
  testing::RecordingBrowser browser;
  Status status;
  // One fewer than the links, so TWS3 can be connected and still has to be left alone.
  int linked_accounts = 2;
  AppliedSettings applied;
  std::array<OrderTicket, 3> main{};
  // These counters and values are written by the command's seams below and stand in for the main
  // window: ticker stops, resets of the order type, and the size shown.
  int stops = 0;
  int order_type_resets = 0;
  int shown_size = 0;
  bool in_position = false;
  // Declared last because it is built from pointers and references to the members above, which
  // have to exist first and outlive it.
  SettingsCommand command{
      host,
      prompter,
      browser,
      clock,
      registry,
      status,
      {links[0].get(), links[1].get(), links[2].get()},
      linked_accounts,
      "1",
      "/jts/KESTRUN_Log/IB_Log_1_171226.txt",
      applied,
      {&main[0], &main[1], &main[2]},
      SettingsCommand::Seams{.stop_ticker = [this] { ++stops; },
                             .in_position = [this] { return in_position; },
                             .select_first_order_type = [this] { ++order_type_resets; },
                             .show_order_size = [this](int size) { shown_size = size; },
                             .applied = nullptr}};
};

TEST_F(SettingsCommandTest, ClosingAppliesTheSettingsAndPostsTheSummary) {
  // One ticket starts out with a side and a group so that the reset after closing can be seen; the
  // others are already blank.
  main[1].action = OrderSide::Sell;
  main[1].ocaGroup = "Ord57";
  CloseWith([](CDlgSettings& d) {
    ASSERT_TRUE(d.controls().Type(S::kIdSymbol, "NQ"));
    // Zero stop points mean no exit stop, while 4.1 limit points give a target: the second and
    // third summary lines follow from these two.
    ASSERT_TRUE(d.controls().Type(S::kIdStopPoints, "0"));
    ASSERT_TRUE(d.controls().Type(S::kIdLimitPoints, "4.1"));
    ASSERT_TRUE(d.controls().Type(S::kIdOrderSize, "3"));
    ASSERT_TRUE(d.controls().Act({S::kIdPaperTrade}));
    ASSERT_TRUE(d.controls().Act({S::kIdAutoClose}));  // off
  });
  EXPECT_EQ(command.Run(), DialogResult::Ok);
  EXPECT_EQ(host.modal_runs(), (std::vector<std::string>{"CDlgSettings"}));

  // The full list is compared, so the order, the kinds and the absence of further lines all count.
  EXPECT_EQ(status.lines,
            (Lines{{"Kestrun: Paper Trading", StatusKind::Info},
                   {"NO exit Stop Order to be attached to entry", StatusKind::Notice},
                   {"Limit target Order(s) will be attached to entry", StatusKind::Info},
                   {"Any open positions WILL Not be closed at EOD 16:10", StatusKind::Notice},
                   {"Trailing stop activated. Please check order attribute is valid for: "
                    "CME/NQ",
                    StatusKind::Notice}}));
  EXPECT_EQ(stops, 1);  // the symbol changed
  EXPECT_EQ(order_type_resets, 1);
  EXPECT_EQ(shown_size, 3);

  EXPECT_EQ(applied.contract.symbol, "NQ");
  EXPECT_EQ(applied.contract.expiry, "202703");
  EXPECT_EQ(applied.orderDefaultSize, 3);
  EXPECT_TRUE(applied.paperTrading);
  EXPECT_FALSE(applied.useStopExit);
  EXPECT_FALSE(applied.endOfDayClose);
  EXPECT_EQ(applied.limitPoints[0], 4.1);
  // The single target covers the whole order size of 3.
  EXPECT_EQ(applied.limitContracts[0], 3);
  // All three tickets are reset, including the one beyond the two linked accounts.
  for (const OrderTicket& t : main) {
    EXPECT_EQ(t.action, std::nullopt);
    EXPECT_EQ(t.quantity, 3);
    EXPECT_EQ(t.orderType, OrderType::Market);
    EXPECT_EQ(t.ocaGroup, "");
  }

  // Only multiplier changed: the ticker keeps running.
  status.lines.clear();
  // The second run starts from the settings the first one applied, so NQ and paper trading carry
  // over.
  CloseWith([](CDlgSettings& d) {
    ASSERT_TRUE(d.controls().Type(S::kIdMultiplier, "20"));
    ASSERT_TRUE(d.controls().Act({S::kIdTrail}));  // off
    ASSERT_TRUE(d.controls().Act({S::kIdUseFractExits}));
    d.OnSetFractionalExits();  // one exit of the whole size, no dialog
  });
  ASSERT_EQ(command.Run(), DialogResult::Ok);
  // Still 1 from the first run.
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(applied.contract.multiplier, "20");
  EXPECT_EQ(status.lines.front(), (Line{"Kestrun: Paper Trading", StatusKind::Info}));
  EXPECT_EQ(
      status.lines[1],
      (Line{"Fractional exit orders will be generated. Please check settings.", StatusKind::Info}));
  // With the trailing stop switched off, this line takes the place of the trailing notice at the
  // end of the summary.
  EXPECT_EQ(status.lines.back(), (Line{"Regular stop order will be used", StatusKind::Info}));
}

TEST_F(SettingsCommandTest, CancelledDialogAppliesNothing) {
  // Blanked first so that applying anything, even the stored defaults, would show as a changed
  // symbol.
  applied.contract.symbol = "";
  EXPECT_EQ(command.Run(), DialogResult::Cancel);  // no script: the dialog is left
  EXPECT_TRUE(status.lines.empty());
  EXPECT_EQ(stops, 0);
  EXPECT_EQ(applied.contract.symbol, "");
}

TEST_F(SettingsCommandTest, OrderPropertiesReachEveryConnectedLinkedAccount) {
  Connect(TwsIndex::Tws1);
  Connect(TwsIndex::Tws2);
  Connect(TwsIndex::Tws3);  // connected, but beyond the linked accounts
  {
    // Account, OCA type and parent are put into the registry, while time in force, trigger method
    // and trading hours are typed in the attributes dialog; the links must end up with both
    // groups.
    CRegistry r{*store};
    r.SetRoot(RegRoot::LocalMachine);
    r.OpenKey(kKey, true);
    catalogue::WriteSetting(r, catalogue::kAccount, "DU1000001");
    catalogue::WriteSetting(r, catalogue::kOCAType, 3);
    catalogue::WriteSetting(r, catalogue::kParentID, 12);
  }
  // The attributes dialog opens from inside the settings dialog, so its script has to be
  // registered before Run as well.
  host.OnModal("CDlgExtAttributes", [](Window& w) {
    auto& d = dynamic_cast<CDlgExtAttributes&>(w);
    ASSERT_TRUE(d.controls().Type(CDlgExtAttributes::kIdTimeInForce, "GTC"));
    ASSERT_TRUE(d.controls().Type(CDlgExtAttributes::kIdTriggerMethod, "2"));
    ASSERT_TRUE(d.controls().Type(CDlgExtAttributes::kIdRTHonly, "1"));
    d.OnOK();
  });
  CloseWith([](CDlgSettings& d) { d.OnExtendedAttributes(); });
  ASSERT_EQ(command.Run(), DialogResult::Ok);

  // The same values are expected on both links, with no difference between the first and the
  // second.
  for (const TwsIndex index : {TwsIndex::Tws1, TwsIndex::Tws2}) {
    const CTws& link = Link(index);
    EXPECT_EQ(link.timeInForce(), "GTC");
    EXPECT_EQ(link.ocaType(), 3);
    EXPECT_EQ(link.account(), "DU1000001");
    EXPECT_EQ(link.openClose(), "O");
    EXPECT_EQ(link.parentId(), 12);
    EXPECT_EQ(link.triggerMethod(), 2);
    EXPECT_TRUE(link.regularTradingHoursOnly());
    EXPECT_FALSE(link.ignoreRegularTradingHours());
    EXPECT_TRUE(link.transmit());
  }
  // TWS3 is connected, so only the number of linked accounts keeps it out; it still has its
  // initial values.
  EXPECT_EQ(Link(TwsIndex::Tws3).timeInForce(), "");
  EXPECT_EQ(Link(TwsIndex::Tws3).ocaType(), 0);

  // Only the last two lines are compared: the links are announced after the general summary, one
  // line each and in link order.
  const Lines tail(status.lines.end() - 2, status.lines.end());
  EXPECT_EQ(tail, (Lines{{"TWS1: IB orders will be sent through", StatusKind::Notice},
                         {"TWS2: IB orders will be sent through", StatusKind::Notice}}));

  // TWS1 alone asks for the contract details.
  network.Pump(10'000);
  // The request goes out during Run but the reply needs this pump. Two links would give two
  // entries if both had asked.
  ASSERT_EQ(events.details.size(), 1u);
  // A prefix test: the leading 1 is the link, and whatever follows the contract month is left
  // open.
  EXPECT_EQ(events.details[0].rfind("1 ES 202703", 0), 0u) << events.details[0];
  EXPECT_TRUE(events.errors.empty());
}

TEST_F(SettingsCommandTest, ALinkThatConnectsLaterGetsThePropertiesAndKeepsItsGroup) {
  command.OnLinkConnected(TwsIndex::Tws1);  // nothing applied yet: the link keeps its defaults
  EXPECT_EQ(Link(TwsIndex::Tws1).timeInForce(), "");
  EXPECT_TRUE(status.lines.empty());

  Connect(TwsIndex::Tws1);
  // The click turns transmit off; TWS2 is still down at this point, so Run leaves it untouched
  // although it is linked.
  CloseWith([](CDlgSettings& d) { ASSERT_TRUE(d.controls().Act({S::kIdTransmit})); });
  ASSERT_EQ(command.Run(), DialogResult::Ok);
  EXPECT_EQ(Link(TwsIndex::Tws2).timeInForce(), "");

  Connect(TwsIndex::Tws2);
  // The group is set on the link itself before the properties arrive, so overwriting it would be
  // noticed.
  Link(TwsIndex::Tws2).set_ocaGroup("SL57_1");
  // Cleared so the comparison below sees only what the late connection posts.
  status.lines.clear();
  command.OnLinkConnected(TwsIndex::Tws2);
  // The properties come from the earlier Run; no dialog is opened again for the late link.
  EXPECT_EQ(Link(TwsIndex::Tws2).timeInForce(), "DAY");
  EXPECT_EQ(Link(TwsIndex::Tws2).ocaType(), Link(TwsIndex::Tws1).ocaType());
  EXPECT_FALSE(Link(TwsIndex::Tws2).transmit());
  EXPECT_EQ(Link(TwsIndex::Tws2).ocaGroup(), "SL57_1");
  EXPECT_EQ(
      status.lines,
      (Lines{{"Caution: IB orders stopped at TWS2 console for confirmation", StatusKind::Notice}}));

  // The limit on linked accounts also holds for links that connect later.
  command.OnLinkConnected(TwsIndex::Tws3);  // beyond the linked accounts
  EXPECT_EQ(Link(TwsIndex::Tws3).timeInForce(), "");
}

TEST_F(SettingsCommandTest, TransmitOffIsAnnouncedPerLink) {
  Connect(TwsIndex::Tws2);  // TWS1 is down: no contract details, no properties
  CloseWith([](CDlgSettings& d) { ASSERT_TRUE(d.controls().Act({S::kIdTransmit})); });
  ASSERT_EQ(command.Run(), DialogResult::Ok);
  EXPECT_EQ(
      status.lines.back(),
      (Line{"Caution: IB orders stopped at TWS2 console for confirmation", StatusKind::Notice}));
  EXPECT_FALSE(Link(TwsIndex::Tws2).transmit());
  // The link that is down keeps its initial true, while its ticket already has the new setting:
  // tickets are updated regardless of the connection, links only when connected.
  EXPECT_TRUE(Link(TwsIndex::Tws1).transmit());
  EXPECT_FALSE(main[0].extended.transmit);
  // Pumped before checking, since a request sent by mistake would not have been answered yet.
  network.Pump(10'000);
  EXPECT_TRUE(events.details.empty());
}

TEST_F(SettingsCommandTest, TrailCautionWhileInPositionGoesToTheStatusWindow) {
  // The dialog learns this through the in_position seam, so it has to be set before Run.
  in_position = true;
  CloseWith([](CDlgSettings& d) { ASSERT_TRUE(d.controls().Act({S::kIdTrail})); });
  ASSERT_EQ(command.Run(), DialogResult::Ok);
  // The caution is posted at the moment of the click, while the dialog is still open, and
  // therefore comes before the summary lines.
  EXPECT_EQ(status.lines.front(), (Line{std::string(S::kTrailInPosition), StatusKind::Notice}));
}

}  // namespace
}  // namespace kestrun
