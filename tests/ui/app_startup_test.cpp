#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "UiWorld.h"
#include "platform/SessionLock.h"
#include "ui/CDlgSession.h"
#include "ui/CKestrunApp.h"
#include "ui/CKestrunDlg.h"

namespace kestrun {
namespace {

using catalogue::Key;

BrokerApiReport Api(std::optional<int> major, std::optional<int> minor, bool available = true) {
  BrokerApiReport r;
  r.available = available;
  r.major = major;
  r.minor = minor;
  return r;
}

TEST(BrokerApiCheckTest, VersionArithmeticAndMessages) {
  EXPECT_EQ(CKestrunApp::VersionNumber(8, 7), 87);
  EXPECT_EQ(CKestrunApp::VersionNumber(8, 10), 90);
  struct Case {
    const char* name;
    BrokerApiReport report;
    bool passes;
    std::string_view message;
    PromptIcon icon;
  };
  const Case cases[] = {
      {"8.7", Api(8, 7), true, {}, PromptIcon::None},
      {"8.6", Api(8, 6), false, CKestrunApp::kApiTooOld, PromptIcon::Error},
      {"9.0", Api(9, 0), true, {}, PromptIcon::None},
      {"8.10", Api(8, 10), true, {}, PromptIcon::None},
      {"7.12 counts as 82", Api(7, 12), false, CKestrunApp::kApiTooOld, PromptIcon::Error},
      {"unreadable", Api(std::nullopt, std::nullopt), true, {}, PromptIcon::None},
      {"missing", Api(9, 0, false), false, CKestrunApp::kApiMissing, PromptIcon::None},
  };
  for (const Case& c : cases) {
    testing::ScriptedPrompter prompter;
    EXPECT_EQ(CKestrunApp::CheckBrokerApi(c.report, prompter), c.passes) << c.name;
    if (c.message.empty()) {
      EXPECT_TRUE(prompter.shown().empty()) << c.name;
    } else {
      ASSERT_EQ(prompter.shown().size(), 1u) << c.name;
      EXPECT_EQ(prompter.shown()[0].text, c.message) << c.name;
      EXPECT_EQ(prompter.shown()[0].icon, c.icon) << c.name;
    }
  }
}

TEST(BrokerApiCheckTest, TheBrokerLayersOwnReportPasses) {
  testing::ScriptedPrompter prompter;
  EXPECT_TRUE(CKestrunApp::CheckBrokerApi(ReportBrokerApi(), prompter));
}

class AppStartupTest : public ::testing::Test {
 protected:
  int Run(BrokerApiReport api = Api(9, 72)) {
    CKestrunApp app(world.services, api);
    app.on_main_window = [this](CKestrunDlg& dlg) {
      caption = dlg.caption();
      accounts = dlg.linked_accounts();
    };
    return app.InitInstance();
  }
  void Proceed(std::string session, std::string accounts_item) {
    world.windows.OnModal("CDlgSession", [session, accounts_item](Window& w) {
      auto& dlg = dynamic_cast<CDlgSession&>(w);
      dlg.controls().Type(CDlgSession::kSessionNumberId, session);
      dlg.controls().Pick(CDlgSession::kAccountsId, std::string_view(accounts_item));
      dlg.controls().Act(ControlEvent{CDlgSession::kProceedId, ControlAction::Click});
    });
  }
  std::vector<std::string> ModalRuns() const { return world.windows.modal_runs(); }

  testing::UiWorld world;
  std::string caption;
  int accounts = 0;
};

// A settings file that cannot be used: the trader is told what is wrong,
// where, and what it costs before any window opens, and the main window
// keeps saying so for the whole run.
TEST(AppStartupStoreTest, AnUnusableStoreIsShownBeforeAnyWindowAndMarksTheMainWindow) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(KESTRUN_TEST_OUTPUT_DIR) / "ui" / "unusable_store";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "registry.sqlite";
  std::ofstream(file) << "[DefaultSettings]\nQty=5\n";
  std::ostringstream err;
  testing::UiWorld world(nullptr, RegistryStore::OpenFile(file.string(), err));
  ASSERT_TRUE(world.store->IsFallback());

