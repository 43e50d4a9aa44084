/*
 * Parses a whole script up front and then performs it one line per Step() against dialogs found by
 * name. Because ParseScript rejects bad counts, answers and numbers before anything runs, Execute
 * can dereference those conversions without testing them again. Execute acts, reports a wait to be
 * tried again, or ends the run through Fail and Finish. Nothing blocks inside a wait: WaitExpired
 * keeps the start time between Steps, and EndWait drops it when the line is passed. OnStatusLine
 * feeds the queue that wait-status consumes.
 */
#include "ui/ScriptRunner.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "kit/Controls.h"
#include "kit/ReportList.h"
#include "status/StatusLog.h"
#include "ui/ScriptedAnswers.h"
#include "ui/SystemMenu.h"
#include "ui/WindowDirectory.h"

namespace kestrun {
namespace {

// Bounds on the words after the verb, both inclusive.
struct Arity {
  std::size_t min = 0;
  std::size_t max = 0;
};

// The window name counts as a word, so "click" takes window and control, or window, control, row
// and column. The range alone would also admit three words; ParseScript turns that case away
// separately.
const std::map<std::string, Arity, std::less<>>& Verbs() {
  static const std::map<std::string, Arity, std::less<>> verbs{
      {"press", {2, 2}},      {"type", {3, 3}},   {"pick", {3, 3}},        {"click", {2, 4}},
      {"dclick", {2, 4}},     {"answer", {1, 1}}, {"wait-status", {1, 2}}, {"wait-cell", {5, 6}},
      {"screenshot", {2, 2}}, {"quit", {0, 1}},   {"slide", {3, 3}},       {"rclick", {4, 4}},
  };
  return verbs;
}

// The entire string has to be a number that fits an int: "12" and "-1" convert, while "", "12x",
// "+5" and an overflowing value give nullopt. Callers rely on this to tell an id or index from a
// name.
std::optional<int> ToInt(std::string_view s) {
  int v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Fractions and zero are accepted ("0.5", "0"); trailing text such as "5s" and negative values are
// not.
std::optional<double> ToSeconds(std::string_view s) {
  double v = 0.0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc{} || end != s.data() + s.size() || v < 0.0) return std::nullopt;
  return v;
}

// Quotes and backslashes are special only in a word that starts with a quote: there \" gives a
// quote and "C:\dir" becomes C:dir, while an unquoted C:\dir is kept as typed. An empty pair of
// quotes yields an empty word. Words are appended, so the caller passes an empty vector.
bool SplitWords(std::string_view line, std::vector<std::string>& words, std::string& error) {
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i >= line.size()) break;
    std::string word;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char ch = line[i++];
        if (ch == '\\' && i < line.size()) {
          word += line[i++];
        } else if (ch == '"') {
          closed = true;
          break;
        } else {
          word += ch;
        }
      }
      if (!closed) {
        error = "unclosed quote";
        return false;
      }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
        word += line[i++];
    }
    words.push_back(std::move(word));
  }
  return true;
}

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// A control by id, caption (or shown text) or tooltip.
const Control* FindControl(const ControlSet& set, std::string_view name) {
  // A number is tried as an id first but falls through when no control has it, so a control whose
  // caption is a number can still be named.
  if (auto id = ToInt(name)) {
    if (const Control* c = set.Find(*id)) return c;
  }
  if (const Control* c = set.FindByName(name)) return c;
  for (const Control& c : set.all()) {
    if (!c.tooltip.empty() && c.tooltip == name) return &c;
  }
  return nullptr;
}

// Gives null both for a window that has no system menu and for a name that matches no entry; as
// with controls, a number that is no known id is then tried as text.
const MenuEntry* FindMenuEntry(Window& window, std::string_view name) {
  auto* owner = dynamic_cast<HasSystemMenu*>(&window);
  if (owner == nullptr) return nullptr;
  SystemMenu& menu = owner->system_menu();
  if (auto id = ToInt(name)) {
    if (const MenuEntry* e = menu.Find(*id)) return e;
  }
  return menu.FindByText(name);
}

