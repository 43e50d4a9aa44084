#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.h"
#include "platform/WindowHost.h"
#include "status/StatusReporter.h"

namespace kestrun {

class ScriptedAnswers;
class WindowDirectory;
class DialogModel;
class ReportList;

// One line of a script, split into words ("..." keeps blanks in a word).
struct ScriptLine {
  int number = 0;  // 1-based line in the file
  std::string verb;
  std::vector<std::string> args;
};

// Splits a script into lines of words; false (with the reason in `error`)
// on an unknown verb, a wrong number of words or an unclosed quote.
bool ParseScript(std::string_view text, std::vector<ScriptLine>& lines, std::string& error);

// The scripted user: performs a script line by line against the core windows,
// through the same handlers the widgets call. The language is described in
// docs/scripting.md.
//
// The host calls Step() again and again (a zero-length timer in the shell, a
// loop in a headless host). Step may be called from inside a modal loop that
// an earlier Step opened: the line counter moves on before a line acts, so
// the lines after a "press" that opened a dialog act on that dialog while the
// press is still under way.
class ScriptRunner {
 public:
  enum class StepResult {
    Acted,     // one line done; call again
    Waiting,   // a wait (or a window to appear) is not yet satisfied; call again later
    Finished,  // the script has ended (quit, last line, or a failure): see exit_code
  };

  struct Hooks {
    // Saves a picture of the window; false when it could not be saved.
    std::function<bool(Window& window, const std::string& file)> screenshot;
    // Between two checks of a wait: lets events and time move on (headless
    // hosts and tests; the shell's own event loop needs none).
    std::function<void()> pump;
    // The script has finished (first call only): the host ends the program.
    std::function<void(int exit_code)> on_finished;
  };

  ScriptRunner(WindowDirectory& windows, ScriptedAnswers& answers, const Clock& clock,
               std::ostream& out, std::ostream& err);

  // False (and the reason on `err`) when the script does not parse.
  bool Load(std::string_view text);
  // `-` reads standard input.
  bool LoadFile(const std::string& path);

  StepResult Step();
  // Steps until the script has finished (headless runs).
  int RunToEnd();

  bool finished() const { return finished_; }
  int exit_code() const { return exit_code_; }

  // The status window's lines, echoed as "[Kind] text"; a line is kept only
  // while a wait-status still to come could be satisfied by it.
  void OnStatusLine(std::string_view text, StatusKind kind);
  std::size_t kept_status_lines() const { return status_lines_.size(); }

  Hooks hooks;

  static constexpr double kDefaultTimeout_s = 10.0;
  // Time a named window has to appear before a line that acts on it fails.
  static constexpr double kWindowTimeout_s = 10.0;

 private:
  StepResult Execute(const ScriptLine& line);
  StepResult Fail(const ScriptLine& line, const std::string& why);
  StepResult Finish(int exit_code);
  // Resolves the window, or returns Waiting / Finished through `result`.
  DialogModel* WindowFor(const ScriptLine& line, const std::string& name, StepResult& result);
  bool WaitExpired(const ScriptLine& line, double timeout_s);
  void EndWait();

  WindowDirectory& windows_;
  ScriptedAnswers& answers_;
  const Clock& clock_;
  std::ostream& out_;
  std::ostream& err_;
  std::vector<ScriptLine> lines_;
  std::size_t next_ = 0;
  bool finished_ = false;
  int exit_code_ = 0;
  // The line being waited on and when the wait began.
  std::optional<std::size_t> waiting_line_;
  std::int64_t wait_start_ms_ = 0;
  // Lines since the last wait-status matched that contain the text of a
  // wait-status not yet passed, oldest first.
  std::deque<std::string> status_lines_;
  std::vector<std::size_t> wait_status_lines_;  // indexes into lines_, ascending
};

}  // namespace kestrun
