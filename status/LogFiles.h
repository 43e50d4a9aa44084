#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace kestrun {

// Reads one environment variable; unset reads as nothing. Passed in, so that
// tests choose the folders without touching the process environment.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;
EnvironmentLookup ProcessEnvironment();

// The broker software's folder: $KESTRUN_JTS_DIR, else ~/Jts; empty when
// neither is known (then no log is written).
std::string JtsFolder(const EnvironmentLookup& environment);

// "IB_Log_" + session + "_ddmmyy" + ".txt".
std::string LogFileName(std::string_view session_text, const LocalTime& start_day);
// "hh:mm:ss " in front of every log line.
std::string LogTimePrefix(const LocalTime& now);

// The general and the trade log: one line per call, appended to the file of
// the start day with the time in front and CR LF behind. Each file stays
// open for appending and every line is handed to the system before the call
// returns, so an abrupt end of the program loses nothing. Any failure
// (missing folder, no access, full disk) loses the line silently; the next
// line opens the file again. A file that another program moves, removes or
// replaces (a rotation, a clean-up) is noticed at the next line by one stat
// of the path, and a new file is started there.
class LogFiles {
 public:
  explicit LogFiles(const Clock& clock) : clock_(clock) {}
  ~LogFiles();
  LogFiles(const LogFiles&) = delete;
  LogFiles& operator=(const LogFiles&) = delete;

  // The general and trade log folders (ending in '/'); empty: no logs.
  void SetFolders(std::string general_folder, std::string trade_folder);
  // Creates a missing log folder (one level: its parent must exist) and
  // composes the file name from the session and today's date.
  void Init(std::string_view session_text);

  void WriteLog(std::string_view text) const;
  void WriteTradeLog(std::string_view text) const;

  const std::string& file_name() const { return file_name_; }
  const std::string& general_folder() const { return general_folder_; }
  const std::string& trade_folder() const { return trade_folder_; }
  // Full paths; empty until Init.
  std::string GeneralLogPath() const;
  std::string TradeLogPath() const;

  static constexpr std::string_view kGeneralFolderName = "KESTRUN_Log";
  static constexpr std::string_view kTradeFolderName = "KESTRUN_LogTrade";

 private:
  // One log file, opened at its first line.
  struct OpenFile {
    std::string path;
    std::FILE* file = nullptr;
    std::uint64_t device = 0;  // the open file, as stat names it
    std::uint64_t inode = 0;
    void Close();
    // True while `path` still names the open file.
    bool StillAtPath() const;
  };
  void Append(OpenFile& log, const std::string& folder, std::string_view text) const;

  const Clock& clock_;
  mutable OpenFile general_;
  mutable OpenFile trade_;
  std::string general_folder_;
  std::string trade_folder_;
  std::string file_name_;
};

}  // namespace kestrun