// A row by index or by its first cell; a column by index or by header.
std::optional<int> FindRow(const ReportList& list, std::string_view name) {
  // A number is only ever an index here and never falls back to the cell text. Besides the real
  // rows, -1 is let through: with 3 rows, -1 to 2 are accepted and 3 is not. Callers that read a
  // cell must rule out -1 themselves.
  if (auto n = ToInt(name))
    return *n >= -1 && *n < list.RowCount() ? std::optional<int>(*n) : std::nullopt;
  // The match is exact, and the topmost row wins when first cells repeat.
  for (int r = 0; r < list.RowCount(); ++r) {
    if (list.Text(r, 0) == name) return r;
  }
  return std::nullopt;
}

// Works like FindRow, except that -1 is refused.
std::optional<int> FindColumn(const ReportList& list, std::string_view name) {
  if (auto n = ToInt(name))
    return *n >= 0 && *n < list.ColumnCount() ? std::optional<int>(*n) : std::nullopt;
  for (int c = 0; c < list.ColumnCount(); ++c) {
    if (list.Column(c).header == name) return c;
  }
  return std::nullopt;
}

// Case is ignored for ASCII letters only. ParseScript uses this as a check and Execute as the
// conversion, so both accept the same words.
std::optional<PromptAnswer> ParseAnswer(std::string_view s) {
  std::string lower;
  for (char ch : s) lower += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  if (lower == "yes") return PromptAnswer::Yes;
  if (lower == "no") return PromptAnswer::No;
  if (lower == "ok") return PromptAnswer::Ok;
  if (lower == "cancel") return PromptAnswer::Cancel;
  if (lower == "retry") return PromptAnswer::Retry;
  return std::nullopt;
}

}  // namespace

// Stops at the first bad line, leaving in `lines` those parsed before it. Blank and comment lines
// are counted but not stored, so reported numbers match the file.
bool ParseScript(std::string_view text, std::vector<ScriptLine>& lines, std::string& error) {
  lines.clear();
  int number = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view raw = text.substr(start, end - start);
    // Without a final newline, end is text.size() and start lands beyond it, which ends the loop.
    // With one, as in "quit\n", start equals the size 5 and one more, empty line is looked at and
    // skipped.
    start = end + 1;
    ++number;
    // A # starts a comment only as the first non-blank character. Passing this test also
    // guarantees SplitWords at least one word, which words.front() below needs.
    std::size_t first = raw.find_first_not_of(" \t\r");
    if (first == std::string_view::npos || raw[first] == '#') {
      if (end == text.size()) break;
      continue;
    }
    std::vector<std::string> words;
    std::string why;
    if (!SplitWords(raw, words, why)) {
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    }
    ScriptLine line;
    line.number = number;
    line.verb = words.front();
    line.args.assign(words.begin() + 1, words.end());
    const auto verb = Verbs().find(line.verb);
    if (verb == Verbs().end()) {
      error = "line " + std::to_string(number) + ": unknown command " + Quoted(line.verb);
      return false;
    }
    // The extra test refuses a click with a row but no column.
    if (line.args.size() < verb->second.min || line.args.size() > verb->second.max ||
        ((line.verb == "click" || line.verb == "dclick") && line.args.size() == 3)) {
      error = "line " + std::to_string(number) + ": wrong number of words for " + line.verb;
      return false;
    }
    // This check and the ones for timeout, position and exit code below are what make the
    // unchecked dereferences in Execute valid; a verb with a new converted argument needs its own
    // check here.
    if (line.verb == "answer" && !ParseAnswer(line.args[0])) {
      error = "line " + std::to_string(number) + ": answer must be Yes, No, OK, Cancel or Retry";
      return false;
    }
    const bool timed = (line.verb == "wait-status" && line.args.size() == 2) ||
                       (line.verb == "wait-cell" && line.args.size() == 6);
    if (timed && !ToSeconds(line.args.back())) {
      error = "line " + std::to_string(number) + ": the timeout must be a number of seconds";
      return false;
    }
    if (line.verb == "slide" && !ToInt(line.args[2])) {
      error = "line " + std::to_string(number) + ": the trackbar position must be a whole number";
      return false;
    }
    if (line.verb == "quit" && line.args.size() == 1 && !ToInt(line.args[0])) {
      error = "line " + std::to_string(number) + ": quit takes an exit code";
      return false;
    }
    lines.push_back(std::move(line));
    if (end == text.size()) break;
  }
  return true;
}

ScriptRunner::ScriptRunner(WindowDirectory& windows, ScriptedAnswers& answers, const Clock& clock,
                           std::ostream& out, std::ostream& err)
    : windows_(windows), answers_(answers), clock_(clock), out_(out), err_(err) {}

