#pragma once

#include <string_view>

namespace kestrun {

// The kind of a status line decides its colour and sound.
enum class StatusKind : int { Alert = 0, Notice = 1, Info = 2 };

// The one way every part of the program reports to the trader: a coloured
// line in the status window, and time-stamped lines in the two daily logs.
class StatusReporter {
 public:
  virtual ~StatusReporter() = default;
  virtual void AddStatusLine(std::string_view text, StatusKind kind) = 0;
  // A report about one subject (an order, a link) that is repeated as its
  // console repeats it: shown only when its text differs from the last one
  // shown for that subject, as a repeat says nothing new. The caller's log
  // lines keep every one.
  virtual void AddReport(std::string_view subject, std::string_view text, StatusKind kind) {
    (void)subject;
    AddStatusLine(text, kind);
  }
  virtual void WriteLog(std::string_view text) = 0;
  virtual void WriteTradeLog(std::string_view text) = 0;
};

}  // namespace kestrun
