#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "broker/CDlgConnect.h"
#include "broker/CTws.h"
#include "broker/ConnectionManager.h"
#include "broker/TwsErrors.h"
#include "config/CRegistry.h"
#include "config/RegistryStore.h"
#include "platform/testing/FakeTime.h"
#include "platform/testing/InMemoryNetwork.h"
#include "platform/testing/Scripted.h"
#include "tests/broker/FakeConsole.h"
#include "tests/broker/LinkDoubles.h"

namespace kestrun {
namespace {

using ::testing::ElementsAre;
using testing::FakeConsole;
using ::testing::IsEmpty;

// ---- The connection parameters dialog ---------------------------------------

class DlgConnectTest : public ::testing::Test {
 protected:
  // Must stay declared before registry, which is built from *store: members are initialised in the
  // order of their declaration.
  std::unique_ptr<RegistryStore> store = RegistryStore::InMemory();
  CRegistry registry{*store};
  testing::ScriptedPrompter prompter;

  // OnInitDialog is called by hand so that the fields are filled when the caller gets the dialog.
  // Session 2 is the default because its key does not exist until a test creates it.
  std::unique_ptr<CDlgConnect> Open(TwsIndex tws, const std::string& session = "2") {
    auto dialog = std::make_unique<CDlgConnect>(registry, prompter, session, tws);
    dialog->OnInitDialog();
    return dialog;
  }
  // Reads through a CRegistry of its own, so the root and open key of the shared one stay as the
  // dialog left them. A missing key or value gives nullopt, which keeps "never written" apart from
  // a stored 0.
  std::optional<std::int32_t> StoredInt(const std::string& session, const std::string& name) {
    CRegistry r(*store);
    r.SetRoot(RegRoot::LocalMachine);
    if (!r.OpenKey(ConnectKeyPath(session), false) || r.ValueType(name) == RegType::None) {
      return std::nullopt;
    }
    // No test expects -12345, so a fallback cannot pass for a stored value.
    return r.ReadInt(name, -12345);
  }
  // Creates the key if needed, which alone changes what a dialog proposes afterwards. A failed
  // ASSERT_TRUE leaves only this helper, and the calling test goes on.
  void Store(const std::string& session, const std::string& name, int value) {
    CRegistry r(*store);
    r.SetRoot(RegRoot::LocalMachine);
    ASSERT_TRUE(r.OpenKey(ConnectKeyPath(session), true));
    r.WriteInt(name, value);
  }
};

TEST_F(DlgConnectTest, NewSessionProposesDefaultPortAndAClientIdPerConsoleAndOkCreatesTheKey) {
  // Without a "\Connect" key every console proposes its own client id.
  for (TwsIndex tws : kAllTws) {
    // Each window is dropped without OK, so nothing is stored and the key is still missing for the
    // next console. Caption and client id count differently: Tws2 shows 2 in the caption and
    // proposes client id 1.
    auto d_window = Open(tws);
    CDlgConnect& d = *d_window;
    EXPECT_EQ(d.caption(), "Connect Parameters for Tws" + std::to_string(Number(tws)));
    EXPECT_EQ(d.portText(), "7496");
    EXPECT_EQ(d.clientIdText(), std::to_string(Slot(tws)));
    EXPECT_EQ(d.hostText(), "");
    EXPECT_FALSE(d.accountSpecifics());
    EXPECT_FALSE(d.orderSizeVisible());
  }

  // Confirming the untouched proposals writes port 7496, client id 0 and order size 0 under names
  // ending in 0, the slot of Tws1.
  auto first_window = Open(TwsIndex::Tws1);
  CDlgConnect& first = *first_window;
  first.OnOK();
  EXPECT_TRUE(first.HasEnded());
  EXPECT_EQ(first.Result(), DialogResult::Ok);
  // Now the key exists, and a client id not stored in it reads as 0.
  auto second_window = Open(TwsIndex::Tws2);
  CDlgConnect& second = *second_window;
  EXPECT_EQ(second.clientIdText(), "0");
  // The stored ClientID1 of 1 can only come from this text, since the field showed 0.
  second.SetClientIdText("1");
  second.OnOK();

  EXPECT_EQ(StoredInt("2", "Port0"), 7496);
  EXPECT_EQ(StoredInt("2", "ClientID0"), 0);
  EXPECT_EQ(StoredInt("2", "NumShares0"), 0);
  EXPECT_EQ(StoredInt("2", "Port1"), 7496);
  EXPECT_EQ(StoredInt("2", "ClientID1"), 1);
  EXPECT_EQ(StoredInt("2", "NumShares1"), 0);
  CRegistry r(*store);
  r.SetRoot(RegRoot::LocalMachine);
  ASSERT_TRUE(r.OpenKey(ConnectKeyPath("2"), false));
  // The host was left empty, so the type is checked instead of the text: it shows that the value
  // was written at all.
  EXPECT_EQ(r.ValueType("IP0"), RegType::String);
  EXPECT_EQ(r.ValueType("IP1"), RegType::String);
  EXPECT_EQ(second.result(), (ConnectionParameters{"", 7496, 1, 0}));
}

// One stored value is enough to make the key exist, and with it the client id falls back to 0
// instead of the slot: Tws3 shows 0 here, not 2.
TEST_F(DlgConnectTest, ExistingKeyWithoutClientIdReadsZeroForEveryConsole) {
  Store("1", "Port0", 7496);  // the key of session 1 always exists
  for (TwsIndex tws : kAllTws) {
    auto d_window = Open(tws, "1");
    CDlgConnect& d = *d_window;
    // Only Port0 was stored, so for Tws2 and Tws3 the 7496 is the dialog's own default.
    EXPECT_EQ(d.portText(), "7496");
    EXPECT_EQ(d.clientIdText(), "0");
  }
}

// The stored size 3 is loaded into the field, but the tick decides at OK: without it the result is
// 0, and that 0 also replaces the stored 3.
TEST_F(DlgConnectTest, OrderSizeOnlySurvivesWhenAccountSpecificsIsTickedAtOk) {
  Store("2", "NumShares0", 3);
  auto d_window = Open(TwsIndex::Tws1);
  CDlgConnect& d = *d_window;
  EXPECT_EQ(d.orderSizeText(), "3");
  d.OnOK();
  EXPECT_EQ(d.result().accountOrderSize, 0);
  EXPECT_EQ(StoredInt("2", "NumShares0"), 0);

  auto ticked_window = Open(TwsIndex::Tws1);
  CDlgConnect& ticked = *ticked_window;
  // The tick has to be set before OnOK, or the 5 typed below would be dropped just as the 3 was.
  ticked.OnAccountSpecifics(true);
  EXPECT_TRUE(ticked.orderSizeVisible());
  ticked.SetOrderSizeText("5");
  ticked.SetHostText("10.0.0.5");
  ticked.SetPortText("7497");
  ticked.SetClientIdText("12");
  ticked.OnOK();
  EXPECT_EQ(ticked.result(), (ConnectionParameters{"10.0.0.5", 7497, 12, 5}));
  EXPECT_EQ(StoredInt("2", "NumShares0"), 5);

  // The size 5 is stored by now, yet the box opens unticked, so a plain OK in this window would
  // set the stored size back to 0.
  auto again_window = Open(TwsIndex::Tws1);
  CDlgConnect& again = *again_window;
  EXPECT_EQ(again.hostText(), "10.0.0.5");
  EXPECT_EQ(again.portText(), "7497");
  EXPECT_FALSE(again.accountSpecifics());  // always unticked at opening
}

TEST_F(DlgConnectTest, NotAnIntegerKeepsTheDialogOpenAndStoresNothing) {
  // Four ways to fail: no text, a letter among digits, a number beyond 32 bits (the limit is
  // 2147483647) and a fraction.
  for (const char* bad : {"", "74x6", "99999999999", "7.5"}) {
    SCOPED_TRACE(bad);
    // Without this the prompts of earlier rounds would add up and ElementsAre would find more than
    // one.
    prompter.Clear();
    auto d_window = Open(TwsIndex::Tws3);
    CDlgConnect& d = *d_window;
    d.SetPortText(bad);
    d.OnOK();
    EXPECT_FALSE(d.HasEnded());
    EXPECT_THAT(prompter.Texts(), ElementsAre("Please enter an integer."));
    // The rejected port must be noticed before anything is written, so not even the value's name
    // may exist.
    EXPECT_EQ(StoredInt("2", "Port2"), std::nullopt);
  }
  // Blanks around a number are fine; a hidden order size is not read.
  auto d_window = Open(TwsIndex::Tws3);
  CDlgConnect& d = *d_window;
  d.SetPortText(" 7498 ");
  // This text would fail as an integer if it were read. The box is unticked, so OnOK must pass
  // over it.
  d.SetOrderSizeText("lots");
  d.OnOK();
  EXPECT_TRUE(d.HasEnded());
  EXPECT_EQ(StoredInt("2", "Port2"), 7498);
}

// Works through the control ids instead of the setters, so it fails if a control is not wired to
// its handler even though the handler itself works.
TEST_F(DlgConnectTest, TheTradersActionsOnItsControlsReachTheHandlers) {
  auto d_window = Open(TwsIndex::Tws2);
  CDlgConnect& d = *d_window;
  ControlSet& c = d.controls();
  EXPECT_FALSE(c.Find(CDlgConnect::kIdOrderSize)->visible);
  // Clicked first so that the order size field is visible by the time text is typed into it.
  EXPECT_TRUE(c.Act({CDlgConnect::kIdAccountSpecifics, ControlAction::Click}));
  EXPECT_TRUE(d.orderSizeVisible());
  EXPECT_TRUE(c.Type(CDlgConnect::kIdOrderSize, "2"));
  EXPECT_TRUE(c.Type(CDlgConnect::kIdPort, "7497"));
  EXPECT_TRUE(c.Act({CDlgConnect::kIdOk, ControlAction::Click}));
  EXPECT_EQ(d.Result(), DialogResult::Ok);
  // The client id was not touched: 1 is the proposal for Tws2 while session 2 has no key.
  EXPECT_EQ(d.result(), (ConnectionParameters{"", 7497, 1, 2}));
  EXPECT_NE(d.Dump().find("Connect Parameters for Tws2"), std::string::npos);
}

// Looks for the key itself and not for a value, since creating an empty key would already turn
// later client id proposals into 0.
TEST_F(DlgConnectTest, CancelStoresNothing) {
  auto d_window = Open(TwsIndex::Tws1);
  CDlgConnect& d = *d_window;
  d.SetPortText("7000");
  d.OnCancel();
  EXPECT_EQ(d.Result(), DialogResult::Cancel);
  EXPECT_FALSE(registry.KeyExists(ConnectKeyPath("2"), RegRoot::LocalMachine));
}

// ---- Connection management against three fake consoles -----------------------

// The main window's part: its event map and the state the manager reaches.
class EventMap final : public testing::RecordingEvents {
 public:
  // Null until the ConnectionTest constructor has built the manager. The links get this object
  // earlier, so no event may be delivered before then.
  ConnectionManager* manager = nullptr;
  // Indexed by Slot. Set here on a next valid id, and read and cleared by the manager through its
  // seams.
  std::array<bool, 3> linked{};
  // A link counts as linked only once its order id arrives, not when the socket opens. The event
  // is recorded and flagged but not passed to the manager.
  void nextValidId(TwsIndex tws, int order_id) override {
    RecordingEvents::nextValidId(tws, order_id);
    linked[Slot(tws)] = true;  // the order-id handler's part
  }
  // Recorded before it is forwarded, so the event list shows the close ahead of whatever the
  // manager does in response.
  void connectionClosed(TwsIndex tws) override {
    RecordingEvents::connectionClosed(tws);
    manager->connectionClosed(tws);
  }
  // The console sends its accounts before the next valid id, so the manager can turn a link down
  // here before its linked flag is ever set.
  void managedAccounts(TwsIndex tws, std::string_view accounts) override {
    RecordingEvents::managedAccounts(tws, accounts);
    manager->managedAccounts(tws, accounts);
  }
  void errorMessage(TwsIndex tws, int id, int code, std::string_view text) override {
    RecordingEvents::errorMessage(tws, id, code, text);
    manager->errorMessage(tws, id, code, text);
  }
};

class ConnectionTest : public ::testing::Test {
 protected:
  // Builds in order of dependence: consoles listen, links are made, and then the manager gets raw
  // pointers to the links. Nothing is connected yet.
  ConnectionTest() {
    for (int i = 0; i < 3; ++i) {
      // Each console its own account, as each link trades one.
      consoles[i].accounts = "DU111111" + std::to_string(i + 1);
      net.Listen(7496 + i, consoles[i]);
      links[i] = std::make_unique<CTws>(TwsFromSlot(i), net.MakeTransport(), timers, clock, events);
    }
    // The lambdas capture this and read the members when called, so a test can change positions,
    // security_type or exchange later without building a new manager.
    ConnectionManager::Seams seams;
    seams.is_linked = [this](TwsIndex t) { return events.linked[Slot(t)]; };
    seams.set_linked = [this](TwsIndex t, bool v) { events.linked[Slot(t)] = v; };
    seams.position_of = [this](TwsIndex t) { return positions[Slot(t)]; };
    seams.show_status_window = [this] { ++status_window_shown; };
    seams.stop_ticker = [this] { ++ticker_stopped; };
    seams.enable_action_buttons = [this] { ++buttons_enabled; };
    seams.set_id_pos_text = [this](TwsIndex t, std::string_view text) {
      id_pos[Slot(t)] = std::string(text);
    };
    // Fills only the two fields that the error table test varies.
    seams.ticker_contract = [this] {
      ContractDescription c;
      c.securityType = security_type;
      c.exchange = exchange;
      return c;
    };
    seams.set_advisor_error = [this] { advisor_error = true; };
    // The manager works on linked_accounts itself and not on a copy: tests change it between two
    // Connect calls, and a cancelled dialog lowers it.
    manager = std::make_unique<ConnectionManager>(
        std::array<CTws*, 3>{links[0].get(), links[1].get(), links[2].get()}, status, speaker,
        prompter, host, registry, clock, timers, "1", linked_accounts, seams);
    // Closes the circle between events and manager, and has to happen before the first pump.
    events.manager = manager.get();
  }