bool ScriptRunner::Load(std::string_view text) {
  std::string error;
  if (!ParseScript(text, lines_, error)) {
    err_ << "script: " << error << '\n';
    return false;
  }
  next_ = 0;
  finished_ = false;
  exit_code_ = 0;
  wait_status_lines_.clear();
  // Walking lines_ in order leaves the indexes ascending, as the binary search in OnStatusLine
  // requires.
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].verb == "wait-status") wait_status_lines_.push_back(i);
  }
  return true;
}

// Binary mode keeps carriage returns, which the parser treats as blanks. An empty file loads as a
// script without lines, and its first Step finishes with code 0.
bool ScriptRunner::LoadFile(const std::string& path) {
  std::stringstream text;
  if (path == "-") {
    text << std::cin.rdbuf();
  } else {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
      err_ << "script: cannot read " << path << '\n';
      return false;
    }
    text << file.rdbuf();
  }
  return Load(text.str());
}

// Every line is echoed, but only some are stored. The search starts at next_, so a wait in
// progress still counts: with waits at 2 and 7 and next_ at 3, only the text of 7 is looked for.
// One match is enough, and the line is stored once however many waits want it.
void ScriptRunner::OnStatusLine(std::string_view text, StatusKind kind) {
  out_ << '[' << StatusKindName(kind) << "] " << text << '\n';
  out_.flush();
  // Kept only when a wait still to come looks for it: a long session posts
  // far more lines than a script waits for.
  for (auto i = std::lower_bound(wait_status_lines_.begin(), wait_status_lines_.end(), next_);
       i != wait_status_lines_.end(); ++i) {
    if (text.find(lines_[*i].args[0]) != std::string_view::npos) {
      status_lines_.emplace_back(text);
      return;
    }
  }
}

// The first call decides the exit code. If a nested Step ran "quit 0" inside a dialog and the
// outer line then fails, the code stays 0. finished_ is set before the hook runs, so a call back
// into Finish does not fire it twice.
ScriptRunner::StepResult ScriptRunner::Finish(int exit_code) {
  if (!finished_) {
    finished_ = true;
    exit_code_ = exit_code;
    if (hooks.on_finished) hooks.on_finished(exit_code);
  }
  return StepResult::Finished;
}

ScriptRunner::StepResult ScriptRunner::Fail(const ScriptLine& line, const std::string& why) {
  err_ << "script line " << line.number << " (" << line.verb << "): " << why << '\n';
  err_.flush();
  return Finish(1);
}

// `line` must be an element of lines_, because its index is worked out from its address. The first
// call for a line only starts the clock, so even a timeout of 0 gets a second check. The limit
// itself is not yet expired: with 10 s from 5000 ms, 15000 still waits and 15001 does not.
bool ScriptRunner::WaitExpired(const ScriptLine& line, double timeout_s) {
  const std::size_t index = static_cast<std::size_t>(&line - lines_.data());
  if (!waiting_line_ || *waiting_line_ != index) {
    waiting_line_ = index;
    wait_start_ms_ = clock_.MonotonicMs();
    return false;
  }
  return static_cast<double>(clock_.MonotonicMs() - wait_start_ms_) > timeout_s * 1000.0;
}

// Makes the next wait start its own clock.
void ScriptRunner::EndWait() { waiting_line_.reset(); }

// `result` is written only when null is returned. A window of the wrong type is treated like one
// that has not appeared.
DialogModel* ScriptRunner::WindowFor(const ScriptLine& line, const std::string& name,
                                     StepResult& result) {
  Window* window = windows_.Find(name);
  auto* dialog = dynamic_cast<DialogModel*>(window);
  if (dialog != nullptr) return dialog;
  // Windows open as the program gets to them: give a window time to appear.
  const double timeout_s = line.verb == "wait-cell" && line.args.size() == 6
                               ? ToSeconds(line.args.back()).value_or(kWindowTimeout_s)
                               : kWindowTimeout_s;
  if (WaitExpired(line, timeout_s)) {
    result = Fail(line, "no window " + Quoted(name) + " appeared");
  } else {
    result = StepResult::Waiting;
  }
  return nullptr;
}

