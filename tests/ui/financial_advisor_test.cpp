// The "FA Accounts" group against the simulated consoles in memory: fetch
// the three advisor documents, edit them in the "Financial Advisor" window,
// send them back and fetch them again.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "UiWorld.h"
#include "broker/ConnectionManager.h"
#include "kit/Format.h"
#include "sim/SimulatedConsoles.h"
#include "ui/CDlgFinancialAdvisor.h"
#include "ui/CKestrunDlg.h"
#include "ui/FinancialAdvisor.h"

namespace kestrun {
namespace {

namespace mw = main_window;

sim::SimConfig Consoles(std::string fa_account) {
  sim::SimConfig config;
  config.bulletin_period_ms = 0;
  config.fa_account = std::move(fa_account);
  return config;
}

// What the trader saw in the window each time it opened.
struct Opened {
  std::string groups;
  std::string profiles;
  std::string aliases;
};

class FinancialAdvisorTest : public ::testing::Test {
 protected:
  explicit FinancialAdvisorTest(std::string fa_account = "DU1000001")
      : consoles(Consoles(std::move(fa_account)), world.clock, world.timers) {
    for (int i = 0; i < consoles.count(); ++i) {
      world.network.Listen(consoles.console(i).config().port, consoles.console(i));
    }
    consoles.Start();
  }

  CKestrunDlg& Open(int accounts) {
    dlg = std::make_unique<CKestrunDlg>(world.services, 1, accounts);
    EXPECT_EQ(dlg->OnInitDialog(), CKestrunDlg::InitOutcome::Ready);
    // A described ticker, so that connecting does not open the settings.
    dlg->applied_settings().contract = ContractDescription{};
    dlg->applied_settings().contract.expiry = "202703";
    for (TwsIndex t : kAllTws) {
      dlg->connection_manager()->SetParameters(t, ConnectionParameters{"", 7495 + Number(t), 0, 0});
    }
    Press(mw::kOn);
    Run(1000);
    return *dlg;
  }
  bool Press(int id) { return dlg->controls().Act({id, ControlAction::Click}); }
  void SelectAccount(int row) {
    ASSERT_TRUE(dlg->controls().Act({mw::kFaAccountList, ControlAction::CellClick, row, 0}));
  }
  void Run(int ms) {
    world.network.Pump();
    for (int done = 0; done < ms; done += 250) {
      world.timers.AdvanceMs(250);
      world.network.Pump();
    }
  }
  // The trader's part in the next "Financial Advisor" window: look, maybe
  // edit the groups, then press OK or Cancel.
  void NextWindow(std::optional<std::string> new_groups_crlf, int button) {
    world.windows.OnModal("CDlgFinancialAdvisor", [this, new_groups_crlf, button](Window& w) {
      auto& fa = dynamic_cast<CDlgFinancialAdvisor&>(w);
      EXPECT_EQ(fa.caption(), "Financial Advisor");
      ControlSet& c = fa.controls();
      opened.push_back(Opened{std::string(c.Text(CDlgFinancialAdvisor::kGroupsId)),
                              std::string(c.Text(CDlgFinancialAdvisor::kProfilesId)),
                              std::string(c.Text(CDlgFinancialAdvisor::kAliasesId))});
      if (new_groups_crlf) {
        EXPECT_TRUE(c.Type(CDlgFinancialAdvisor::kGroupsId, *new_groups_crlf));
      }
      EXPECT_TRUE(c.Act({button, ControlAction::Click}));
    });
  }
  int FaRuns() const {
    int n = 0;
    for (const std::string& kind : world.windows.modal_runs()) n += kind == "CDlgFinancialAdvisor";
    return n;
  }
  std::vector<std::string> Lines(std::string_view prefix) const {
    std::vector<std::string> out;
    const CDlgInfo* info = dlg->status_log().status_window();
    for (int r = 0; info != nullptr && r < info->list().RowCount(); ++r) {
      const std::string text(info->list().Text(r, 0));
      if (text.rfind(prefix, 0) == 0) out.push_back(text);
    }
    return out;
  }