  // The trader confirms the parameters dialog with this port (and size).
  void AnswerDialog(int port, int order_size = 0) {
    // Queues one answer, and dialogs use the answers up in the order queued. Port and size are
    // captured by value because the lambda runs during a later Connect, after this function has
    // returned.
    host.OnModal("CDlgConnect", [port, order_size](Window& w) {
      auto& d = dynamic_cast<CDlgConnect&>(w);
      d.SetPortText(std::to_string(port));
      // A size of 0 leaves the box unticked, which the manager reports as the default order size.
      if (order_size > 0) {
        d.OnAccountSpecifics(true);
        d.SetOrderSizeText(std::to_string(order_size));
      }
      d.OnOK();
    });
  }
  void CancelDialog() {
    host.OnModal("CDlgConnect", [](Window& w) { dynamic_cast<CDlgConnect&>(w).OnCancel(); });
  }
  // Links TWS1 up to the given count, each to its own console from port 7496 upwards. The status
  // lines are cleared at the end, so a test sees only what its own steps add.
  void ConnectAll(int accounts) {
    linked_accounts = accounts;
    for (int i = 0; i < accounts; ++i) AnswerDialog(7496 + i);
    manager->Connect();
    net.Pump();
    status.Clear();
  }

  testing::FakeClock clock;
  testing::FakeTimers timers{clock};
  testing::InMemoryNetwork net;
  std::array<FakeConsole, 3> consoles;
  EventMap events;
  std::array<std::unique_ptr<CTws>, 3> links;
  std::unique_ptr<RegistryStore> store = RegistryStore::InMemory();
  CRegistry registry{*store};
  testing::RecordingStatus status;
  testing::RecordingSpeaker speaker;
  testing::ScriptedPrompter prompter;
  testing::ScriptedWindowHost host;