ScriptRunner::StepResult ScriptRunner::Step() {
  if (finished_) return StepResult::Finished;
  // Running off the end counts as success.
  if (next_ >= lines_.size()) return Finish(0);
  const ScriptLine& line = lines_[next_];
  const StepResult result = Execute(line);
  if (result == StepResult::Waiting && hooks.pump) hooks.pump();
  // A nested Step may have finished the script while this line was under way, so the flag outranks
  // the line's own result.
  return finished_ ? StepResult::Finished : result;
}

// Has no pause of its own: between checks of a wait, only the pump hook gives events a chance to
// run.
int ScriptRunner::RunToEnd() {
  while (Step() != StepResult::Finished) {
  }
  return exit_code_;
}

// quit, answer and wait-status are handled before the window lookup because their first word is
// not a window name.
ScriptRunner::StepResult ScriptRunner::Execute(const ScriptLine& line) {
  const auto& a = line.args;
  // Lines that act move the counter on first: what they open (a modal
  // dialog) takes the next lines while they are still under way.
  auto advance = [this] {
    EndWait();
    ++next_;
  };

  if (line.verb == "quit") {
    advance();
    return Finish(a.empty() ? 0 : ToInt(a[0]).value_or(0));
  }
  if (line.verb == "answer") {
    advance();
    // The queue is read when a message box is raised, so an answer has to stand before the line
    // that causes the box.
    answers_.Queue(*ParseAnswer(a[0]));
    return StepResult::Acted;
  }
  if (line.verb == "wait-status") {
    const double timeout_s = a.size() == 2 ? *ToSeconds(a[1]) : kDefaultTimeout_s;
    // The oldest match wins, and everything up to and including it is dropped: if B matches in A,
    // B, C, only C remains. One line therefore cannot satisfy two waits, while a line posted
    // before the wait began can satisfy it.
    for (std::size_t i = 0; i < status_lines_.size(); ++i) {
      if (status_lines_[i].find(a[0]) != std::string::npos) {
        status_lines_.erase(status_lines_.begin(),
                            status_lines_.begin() + static_cast<std::ptrdiff_t>(i + 1));
        advance();
        return StepResult::Acted;
      }
    }
    if (WaitExpired(line, timeout_s)) {
      return Fail(line, "timed out after " + (a.size() == 2 ? a[1] : std::string("10")) +
                            " s waiting for a status line containing " + Quoted(a[0]));
    }
    return StepResult::Waiting;
  }

  StepResult pending = StepResult::Waiting;
  // All remaining verbs name their window first.
  DialogModel* window = WindowFor(line, a[0], pending);
  if (window == nullptr) return pending;

  if (line.verb == "screenshot") {
    advance();
    if (hooks.screenshot) {
      if (!hooks.screenshot(*window, a[1])) return Fail(line, "could not save " + Quoted(a[1]));
      return StepResult::Acted;
    }
    // Without a display the picture is the window's text dump.
    std::ofstream file(a[1], std::ios::binary);
    file << window->Dump();
    if (auto* owner = dynamic_cast<HasSystemMenu*>(window))
      file << "menu:\n" << owner->system_menu().Dump();
    // A single test after the writes also covers a failed open, since the stream stays failed.
    if (!file) return Fail(line, "could not save " + Quoted(a[1]));
    return StepResult::Acted;
  }

  ControlSet& set = window->controls();
  // May be null: wait-cell then keeps waiting, press goes on to the menu, and the other verbs
  // fail.
  const Control* control = FindControl(set, a[1]);

  if (line.verb == "wait-cell") {
    const double timeout_s = a.size() == 6 ? *ToSeconds(a[5]) : kDefaultTimeout_s;
    // The list, row and column are looked up afresh on each Step, so a row or control that does
    // not exist yet is a reason to wait, not an error. The test for *row >= 0 keeps the -1 that
    // FindRow admits away from Text().
    if (control != nullptr && control->kind == ControlKind::List && control->list != nullptr) {
      const auto row = FindRow(*control->list, a[2]);
      const auto col = FindColumn(*control->list, a[3]);
      if (row && col && *row >= 0 && control->list->Text(*row, *col) == a[4]) {
        advance();
        return StepResult::Acted;
      }
    }
    // The clock is shared with WindowFor for the same line: if the window took 4 s to appear, a 10
    // s limit leaves about 6 s for the cell.
    if (WaitExpired(line, timeout_s)) {
      return Fail(line, "timed out waiting for " + Quoted(a[1]) + " row " + Quoted(a[2]) +
                            " column " + Quoted(a[3]) + " to show " + Quoted(a[4]));
    }
    return StepResult::Waiting;
  }

  if (line.verb == "press") {
    if (control != nullptr) {
      if (control->kind != ControlKind::Button && control->kind != ControlKind::CheckBox &&
          control->kind != ControlKind::Radio) {
        return Fail(line, Quoted(a[1]) + " is not a button, check box or radio button");
      }
      const int id = control->id;
      // Tested here because the result of Act is not looked at below. A disabled control fails at
      // once; the script does not wait for it to be enabled.
      if (!control->enabled || !control->visible)
        return Fail(line, Quoted(a[1]) + " is disabled or hidden");
      advance();
      set.Act(ControlEvent{id, ControlAction::Click});
      return StepResult::Acted;
    }
    // A control hides a menu entry of the same name, since the menu is searched only when no
    // control matched.
    if (const MenuEntry* entry = FindMenuEntry(*window, a[1])) {
      const int id = entry->id;
      // Cannot be null: FindMenuEntry found an entry through this same cast.
      auto* owner = dynamic_cast<HasSystemMenu*>(window);
      advance();
      if (!owner->system_menu().Invoke(id))
        return Fail(line, "menu entry " + Quoted(a[1]) + " is disabled");
      return StepResult::Acted;
    }
    return Fail(line, "no control or menu entry " + Quoted(a[1]) + " in " + Quoted(a[0]));
  }

  if (control == nullptr) return Fail(line, "no control " + Quoted(a[1]) + " in " + Quoted(a[0]));
  const int id = control->id;

  if (line.verb == "type") {
    if (control->kind != ControlKind::Edit)
      return Fail(line, Quoted(a[1]) + " is not a text field");
    advance();
    if (!set.Type(id, a[2])) return Fail(line, Quoted(a[1]) + " does not take text");
    return StepResult::Acted;
  }
  if (line.verb == "pick") {
    if (control->kind != ControlKind::Combo)
      return Fail(line, Quoted(a[1]) + " is not a drop-down list");
    advance();
    if (!set.Pick(id, std::string_view(a[2])))
      return Fail(line, "no entry " + Quoted(a[2]) + " in " + Quoted(a[1]));
    return StepResult::Acted;
  }
  if (line.verb == "slide") {
    if (control->kind != ControlKind::Trackbar)
      return Fail(line, Quoted(a[1]) + " is not a trackbar");
    if (!control->enabled || !control->visible)
      return Fail(line, Quoted(a[1]) + " is disabled or hidden");
    // Out-of-range positions are pulled to the nearest end rather than refused: on a 0 to 100
    // trackbar, 150 becomes 100.
    const int position = std::clamp(*ToInt(a[2]), control->minimum, control->maximum);
    advance();
    // The value is stored before the event goes out, so a handler of ValueChanged can read the new
    // position.
    set.SetValue(id, position);
    set.Act(ControlEvent{id, ControlAction::ValueChanged});
    return StepResult::Acted;
  }
  // click / dclick / rclick
  const bool double_click = line.verb == "dclick";
  const bool right_click = line.verb == "rclick";
  // The two-word form acts on the control as a whole. rclick always has four words, so it goes on
  // to the cell form.
  if (a.size() == 2) {
    advance();
    if (!set.Act(
            ControlEvent{id, double_click ? ControlAction::DoubleClick : ControlAction::Click})) {
      return Fail(line, Quoted(a[1]) + " is disabled or hidden");
    }
    return StepResult::Acted;
  }
  if (control->kind != ControlKind::List || control->list == nullptr) {
    return Fail(line, Quoted(a[1]) + " is not a list");
  }
  // Row and column are resolved before the line counter moves, and what the event carries are
  // plain indexes; the row may be -1.
  const auto row = FindRow(*control->list, a[2]);
  const auto col = FindColumn(*control->list, a[3]);
  if (!row) return Fail(line, "no row " + Quoted(a[2]) + " in " + Quoted(a[1]));
  if (!col) return Fail(line, "no column " + Quoted(a[3]) + " in " + Quoted(a[1]));
  advance();
  const ControlAction action = right_click    ? ControlAction::RightClick
                               : double_click ? ControlAction::CellDoubleClick
                                              : ControlAction::CellClick;
  set.Act(ControlEvent{id, action, *row, *col});
  return StepResult::Acted;
}

}  // namespace kestrun