  testing::UiWorld world;
  sim::SimulatedConsoles consoles;
  std::unique_ptr<CKestrunDlg> dlg;
  std::vector<Opened> opened;
};

TEST_F(FinancialAdvisorTest, FetchEditSendBackAndFetchAgainShowsTheEdit) {
  CKestrunDlg& w = Open(1);
  ASSERT_TRUE(w.linked(TwsIndex::Tws1));
  const std::string console_groups = consoles.console(0).advisor_xml(1);
  ASSERT_NE(console_groups.find('\n'), std::string::npos);

  SelectAccount(0);
  const std::string edited =
      "<ListOfGroups>\r\n  <Group><name>Desk</name></Group>\r\n</ListOfGroups>";
  NextWindow(edited, CDlgFinancialAdvisor::kOkId);
  ASSERT_TRUE(Press(mw::kFa));
  Run(500);
  ASSERT_EQ(FaRuns(), 1);
  // The window shows the console's documents with CR LF line breaks.
  EXPECT_EQ(opened[0].groups, WithCrLf(console_groups));
  EXPECT_EQ(opened[0].profiles, WithCrLf(consoles.console(0).advisor_xml(2)));
  EXPECT_EQ(opened[0].aliases, WithCrLf(consoles.console(0).advisor_xml(3)));
  EXPECT_EQ(opened[0].groups.find("\r\r"), std::string::npos);
  // The status row holds the document on one line: its breaks are spaces
  // there, as every control character a console sends.
  EXPECT_EQ(Lines("TWS1 FA: GROUPS="),
            std::vector<std::string>{"TWS1 FA: GROUPS=" + PrintableText(console_groups)});
  EXPECT_EQ(Lines("TWS1 FA: PROFILES=").size(), 1u);
  EXPECT_EQ(Lines("TWS1 FA: ALIASES=").size(), 1u);

  // OK sent all three back with LF line breaks; the console confirmed each.
  const std::string edited_lf =
      "<ListOfGroups>\n  <Group><name>Desk</name></Group>\n</ListOfGroups>";
  EXPECT_EQ(consoles.console(0).advisor_xml(1), edited_lf);
  EXPECT_EQ(w.financial_advisor()->groups(), edited_lf);
  EXPECT_EQ(Lines("TWS1 FA: Groups updated").size(), 1u);
  EXPECT_EQ(Lines("TWS1 FA: Aliases updated").size(), 1u);

  // The next fetch shows the edit; Cancel sends nothing back.
  NextWindow(std::string("dropped"), CDlgFinancialAdvisor::kCancelId);
  ASSERT_TRUE(Press(mw::kFa));
  Run(500);
  ASSERT_EQ(FaRuns(), 2);
  EXPECT_EQ(opened[1].groups, WithCrLf(edited_lf));
  EXPECT_EQ(consoles.console(0).advisor_xml(1), edited_lf);
  EXPECT_EQ(Lines("TWS1 FA: Groups updated").size(), 1u);
}

TEST_F(FinancialAdvisorTest, WithoutASelectionNothingIsAsked) {
  CKestrunDlg& w = Open(1);
  for (int id : {mw::kFa, mw::kFaAccounts}) {
    ASSERT_TRUE(Press(id));
    Run(500);
  }
  EXPECT_EQ(Lines(FinancialAdvisor::kSelectFirst).size(), 2u);
  EXPECT_EQ(FaRuns(), 0);
  EXPECT_TRUE(Lines("TWS1 FA: ").empty());
  // "Alloc" has no function and says so by being greyed out.
  EXPECT_FALSE(w.controls().Find(mw::kFaAllocation)->enabled);
  EXPECT_FALSE(Press(mw::kFaAllocation));
}

TEST_F(FinancialAdvisorTest, AcctsAsksTheSelectedConsoleForItsAccounts) {
  Open(2);
  SelectAccount(1);
  const std::size_t before = Lines("DU1000002").size();
  ASSERT_TRUE(Press(mw::kFaAccounts));
  Run(500);
  EXPECT_EQ(Lines("TWS2 Connected : The list of managed accounts are :").size(),
            2u);  // connect, then Accts
  EXPECT_EQ(Lines("DU1000002").size(), before + 1);
}

TEST_F(FinancialAdvisorTest, AnErrorAnswerKeepsTheWindowClosedUntilTheNextFa) {
  Open(2);
  // TWS2 is no advisor login: its console refuses with 321.
  SelectAccount(1);
  ASSERT_TRUE(Press(mw::kFa));
  Run(500);
  EXPECT_TRUE(dlg->financial_advisor()->advisor_error());
  EXPECT_EQ(FaRuns(), 0);
  EXPECT_FALSE(Lines("TWS2 Id: -1 Code:321").empty());

  // The advisor account: the flag is cleared and the window opens.
  SelectAccount(0);
  NextWindow(std::nullopt, CDlgFinancialAdvisor::kCancelId);
  ASSERT_TRUE(Press(mw::kFa));
  Run(500);
  EXPECT_FALSE(dlg->financial_advisor()->advisor_error());
  EXPECT_EQ(FaRuns(), 1);

  // A later error, then a stray answer: still closed.
  dlg->financial_advisor()->SetAdvisorError();
  dlg->advisorData(TwsIndex::Tws1, 1, "<ListOfGroups/>");
  EXPECT_EQ(FaRuns(), 1);
}

class FinancialAdvisorOnTws2 : public FinancialAdvisorTest {
 protected:
  FinancialAdvisorOnTws2() : FinancialAdvisorTest("DU1000002") {}
};

TEST_F(FinancialAdvisorOnTws2, TheSelectedAccountChoosesTheConsole) {
  Open(2);
  SelectAccount(1);
  NextWindow(std::string("<ListOfGroups/>"), CDlgFinancialAdvisor::kOkId);
  ASSERT_TRUE(Press(mw::kFa));
  Run(500);
  ASSERT_EQ(FaRuns(), 1);
  EXPECT_NE(opened[0].groups.find("DU1000002"), std::string::npos);
  EXPECT_EQ(Lines("TWS2 FA: GROUPS=").size(), 1u);
  // Sent back to the console that answered, not to TWS1.
  EXPECT_EQ(consoles.console(1).advisor_xml(1), "<ListOfGroups/>");
  EXPECT_EQ(Lines("TWS2 FA: Groups updated").size(), 1u);
  EXPECT_TRUE(Lines("TWS1 FA: ").empty());
}

// The event handling alone, with answers in any order.
TEST_F(FinancialAdvisorTest, TheWindowOpensOnTheLastOfTheThreeAnswers) {
  Open(1);
  SelectAccount(0);
  FinancialAdvisor& fa = *dlg->financial_advisor();
  fa.RequestDocuments();  // clears the texts; the console's answers wait in the network
  NextWindow(std::nullopt, CDlgFinancialAdvisor::kCancelId);
  fa.advisorData(TwsIndex::Tws1, 3, "<aliases/>");
  fa.advisorData(TwsIndex::Tws1, 1, "a\nb\nc");
  EXPECT_EQ(FaRuns(), 0);
  fa.advisorData(TwsIndex::Tws1, 7, "other");  // stores nothing
  EXPECT_EQ(Lines("TWS1 FA: =other").size(), 1u);
  EXPECT_EQ(FaRuns(), 0);
  fa.advisorData(TwsIndex::Tws1, 2, "<profiles/>");
  ASSERT_EQ(FaRuns(), 1);
  EXPECT_EQ(opened[0].groups, "a\r\nb\r\nc");
  EXPECT_EQ(opened[0].aliases, "<aliases/>");
}

}  // namespace
}  // namespace kestrun