  int linked_accounts = 3;
  // Contracts held per slot. Either sign counts as an open position, and any value but 0 makes
  // Disconnect ask first.
  std::array<int, 3> positions{};
  std::array<std::string, 3> id_pos;
  std::string security_type = "FUT";
  std::string exchange = "CME";
  int status_window_shown = 0;
  int ticker_stopped = 0;
  int buttons_enabled = 0;
  bool advisor_error = false;
  // Declared last and so destroyed first, while the links and recorders it points to still exist.
  std::unique_ptr<ConnectionManager> manager;
};

// Every connection dialog proposes the first console's port: two links on
// one console would trade its account twice with every click.
TEST_F(ConnectionTest, ALinkToAnAccountAnotherLinkTradesIsRefusedByName) {
  AnswerDialog(7496);
  AnswerDialog(7497);
  AnswerDialog(7496);  // TWS3 on TWS1's console
  manager->Connect();
  status.Clear();
  // The first console reports DU1111111 for TWS1 and then again for TWS3. This second report is
  // what the manager refuses.
  net.Pump();
  EXPECT_EQ(events.linked, (std::array<bool, 3>{true, true, false}));
  EXPECT_TRUE(links[0]->IsConnected());
  EXPECT_FALSE(links[2]->IsConnected());
  const std::string refusal =
      "TWS3 reports account DU1111111, which TWS1 trades already: TWS3 is disconnected, so no "
      "order goes to that account twice. Give TWS3 the port of its own console.";
  EXPECT_THAT(status.lines, ::testing::Contains("A:" + refusal));
  // Stops the test here on an empty list, for which back() would be undefined.
  ASSERT_FALSE(prompter.shown().empty());
  EXPECT_EQ(prompter.shown().back().text, refusal);
  // Nothing of that link reaches the program after its accounts: no order
  // ids to restore, nothing to send.
  EXPECT_TRUE(events.Matching("3 nextValidId").empty());
}

TEST_F(ConnectionTest, OnConnectsAllThreeConsolesAndReportsThem) {
  AnswerDialog(7496);
  // The size of 4 gives TWS2 a quantity line and the extra line about overruling, where the others
  // get the default-size line.
  AnswerDialog(7497, 4);
  AnswerDialog(7498);
  manager->Connect();
  EXPECT_THAT(speaker.beeps, ElementsAre(std::pair(1000, 100)));
  EXPECT_EQ(status_window_shown, 1);
  EXPECT_THAT(host.modal_runs(), ElementsAre("CDlgConnect", "CDlgConnect", "CDlgConnect"));
  EXPECT_THAT(
      status.lines,
      ElementsAre("I:Note: The IB TWS console(s) must be running,",
                  "I:Port(s) must be set, and ActiveX client(s) enabled",
                  "N:Check TWS1 console now. Port:7496", "I:TWS1: default order size will be used",
                  "N:Check TWS2 console now. Port:7497", "I:TWS2: 4 shares/contracts",
                  "N:TWS2: order default size will be overruled",
                  "N:Check TWS3 console now. Port:7498", "I:TWS3: default order size will be used",
                  "I:Connection attempt to IB TWS through port(s): 7496, 7497 & 7498"));
  // This dialog opened after the OK for TWS1 had written the session key, so the client id is 0
  // and not the slot number 1.
  EXPECT_EQ(manager->parameters(TwsIndex::Tws2), (ConnectionParameters{"", 7497, 0, 4}));

  status.Clear();
  // Connect only starts the attempts. The handshakes, accounts and order ids all happen in this
  // pump.
  net.Pump();
  EXPECT_EQ(events.linked, (std::array<bool, 3>{true, true, true}));
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(links[i]->IsConnected());
    EXPECT_EQ(links[i]->port(), 7496 + i);
  }
  // Session data: managed accounts, and the farm notice shown as the
  // console reports it.
  EXPECT_THAT(status.lines,
              ::testing::IsSupersetOf({"I:TWS1 Connected : The list of managed accounts are :",
                                       "I:TWS3 Connected : The list of managed accounts are :",
                                       "I:DU1111111", "I:TWS2 Id: -1 Code:2104"}));