  std::size_t told_before_session = 0;
  world.windows.OnModal("CDlgSession", [&](Window& w) {
    told_before_session = world.prompter.shown().size();
    auto& dlg = dynamic_cast<CDlgSession&>(w);
    dlg.controls().Type(CDlgSession::kSessionNumberId, "1");
    dlg.controls().Pick(CDlgSession::kAccountsId, std::string_view("1"));
    dlg.controls().Act(ControlEvent{CDlgSession::kProceedId, ControlAction::Click});
  });
  std::string mark;
  world.windows.OnModal("CKestrunDlg", [&](Window& w) {
    auto& dlg = dynamic_cast<CKestrunDlg&>(w);
    if (const Control* c = dlg.controls().Find(CKestrunDlg::kStoreWarningId)) mark = c->caption;
    dlg.controls().Act(ControlEvent{main_window::kClose, ControlAction::Click});
  });
  CKestrunApp app(world.services, Api(9, 72));
  EXPECT_EQ(app.InitInstance(), 0);

  ASSERT_EQ(told_before_session, 1u);
  const auto& message = world.prompter.shown()[0];
  EXPECT_NE(message.text.find(file.string()), std::string::npos) << message.text;
  EXPECT_NE(message.text.find("not a settings database"), std::string::npos) << message.text;
  EXPECT_NE(message.text.find("settings and order ids will not be kept"), std::string::npos)
      << message.text;
  EXPECT_EQ(message.icon, PromptIcon::Warning);
  EXPECT_EQ(mark, CKestrunDlg::kStoreNotKept);
}

// Two programs on one session would send under the same stored ids: a
// session another Kestrun runs is refused with a message that names it,
// and the trader chooses again.
TEST(AppStartupStoreTest, ASessionRunByAnotherKestrunIsRefusedAndAnotherMayBeChosen) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(KESTRUN_TEST_OUTPUT_DIR) / "ui" / "session_lock";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "registry.sqlite";
  std::ostringstream err;
  testing::UiWorld world(nullptr, RegistryStore::OpenFile(file.string(), err));
  ASSERT_FALSE(world.store->IsFallback()) << err.str();
  const std::string lock_path = SessionLock::PathFor(file.string(), 1);
  EXPECT_EQ(fs::path(lock_path).parent_path(), dir);
  std::string why;
  auto other = SessionLock::TryAcquire(lock_path, why);  // the other Kestrun
  ASSERT_NE(other, nullptr) << why;

  std::vector<std::string> sessions_tried;
  const auto proceed_with = [&](std::string session) {
    return [&, session](Window& w) {
      auto& dlg = dynamic_cast<CDlgSession&>(w);
      sessions_tried.push_back(session);
      dlg.controls().Type(CDlgSession::kSessionNumberId, session);
      dlg.controls().Pick(CDlgSession::kAccountsId, std::string_view("1"));
      dlg.controls().Act(ControlEvent{CDlgSession::kProceedId, ControlAction::Click});
    };
  };
  world.windows.OnModal("CDlgSession", proceed_with("1"));
  world.windows.OnModal("CDlgSession", proceed_with("2"));
  bool second_refused = false;
  world.windows.OnModal("CKestrunDlg", [&](Window& w) {
    // While this run holds session 2, a third program could not take it.
    std::string reason;
    second_refused =
        SessionLock::TryAcquire(SessionLock::PathFor(file.string(), 2), reason) == nullptr;
    dynamic_cast<CKestrunDlg&>(w).controls().Act(
        ControlEvent{main_window::kClose, ControlAction::Click});
  });
  CKestrunApp app(world.services, Api(9, 72));
  std::string caption;
  app.on_main_window = [&](CKestrunDlg& dlg) { caption = dlg.caption(); };
  EXPECT_EQ(app.InitInstance(), 0);

  EXPECT_EQ(sessions_tried, (std::vector<std::string>{"1", "2"}));
  ASSERT_EQ(world.prompter.shown().size(), 1u);
  const auto& message = world.prompter.shown()[0].text;
  EXPECT_NE(message.find("Session 1 is already run by another Kestrun"), std::string::npos)
      << message;
  EXPECT_NE(message.find(lock_path), std::string::npos) << message;
  EXPECT_NE(caption.find("Session:2"), std::string::npos) << caption;
  EXPECT_TRUE(second_refused);
  // The run's end frees its session; the other program's end frees its own.
  EXPECT_NE(SessionLock::TryAcquire(SessionLock::PathFor(file.string(), 2), why), nullptr);
  other.reset();
  EXPECT_NE(SessionLock::TryAcquire(lock_path, why), nullptr);
}

TEST_F(AppStartupTest, AUsableStoreIsNotMentioned) {
  Proceed("1", "1");
  world.windows.OnModal("CKestrunDlg", [](Window& w) {
    auto& dlg = dynamic_cast<CKestrunDlg&>(w);
    EXPECT_EQ(dlg.controls().Find(CKestrunDlg::kStoreWarningId), nullptr);
    dlg.controls().Act(ControlEvent{main_window::kClose, ControlAction::Click});
  });
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(world.prompter.shown().empty());
}

