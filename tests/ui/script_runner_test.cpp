/*
 * Drives the whole program headless from a text script and checks the exit codes, the echoed
 * output, the error text and what is left in the registry. RunProgram loads the script and starts
 * the app; each modal turn then performs one runner step, and the runner's pump moves fake time.
 * Status lines travel back through a callback in the services, where they are echoed and can
 * satisfy the script's waits. Further tests feed the parser and the scripted answers directly,
 * without starting the program.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "UiWorld.h"
#include "status/StatusLog.h"
#include "ui/CKestrunApp.h"
#include "ui/HeadlessHost.h"
#include "ui/ScriptRunner.h"
#include "ui/ScriptedAnswers.h"
#include "ui/WindowDirectory.h"

namespace kestrun {
namespace {

// The whole program headless, driven by a script, as `kestrun --script`
// runs it without a display.
class ScriptRunnerTest : public ::testing::Test {
 protected:
  ScriptRunnerTest()
      : directory(headless),
        answers(world.prompter, &out, ScriptedAnswers::Unanswered::DefaultButton),
        runner(directory, answers, world.clock, out, err),
        services{
            world.clock,
            world.timers,
            answers,
            world.speaker,
            world.browser,
            directory,
            *world.store,
            world.services.make_transport,
            world.services.jts_folder,
            [this](std::string_view text, StatusKind kind) { runner.OnStatusLine(text, kind); }} {
    headless.default_geometry = Rect{0, 0, 600, 240};
    // The script runs from inside the program's own modal loops: each turn takes one step, and
    // false, returned once the script is finished, tells the loop to stop.
    headless.modal_turn = [this] { return runner.Step() != ScriptRunner::StepResult::Finished; };
    // Time moves only when the runner pumps, 100 ms at a go, so a timeout of some seconds passes
    // without real waiting.
    runner.hooks.pump = [this] { world.timers.AdvanceMs(100); };
  }

  // Runs the program with the script; returns the program's exit code.
  int RunProgram(std::string_view script) {
    // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a
    // value; the program is therefore started even after a failed load.
    EXPECT_TRUE(runner.Load(script)) << err.str();
    BrokerApiReport api;
    api.major = 9;
    api.minor = 72;
    CKestrunApp app(services, api);
    const int code = app.InitInstance();
    // Whatever the program left, the script finishes.
    runner.RunToEnd();
    // This is the program's code, separate from runner.exit_code(): a script can fail with 1 while
    // the program itself ends with 0.
    return code;
  }

  // Members are built in this order and destroyed in reverse. The directory needs the host, the
  // answers need the world's prompter, the runner needs directory, answers and both streams, and
  // the services refer to most of them, so keep each one below what it uses.
  testing::UiWorld world;
  HeadlessHost headless;
  WindowDirectory directory;
  std::ostringstream out;
  std::ostringstream err;
  ScriptedAnswers answers;
  ScriptRunner runner;
  Services services;
};

TEST_F(ScriptRunnerTest, ProceedsWithSessionTwoAndOpensTheStatusWindow) {
  const std::string shot = (world.jts.parent_path() / "status.txt").string();
  const int code = RunProgram(
      "# a trader's first minute\n"
      "type CDlgSession 1010 2\n"
      "pick CDlgSession \"1075\" 1\n"
      "press CDlgSession Proceed\n"
      "press main Info\n"
      "wait-status \"PAPER TRADING\" 5\n"
      "screenshot \"IB Status / Info\" \"" +
      shot +
      "\"\n"
      "press \"IB Status / Info\" Close\n"
      "press main Close\n");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(runner.exit_code(), 0) << err.str();
  EXPECT_EQ(err.str(), "");
  // The whole output is compared, so one more echoed line, or the two notices in the other order,
  // fails the test.
  EXPECT_EQ(out.str(), "[Notice] " + std::string(StatusLog::kTrappedErrorsNotice) + "\n[Notice] " +
                           std::string(StatusLog::kPaperTradingNotice) + "\n");
  std::ifstream dump(shot);
  std::stringstream text;
  text << dump.rdbuf();
  // rfind with position 0 can only match at the start, which makes it a prefix test: the dump must
  // open with the window's title.
  EXPECT_EQ(text.str().rfind("[IB Status / Info]\n", 0), 0u) << text.str();
  // Session 2's main window ran and saved its position and the status window's.
  CRegistry reg = world.Key(2, catalogue::Key::DefaultSettings, false);
  EXPECT_TRUE(world.opened);
  EXPECT_NE(reg.ValueType("WLeft"), RegType::None);
  EXPECT_EQ(reg.ValueType("INFOleft"), RegType::Dword);
}

// The answer is queued before the double click that raises the box, since the box is answered the
// moment it is asked.
TEST_F(ScriptRunnerTest, ListsMessageBoxesAndWaitsOnCells) {
  RunProgram(
      "press CDlgSession Proceed\n"
      "click main 1122 Aggressive Entry\n"
      "wait-cell main 1122 2 Entry Aggressive 1\n"
      "press main Info\n"
      "answer OK\n"
      "press main \"Enable/disable order button control\"\n"
      "press main \"&Window stays on Top\"\n"
      "dclick \"IB Status / Info\" 1062 0 0\n"
      "press main \"Ticker & Order settings\"\n"
      "quit 3\n");
  // The number given to quit becomes the runner's exit code.
  EXPECT_EQ(runner.exit_code(), 3) << err.str();
  EXPECT_NE(out.str().find("[Message] feature to be activated soon... -> OK\n"), std::string::npos)
      << out.str();
  // The script proceeds without typing a session number, so the choice is stored under session 1.
  EXPECT_EQ(world.Key(1, catalogue::Key::DefaultSettings).ReadInt("WinOnTop", 0), 1);
  EXPECT_TRUE(world.prompter.shown().empty()) << "the answered box never reached the real prompter";
}

// Lines that came together satisfy the waits one after the other; lines
// no wait looks for are echoed, not kept.
TEST_F(ScriptRunnerTest, KeepsOnlyTheLinesItsWaitsLookFor) {
  // The program is not started here: status lines are handed to the runner and Step is called by
  // hand, which fixes exactly what has arrived before each wait is tried.
  ASSERT_TRUE(
      runner.Load("wait-status \"Filled\"\nwait-status \"Connected\"\nwait-status Filled\n"));
  for (int i = 0; i < 1000; ++i) runner.OnStatusLine("tick " + std::to_string(i), StatusKind::Info);
  runner.OnStatusLine("TWS1: Connected", StatusKind::Info);
  runner.OnStatusLine("TWS1: Filled 2", StatusKind::Info);
  // Of 1002 lines only two contain a text some wait looks for: "TWS1: Connected" and "TWS1: Filled
  // 2".
  EXPECT_EQ(runner.kept_status_lines(), 2u);
  // The first wait matches "Filled" in the second kept line, which moves the script past both kept
  // lines.
  EXPECT_EQ(runner.Step(), ScriptRunner::StepResult::Acted);
  // "Connected" came before the "Filled" just matched: it does not count.
  EXPECT_EQ(runner.Step(), ScriptRunner::StepResult::Waiting);
  runner.OnStatusLine("TWS2: Connected", StatusKind::Info);
  runner.OnStatusLine("TWS2: Filled 1", StatusKind::Info);
  // The two new lines arrive in the order of the two remaining waits, so each step matches one and
  // nothing stays kept.
  EXPECT_EQ(runner.Step(), ScriptRunner::StepResult::Acted);
  EXPECT_EQ(runner.Step(), ScriptRunner::StepResult::Acted);
  EXPECT_EQ(runner.kept_status_lines(), 0u);
  // A line that no wait wanted was still echoed.
  EXPECT_NE(out.str().find("[Info] tick 999\n"), std::string::npos);
}

TEST_F(ScriptRunnerTest, AFailedWaitEndsTheRunAndSaysWhatItWaitedFor) {
  RunProgram(
      "press CDlgSession Proceed\n"
      "press main Info\n"
      "wait-status \"Connected\" 2\n"
      "press main Close\n");
  // The timeout ends the script, so its fourth line is not what closes the windows.
  EXPECT_EQ(runner.exit_code(), 1);
  EXPECT_EQ(err.str(),
            "script line 3 (wait-status): timed out after 2 s waiting for a status line containing "
            "\"Connected\"\n");
  // The program was wound down: no window is left open.
  EXPECT_TRUE(directory.OpenWindows().empty());
}

TEST_F(ScriptRunnerTest, AWindowThatNeverAppearsOrAControlThatIsNotThere) {
  RunProgram("press CDlgSession Proceed\npress \"CDlgSettings\" OK\n");
  EXPECT_EQ(runner.exit_code(), 1);
  EXPECT_NE(err.str().find("line 2 (press): no window \"CDlgSettings\" appeared"),
            std::string::npos)
      << err.str();

  // A second runner takes over the modal turns. The services still send status lines to the first
  // one, so a wait-status in this second script would not see them.
  err.str("");
  ScriptRunner second(directory, answers, world.clock, out, err);
  headless.modal_turn = [&second] { return second.Step() != ScriptRunner::StepResult::Finished; };
  ASSERT_TRUE(second.Load("press CDlgSession Nothing\n"));
  CKestrunApp app(services, BrokerApiReport{});
  // The program ends normally although its script failed.
  EXPECT_EQ(app.InitInstance(), 0);
  EXPECT_EQ(second.exit_code(), 1);
  EXPECT_NE(err.str().find("no control or menu entry \"Nothing\" in \"CDlgSession\""),
            std::string::npos);
}

TEST_F(ScriptRunnerTest, RightClicksAListCellAndSlidesOnlyATrackbar) {
  world.prompter.Clear();
  RunProgram(
      "press CDlgSession Proceed\n"
      "rclick main 1008 Acc1 Id\n"
      "slide main \"Order Size\" 10\n");
  // The row holds no order id: nothing is asked.
  EXPECT_TRUE(world.prompter.shown().empty());
  EXPECT_EQ(runner.exit_code(), 1);
  EXPECT_EQ(err.str(), "script line 3 (slide): \"Order Size\" is not a trackbar\n");
}

TEST(ScriptParseTest, ErrorsNameTheLine) {
  struct Case {
    const char* script;
    const char* error;
  };
  const Case cases[] = {
      {"press main Info\nfly main\n", "line 2: unknown command \"fly\""},
      {"answer Maybe\n", "line 1: answer must be Yes, No, OK, Cancel or Retry"},
      {"type main \"Order Size\n", "line 1: unclosed quote"},
      {"\n# note\nclick main 1122 2\n", "line 3: wrong number of words for click"},
      {"wait-status x soon\n", "line 1: the timeout must be a number of seconds"},
      {"slide CDlgSLEntry 1099 left\n", "line 1: the trackbar position must be a whole number"},
      {"rclick main 1008 Acc1\n", "line 1: wrong number of words for rclick"},
  };
  for (const Case& c : cases) {
    std::vector<ScriptLine> lines;
    std::string error;
    EXPECT_FALSE(ParseScript(c.script, lines, error)) << c.script;
    EXPECT_EQ(error, c.error);
  }
  std::vector<ScriptLine> lines;
  std::string error;
  // Covers an indented comment, CRLF line ends, escaped quotes inside a quoted word and a last
  // line without a line end.
  ASSERT_TRUE(ParseScript("  # comment\r\ntype main \"Order Size\" \"say \\\"5\\\"\"\r\nquit",
                          lines, error))
      << error;
  ASSERT_EQ(lines.size(), 2u);
  // The comment yields no entry but still counts, so the first command keeps its place in the
  // text, 2.
  EXPECT_EQ(lines[0].number, 2);
  EXPECT_EQ(lines[0].args, (std::vector<std::string>{"main", "Order Size", "say \"5\""}));
  EXPECT_EQ(lines[1].verb, "quit");
}

TEST(ScriptedAnswersTest, QueuedAnswersGoFirstThenThePolicy) {
  testing::ScriptedPrompter real;
  // One answer is enough for the real prompter, because only "two" should get that far.
  real.Answer(PromptAnswer::No);
  std::ostringstream echo;
  ScriptedAnswers passing(real, &echo, ScriptedAnswers::Unanswered::AskInner);
  passing.Queue(PromptAnswer::Cancel);
  EXPECT_EQ(passing.Ask("one", "c", PromptButtons::OkCancel, PromptIcon::None),
            PromptAnswer::Cancel);
  EXPECT_EQ(passing.Ask("two", "c", PromptButtons::YesNo, PromptIcon::None), PromptAnswer::No);
  EXPECT_EQ(real.Texts(), std::vector<std::string>{"two"});
  ScriptedAnswers unattended(real, &echo, ScriptedAnswers::Unanswered::DefaultButton);
  // Unattended, a question gets No: it never clears or quits on a guess.
  EXPECT_EQ(unattended.Ask("three", "c", PromptButtons::YesNo, PromptIcon::None), PromptAnswer::No);
  EXPECT_EQ(unattended.Ask("four", "c", PromptButtons::Ok, PromptIcon::None), PromptAnswer::Ok);
  // Still one: neither "three" nor "four" was passed on to the real prompter.
  EXPECT_EQ(real.Texts().size(), 1u);
  // Both objects write to the same stream, and a box is echoed whether its answer came from the
  // queue, the inner prompter or the default.
  EXPECT_EQ(echo.str(),
            "[Message] one -> Cancel\n[Message] two -> No\n[Message] three -> No\n[Message] four "
            "-> OK\n");
}

}  // namespace
}  // namespace kestrun