  // A second "ON" while all are connected asks nothing and connects nothing.
  status.Clear();
  manager->Connect();
  // The count runs over the whole test, so 3 means that the second ON opened no dialog.
  EXPECT_EQ(host.modal_runs().size(), 3u);
  EXPECT_THAT(status.lines,
              ElementsAre("I:Connection attempt to IB TWS through port(s): 7496, 7497 & 7498"));
}

// Only a dialog answer for 7497 is queued for the second ON, so asking about TWS1 again would show
// up. The closing line still lists both ports.
TEST_F(ConnectionTest, OnSkipsAConnectedTws1SilentlyAndConnectsTws2) {
  linked_accounts = 1;
  AnswerDialog(7496);
  manager->Connect();
  net.Pump();
  // The skip depends on the linked flag, so the rest proves nothing if the first connect failed.
  ASSERT_TRUE(events.linked[0]);
  status.Clear();

  linked_accounts = 2;
  AnswerDialog(7497);
  manager->Connect();
  EXPECT_THAT(
      status.lines,
      ElementsAre("N:Check TWS2 console now. Port:7497", "I:TWS2: default order size will be used",
                  "I:Connection attempt to IB TWS through port(s): 7496 & 7497"));
}

TEST_F(ConnectionTest, CancelledDialogForTws2DropsItForTheRun) {
  linked_accounts = 2;
  AnswerDialog(7496);
  CancelDialog();
  manager->Connect();
  // The manager lowered the count itself, so later commands in this run also leave TWS2 out.
  EXPECT_EQ(linked_accounts, 1);
  EXPECT_EQ(status.lines.back(), "I:Connection attempt to IB TWS through port(s): 7496");
  net.Pump();
  EXPECT_TRUE(links[0]->IsConnected());
  EXPECT_EQ(links[1]->state(), LinkState::Disconnected);
  // No connection ever reached the console, which rules out an attempt that was opened and then
  // dropped.
  EXPECT_EQ(consoles[1].opened, 0);
}

// Unlike a cancel, this is an OK, so the 0 is kept in the manager and in the registry. The outcome
// for the run is the same: one account is left and no line mentions TWS2.
TEST_F(ConnectionTest, PortZeroConfirmedForTws2IsStoredAndDropsItLikeACancel) {
  linked_accounts = 2;
  AnswerDialog(7496);
  AnswerDialog(0);
  manager->Connect();
  EXPECT_EQ(linked_accounts, 1);
  EXPECT_EQ(manager->parameters(TwsIndex::Tws2).port, 0);
  EXPECT_EQ(status.lines.back(), "I:Connection attempt to IB TWS through port(s): 7496");
  for (const std::string& line : status.lines) EXPECT_EQ(line.find("TWS2"), std::string::npos);
  CRegistry r(*store);
  r.SetRoot(RegRoot::LocalMachine);
  ASSERT_TRUE(r.OpenKey(ConnectKeyPath("1"), false));
  // The fallback of -1 keeps a stored 0 apart from a missing value.
  EXPECT_EQ(r.ReadInt("Port1", -1), 0);
  net.Pump();
  EXPECT_EQ(consoles[1].opened, 0);
}

// Without TWS1 nothing goes on: the two notes are out before the dialog opens, no second dialog
// follows, and the account count stays 3, where a cancel for TWS2 would lower it.
TEST_F(ConnectionTest, CancelledDialogForTws1EndsTheCommand) {
  CancelDialog();
  manager->Connect();
  EXPECT_THAT(status.lines, ElementsAre("I:Note: The IB TWS console(s) must be running,",
                                        "I:Port(s) must be set, and ActiveX client(s) enabled"));
  EXPECT_EQ(host.modal_runs().size(), 1u);
  EXPECT_EQ(linked_accounts, 3);
  EXPECT_EQ(links[0]->state(), LinkState::Disconnected);
}

TEST_F(ConnectionTest, RefusedConnectionReachesTheTraderAsTheConnectFailureAlert) {
  linked_accounts = 1;
  AnswerDialog(7600);  // nothing listens there
  manager->Connect();
  status.Clear();
  net.Pump();
  EXPECT_THAT(status.lines,
              ElementsAre("A:TWS1 Id: -1 Code:502", "A:" + std::string(kConnectFailText)));
  EXPECT_THAT(status.log, ElementsAre(std::string(kConnectFailText)));
  // The failure gives the trader the action buttons back, exactly once.
  EXPECT_EQ(buttons_enabled, 1);
  EXPECT_FALSE(events.linked[0]);
}

TEST_F(ConnectionTest, OffAsksWithAPositionOpenAndNoKeepsEverythingConnected) {
  ConnectAll(3);
  // A short position on just one of the three links is enough to raise the question.
  positions[1] = -2;
  prompter.Answer(PromptAnswer::No);
  EXPECT_FALSE(manager->Disconnect());
  ASSERT_EQ(prompter.shown().size(), 1u);
  EXPECT_EQ(prompter.shown()[0].text, "Disconnect request with positions left open. Continue!?");
  EXPECT_EQ(prompter.shown()[0].caption, "Caution!");
  EXPECT_EQ(prompter.shown()[0].buttons, PromptButtons::YesNo);
  // The question comes before any step of the disconnect, so a No leaves the ticker running and
  // all links up.
  EXPECT_EQ(ticker_stopped, 0);
  EXPECT_THAT(status.lines, IsEmpty());
  for (const auto& l : links) EXPECT_TRUE(l->IsConnected());

  prompter.Answer(PromptAnswer::Yes);
  EXPECT_TRUE(manager->Disconnect());
  EXPECT_EQ(ticker_stopped, 1);
  EXPECT_EQ(id_pos, (std::array<std::string, 3>{"Disc", "Disc.", "Disc."}));
  // The flags are cleared within Disconnect, before the pump below lets the consoles notice the
  // close.
  EXPECT_EQ(events.linked, (std::array<bool, 3>{false, false, false}));
  EXPECT_THAT(status.lines, ElementsAre("N:Disconnected from IB TWS"));
  net.Pump();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(links[i]->state(), LinkState::Disconnected);
    EXPECT_EQ(consoles[i].closed_by_client, 1);
  }
  // Our own disconnect is not a lost connection.
  EXPECT_TRUE(events.Matching("connectionClosed").empty());
}