TEST_F(AppStartupTest, ATooOldApiEndsBeforeTheSessionDialog) {
  EXPECT_NE(Run(Api(8, 6)), 0);
  EXPECT_TRUE(ModalRuns().empty());
}

TEST_F(AppStartupTest, CloseInTheSessionDialogEndsWithoutTheMainWindow) {
  world.windows.OnModal("CDlgSession", [](Window& w) {
    dynamic_cast<CDlgSession&>(w).controls().Act(
        ControlEvent{CDlgSession::kCloseId, ControlAction::Click});
  });
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ModalRuns(), std::vector<std::string>{"CDlgSession"});
  // A session dialog that the host shuts without an answer starts nothing either.
  testing::UiWorld other;
  CKestrunApp app(other.services, Api(9, 72));
  EXPECT_EQ(app.InitInstance(), 0);
  EXPECT_EQ(other.windows.modal_runs(), std::vector<std::string>{"CDlgSession"});
}

TEST_F(AppStartupTest, ProceedOnANewSessionStartsItsMainWindow) {
  Proceed("2", "2");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ModalRuns(), (std::vector<std::string>{"CDlgSession", "CKestrunDlg"}));
  EXPECT_EQ(caption, "(Session:2) Multiple IB Order Entry System.  Num linked accounts=2");
  EXPECT_EQ(accounts, 2);
  EXPECT_TRUE(world.KeyExists(2, Key::DefaultSettings));
  CRegistry reg = world.Key(2, Key::DefaultSettings, false);
  EXPECT_EQ(reg.ValueType("NumIBAccs"), RegType::None);
  EXPECT_EQ(reg.ValueType("ITS"), RegType::None);
  // The main window's position was saved on its way out.
  EXPECT_NE(reg.ValueType("WLeft"), RegType::None);
}

TEST_F(AppStartupTest, MainWindowThatCannotBuildItsLinksSaysSo) {
  world.transports_work = false;
  Proceed("1", "1");
  EXPECT_NE(Run(), 0);
  EXPECT_EQ(ModalRuns(), std::vector<std::string>{"CDlgSession"});
  EXPECT_EQ(world.prompter.Texts(),
            std::vector<std::string>{std::string(CKestrunApp::kCannotStart)});
}

TEST_F(AppStartupTest, ClearFlagSetInTheMainWindowClearsTheSessionAtTheNextStart) {
  world.Key(1, Key::Connect).WriteInt("Port0", 7497);
  world.Key(1, Key::LastOrders).WriteInt("LastOrderId_tws1", 42);
  world.Key(1, Key::DefaultSettings).WriteString("Symbol", "NQ");

  // First run: the trader sets the flag from the main window's menu.
  Proceed("1", "1");
  world.windows.OnModal("CKestrunDlg", [](Window& w) {
    auto& dlg = dynamic_cast<CKestrunDlg&>(w);
    dlg.system_menu().Invoke(main_window::menu::kClearAllRegistry);
    dlg.controls().Act(ControlEvent{main_window::kClose, ControlAction::Click});
  });
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(world.prompter.Texts(),
            std::vector<std::string>{std::string(CKestrunDlg::kClearFlagSet)});
  EXPECT_EQ(world.Key(1, Key::DefaultSettings).ReadInt("ClearAll", 0), 1);

  // Second run: cleared, told, and the main window never runs.
  world.prompter.Clear();
  Proceed("1", "1");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(world.prompter.Texts(),
            std::vector<std::string>{std::string(CKestrunDlg::kRegistryCleared)});
  EXPECT_EQ(ModalRuns(), (std::vector<std::string>{"CDlgSession", "CKestrunDlg", "CDlgSession"}));
  for (Key k : {Key::DefaultSettings, Key::Connect, Key::LastOrders})
    EXPECT_TRUE(world.KeyExists(1, k));
  EXPECT_EQ(world.Key(1, Key::Connect).ValueType("Port0"), RegType::None);
  EXPECT_EQ(world.Key(1, Key::LastOrders).ValueType("LastOrderId_tws1"), RegType::None);
  EXPECT_EQ(world.Key(1, Key::DefaultSettings).ValueType("Symbol"), RegType::None);
  EXPECT_EQ(world.Key(1, Key::DefaultSettings).ValueType("ClearAll"), RegType::None);

  // Third run: everything at its default, the main window runs again.
  Proceed("1", "1");
  world.prompter.Clear();
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(world.prompter.shown().empty());
  EXPECT_EQ(ModalRuns().back(), "CKestrunDlg");
}

}  // namespace
}  // namespace kestrun
