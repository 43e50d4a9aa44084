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
  virtual void WriteLog(std::string_view text) = 0;
  virtual void WriteTradeLog(std::string_view text) = 0;
};

}  // namespace kestrun