// The answer No protects the connections but not the parameters: the links stay up while the
// manager's copies return to their defaults.
TEST_F(ConnectionTest, DoubleClickOnOffClearsTheParametersEvenWhenTheQuestionIsAnsweredNo) {
  ConnectAll(2);
  positions[0] = 1;
  prompter.Answer(PromptAnswer::No);
  manager->ClearConnection();
  EXPECT_THAT(status.lines, ElementsAre("I:Connection Info has been cleared"));
  EXPECT_TRUE(links[0]->IsConnected());
  for (TwsIndex t : kAllTws) EXPECT_EQ(manager->parameters(t), ConnectionParameters{});

  // The stored parameters stay, and the next ON asks again.
  positions[0] = 0;
  // With no position open this runs without a question, so no prompt answer is queued.
  manager->Disconnect();
  net.Pump();
  host.OnModal("CDlgConnect", [](Window& w) {
    auto& d = dynamic_cast<CDlgConnect&>(w);
    // Runs while Connect shows the dialog. The 7496 comes from the registry, since the manager's
    // own copy was cleared.
    EXPECT_EQ(d.portText(), "7496");
    d.OnOK();
  });
  AnswerDialog(7497);
  manager->Connect();
  // Two dialogs from ConnectAll and two from this ON.
  EXPECT_EQ(host.modal_runs().size(), 4u);
}

