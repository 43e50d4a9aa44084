/*
 * Works the session dialog through its controls and checks its result, the session and account
 * numbers it reports, and what it writes to the registry. A test prepares stored values if it
 * needs them, builds the dialog, calls OnInitDialog to fill the controls, then types or picks and
 * ends with Proceed or Close. The account list is stored by row counted from zero, so picking "3"
 * reports three accounts but stores 2.
 */
#include <gtest/gtest.h>

#include "UiWorld.h"
#include "ui/CDlgSession.h"

namespace kestrun {
namespace {

using catalogue::Key;

class SessionDialogTest : public ::testing::Test {
 protected:
  // Built after the test has prepared the registry; the dialog shares the fixture's store, timers
  // and prompter, so its effects can be read there.
  CDlgSession Make() {
    return CDlgSession(*world.store, world.timers, world.prompter, world.clock, nullptr);
  }
  testing::UiWorld world;
};

TEST_F(SessionDialogTest, OpensOnSessionOneWithItsStoredNumberOfAccounts) {
  {
    CRegistry reg = world.Key(1, Key::DefaultSettings);
    reg.WriteInt("NumIBAccs", 2);
    reg.WriteString("ITS", "time.example.org");
  }
  CDlgSession dlg = Make();
  // Checked before OnInitDialog: session 1's three keys must be there as soon as the dialog is
  // constructed.
  for (Key k : {Key::DefaultSettings, Key::Connect, Key::LastOrders})
    EXPECT_TRUE(world.KeyExists(1, k));
  dlg.OnInitDialog();
  EXPECT_EQ(dlg.Kind(), "CDlgSession");
  EXPECT_EQ(dlg.caption(), "Number of IB Accounts to link to:");
  EXPECT_EQ(dlg.controls().Text(CDlgSession::kSessionNumberId), "1");
  // The stored 2 is a row, the one that reads "3".
  EXPECT_EQ(dlg.controls().Selected(CDlgSession::kAccountsId), 2);
  EXPECT_EQ(dlg.time_server_host(), "time.example.org");
  EXPECT_EQ(dlg.system_menu().Dump(), "---\n111 \"Clear All Registry Settings\"\n");
  EXPECT_NE(dlg.controls().FindByName("Time Sync"), nullptr);
  EXPECT_NE(dlg.controls().FindByName(CDlgSession::kNote), nullptr);

  // Selecting the stored row left the caption bare; only a pick by the user appends the number.
  ASSERT_TRUE(dlg.controls().Pick(CDlgSession::kAccountsId, std::string_view("2")));
  EXPECT_EQ(dlg.caption(), "Number of IB Accounts to link to:2");
}

// With nothing stored, the list opens on its first row and the time server comes from the
// catalogue.
TEST_F(SessionDialogTest, FirstStartDefaults) {
  CDlgSession dlg = Make();
  dlg.OnInitDialog();
  EXPECT_EQ(dlg.controls().Selected(CDlgSession::kAccountsId), 0);
  EXPECT_EQ(dlg.time_server_host(), catalogue::kITS.default_value);
}

TEST_F(SessionDialogTest, ProceedOnSessionOneStoresTheChoice) {
  CDlgSession dlg = Make();
  dlg.OnInitDialog();
  dlg.controls().Pick(CDlgSession::kAccountsId, std::string_view("3"));
  ASSERT_TRUE(dlg.controls().Act(ControlEvent{CDlgSession::kProceedId, ControlAction::Click}));
  EXPECT_TRUE(dlg.HasEnded());
  EXPECT_EQ(dlg.Result(), DialogResult::Ok);
  EXPECT_EQ(dlg.session_number(), 1);
  EXPECT_EQ(dlg.number_of_accounts(), 3);
  CRegistry reg = world.Key(1, Key::DefaultSettings, false);
  EXPECT_EQ(reg.ReadInt("NumIBAccs", -1), 2);
  // The host was not changed by the user, yet Proceed writes it along with the account row.
  EXPECT_EQ(reg.ReadString("ITS", ""), catalogue::kITS.default_value);
}

TEST_F(SessionDialogTest, ProceedOnANewSessionStoresNothingForIt) {
  CDlgSession dlg = Make();
  dlg.OnInitDialog();
  ASSERT_TRUE(dlg.controls().Type(CDlgSession::kSessionNumberId, "2"));
  dlg.controls().Pick(CDlgSession::kAccountsId, std::string_view("2"));
  dlg.OnProceed();
  EXPECT_EQ(dlg.Result(), DialogResult::Ok);
  EXPECT_EQ(dlg.session_number(), 2);
  EXPECT_EQ(dlg.session_text(), "2");
  EXPECT_EQ(dlg.number_of_accounts(), 2);
  // The choice is only reported through the dialog: session 2 gets no key, and session 1 does not
  // receive the value in its place.
  EXPECT_FALSE(world.KeyExists(2, Key::DefaultSettings));
  CRegistry reg = world.Key(1, Key::DefaultSettings, false);
  EXPECT_EQ(reg.ValueType("NumIBAccs"), RegType::None);
}

TEST_F(SessionDialogTest, ASessionNumberThatIsNoIntegerIsAskedAgain) {
  CDlgSession dlg = Make();
  dlg.OnInitDialog();
  // Empty text, a word, trailing letters and a number too large for a 32-bit int each bring one
  // prompt and leave the dialog open.
  for (const char* bad : {"", "two", "2x", "99999999999"}) {
    dlg.controls().Type(CDlgSession::kSessionNumberId, bad);
    dlg.OnProceed();
    EXPECT_FALSE(dlg.HasEnded()) << bad;
  }
  EXPECT_EQ(world.prompter.Texts().size(), 4u);
  EXPECT_EQ(world.prompter.Texts().front(), "Please enter an integer.");
  // Surrounding blanks are dropped and a negative number is accepted.
  dlg.controls().Type(CDlgSession::kSessionNumberId, " -3 ");
  dlg.OnProceed();
  EXPECT_TRUE(dlg.HasEnded());
  EXPECT_EQ(dlg.session_text(), "-3");
}

TEST_F(SessionDialogTest, CloseEndsWithNoAccounts) {
  // A timer is started up front so the test can see that Close stops it.
  world.timers.Start(TimerKey{"session", 1}, 1000, [] {});
  CDlgSession dlg = Make();
  dlg.OnInitDialog();
  ASSERT_TRUE(dlg.controls().Act(ControlEvent{CDlgSession::kCloseId, ControlAction::Click}));
  EXPECT_EQ(dlg.Result(), DialogResult::Cancel);
  EXPECT_EQ(dlg.number_of_accounts(), 0);
  EXPECT_FALSE(world.timers.IsRunning(TimerKey{"session", 1}));
}

TEST_F(SessionDialogTest, ClearAllRegistrySettingsEmptiesSessionOneWhateverIsTyped) {
  // Both sessions get the same value, so a clear that followed the typed number would show up in
  // session 2.
  for (Key k : {Key::DefaultSettings, Key::Connect, Key::LastOrders}) {
    world.Key(1, k).WriteInt("Something", 7);
    world.Key(2, k).WriteInt("Something", 7);
  }
  CDlgSession dlg = Make();
  dlg.OnInitDialog();
  dlg.controls().Type(CDlgSession::kSessionNumberId, "2");
  ASSERT_TRUE(dlg.system_menu().Invoke(CDlgSession::kClearAllCommand));
  // Clearing asks for no confirmation.
  EXPECT_TRUE(world.prompter.shown().empty());
  for (Key k : {Key::DefaultSettings, Key::Connect, Key::LastOrders}) {
    // The keys remain and only their values are gone, so the read below falls back to 0.
    EXPECT_TRUE(world.KeyExists(1, k));
    EXPECT_EQ(world.Key(1, k).ReadInt("Something", 0), 0);
    EXPECT_EQ(world.Key(2, k).ReadInt("Something", 0), 7);
  }
  EXPECT_FALSE(dlg.HasEnded());
}

}  // namespace
}  // namespace kestrun