TEST_F(ConnectionTest, PeerCloseIsPostedWithTheTimeAndLoggedWithoutIt) {
  ConnectAll(2);
  consoles[1].HangUpAll();
  net.Pump();
  // The time is the fake clock's. Only the posted line carries it, and the log gets the bare text.
  EXPECT_THAT(status.lines, ElementsAre("N:09:30:00 : Connection to TWS2 has been closed!"));
  EXPECT_THAT(status.log, ElementsAre("Connection to TWS2 has been closed!"));
  EXPECT_FALSE(events.linked[1]);
  EXPECT_TRUE(events.linked[0]);
}

TEST_F(ConnectionTest, DuplicateClientIdShowsTheConsoleErrorThenTheClose) {
  consoles[1].mode = FakeConsole::Mode::ClientIdInUse;
  ConnectAll(2);
  // ConnectAll cleared the lines after pumping; try again (the port is kept).
  manager->Connect();
  // The parameters survived the failed attempt, so the second Connect retried TWS2 without a
  // dialog and the count stays at 2.
  EXPECT_EQ(host.modal_runs().size(), 2u);
  status.Clear();
  net.Pump();
  EXPECT_THAT(status.lines,
              ElementsAre("A:TWS2 Id: -1 Code:326",
                          "A:Unable to connect as the client id is already in use. Retry with a "
                          "unique client id.",
                          "N:09:30:00 : Connection to TWS2 has been closed!"));
  EXPECT_FALSE(events.linked[1]);
  EXPECT_TRUE(events.linked[0]);
}

TEST_F(ConnectionTest, GarbageFromOneConsoleClosesOnlyThatLinkWithAClearLine) {
  ConnectAll(2);
  // An octal escape takes at most three digits, so "\0001" is a NUL followed by the digit 1. The
  // length of 8 is given because the text contains NULs. The fields are 9, 1 and abc, and the
  // message counts from 0, so abc is field 2.
  std::string body("9\0001\000abc\0", 8);
  std::string frame;
  wire::AppendFrame(frame, body);
  consoles[1].SendRawAll(frame);
  net.Pump();
  EXPECT_THAT(status.lines,
              ElementsAre("A:TWS2 Id: -1 Code:508",
                          "A:Bad message: malformed nextValidId message: field 2 is not a number",
                          "N:09:30:00 : Connection to TWS2 has been closed!"));
  EXPECT_TRUE(links[0]->IsConnected());
  // A request on the other link shows that it still sends, beyond merely reporting itself as
  // connected.
  links[0]->requestOpenOrders();
  net.Pump();
  EXPECT_EQ(consoles[0].message_ids.back(), 5);
}

TEST_F(ConnectionTest, ErrorTableDecidesWhatTheTraderSees) {
  // One call of errorMessage with the contract on the ticker, and everything the trader should see
  // from it. The exchange stands last with a default so that only the GLOBEX row has to name one.
  struct Case {
    TwsIndex tws;
    int id;
    int code;
    std::string text;
    std::string security_type;
    std::vector<std::string> lines;
    bool advisor_error;
    std::string exchange = "CME";
  };
  const std::string caution =
      "A:CAUTION: your open orders may be LOST!!! (even if IB reports 'Data maintained')";
  // The rows come in groups that differ in one point. Code 202 is silent unless the text carries a
  // reason, and code 200 gets the expiry hint only for a future on TWS1, not for a stock or on
  // TWS2.
  const std::vector<Case> cases = {
      {TwsIndex::Tws1, 1001, 202, "Order Canceled - reason:", "FUT", {}, false},
      {TwsIndex::Tws1,
       1001,
       202,
       "Order Canceled - reason:OCA group cancellation",
       "FUT",
       {"I:TWS1 Id: 1001 Code:202", "I:Order Canceled - reason:OCA group cancellation"},
       false},
      {TwsIndex::Tws2,
       -1,
       505,
       "Fatal Error: Unknown message id.",
       "FUT",
       {"I:Error 505 or 506 has to be filtered"},
       false},
      {TwsIndex::Tws1,
       -1,
       506,
       "Unsupported version: the console offers server version 190; Kestrun needs 176",
       "FUT",
       {"I:Error 505 or 506 has to be filtered",
        "A:TWS1: Unsupported version: the console offers server version 190; Kestrun needs 176"},
       false},
      {TwsIndex::Tws3,
       1005,
       161,
       "Cancel attempted when order is not in a cancellable state",
       "FUT",
       {},
       false},
      {TwsIndex::Tws1,
       1,
       200,
       "No security definition has been found for the request",
       "FUT",
       {"N:Invalid symbol. Possible cause is wrong expiry date...", "A:TWS1 Id: 1 Code:200",
        "A:No security definition has been found for the request"},
       false},
      {TwsIndex::Tws1,
       1,
       200,
       "No security definition",
       "STK",
       {"A:TWS1 Id: 1 Code:200", "A:No security definition"},
       false},
      {TwsIndex::Tws1,
       1,
       200,
       "No security definition",
       "FUT",
       {"N:Invalid symbol. Possible cause is wrong expiry date...",
        "N:GLOBEX is now named CME: choose CME as the Exchange in the settings (CBOT, NYMEX or "
        "COMEX for the contracts listed there)",
        "A:TWS1 Id: 1 Code:200", "A:No security definition"},
       false,
       "GLOBEX"},
      {TwsIndex::Tws2,
       1,
       200,
       "No security definition",
       "FUT",
       {"A:TWS2 Id: 1 Code:200", "A:No security definition"},
       false},
      {TwsIndex::Tws1,
       12,
       201,
       "Order rejected - reason:margin",
       "FUT",
       {"A:TWS1 Id: 12 Code:201", "A:Order rejected - reason:margin"},
       false},
      {TwsIndex::Tws2,
       7,
       1101,
       "Connectivity between IB and TWS has been restored- data lost.",
       "FUT",
       {"A:TWS2 Id: 7 Code:1101", "A:Connectivity between IB and TWS has been restored- data lost.",
        caution},
       false},
      {TwsIndex::Tws1,
       -1,
       1100,
       "Connectivity between IB and TWS has been lost.",
       "FUT",
       {"A:TWS1 Id: -1 Code:1100", "A:Connectivity between IB and TWS has been lost.", caution},
       true},
      {TwsIndex::Tws3,
       -1,
       321,
       "Error validating request",
       "FUT",
       {"A:TWS3 Id: -1 Code:321", "A:Error validating request"},
       true},
      {TwsIndex::Tws1,
       -1,
       504,
       "Not connected",
       "FUT",
       {"A:TWS1 Id: -1 Code:504", "A:Not connected"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    status.Clear();
    // Counters and flags are reset for each row, since the checks below expect exact values and
    // not differences.
    buttons_enabled = 0;
    advisor_error = false;
    security_type = c.security_type;
    exchange = c.exchange;
    // Called directly on the manager, so no link has to be connected.
    manager->errorMessage(c.tws, c.id, c.code, c.text);
    EXPECT_EQ(status.lines, c.lines);
    // The buttons come back only for rows whose last line is not informational. Code 201 ends in
    // an "A:" line and gives 1, the shown 202 ends in an "I:" line and gives 0, and 506 is
    // excepted because it ends in an "A:" line without enabling them.
    const bool general = !c.lines.empty() && c.lines.back().rfind("I:", 0) != 0 && c.code != 506;
    EXPECT_EQ(buttons_enabled, general ? 1 : 0);
    // Every line shown goes to the log too, but the filter notice of 505.
    const bool logged = !c.lines.empty() && c.code != 505;
    // The log holds the bare text once, however many lines were shown: the 1101 row shows three
    // lines and logs one.
    EXPECT_EQ(status.log, logged ? std::vector<std::string>{c.text} : std::vector<std::string>{});
    EXPECT_EQ(advisor_error, c.advisor_error);
  }
}

}  // namespace
}  // namespace kestrun
