#include "status/LogFiles.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "kit/Format.h"

namespace kestrun {

EnvironmentLookup ProcessEnvironment() {
  return [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

std::string JtsFolder(const EnvironmentLookup& environment) {
  if (!environment) return {};
  if (auto dir = environment("KESTRUN_JTS_DIR"); dir && !dir->empty()) return *dir;
  if (auto home = environment("HOME"); home && !home->empty()) {
    std::string folder = *home;
    if (folder.back() != '/') folder += '/';
    return folder + "Jts";
  }
  return {};
}

std::string LogFileName(std::string_view session_text, const LocalTime& start_day) {
  return "IB_Log_" + std::string(session_text) +
         Format("_%02d%02d%02d", start_day.day, start_day.month, start_day.year % 100) + ".txt";
}

std::string LogTimePrefix(const LocalTime& now) {
  return Format("%02d:%02d:%02d ", now.hour, now.minute, now.second);
}

LogFiles::~LogFiles() {
  general_.Close();
  trade_.Close();
}

void LogFiles::OpenFile::Close() {
  if (file != nullptr) std::fclose(file);
  file = nullptr;
  path.clear();
}

bool LogFiles::OpenFile::StillAtPath() const {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && static_cast<std::uint64_t>(info.st_dev) == device &&
         static_cast<std::uint64_t>(info.st_ino) == inode;
}

void LogFiles::SetFolders(std::string general_folder, std::string trade_folder) {
  general_.Close();
  trade_.Close();
  general_folder_ = std::move(general_folder);
  trade_folder_ = std::move(trade_folder);
}

void LogFiles::Init(std::string_view session_text) {
  general_.Close();
  trade_.Close();
  for (const std::string* folder : {&general_folder_, &trade_folder_}) {
    if (folder->empty()) continue;
    std::error_code ec;
    // One level only: the JTS folder belongs to the broker's software and is
    // never made here. A failure just means no lines in that log.
    if (!std::filesystem::exists(*folder, ec)) std::filesystem::create_directory(*folder, ec);
  }
  file_name_ = LogFileName(session_text, clock_.Local());
}

std::string LogFiles::GeneralLogPath() const {
  return general_folder_.empty() || file_name_.empty() ? std::string{}
                                                       : general_folder_ + file_name_;
}

std::string LogFiles::TradeLogPath() const {
  return trade_folder_.empty() || file_name_.empty() ? std::string{} : trade_folder_ + file_name_;
}

void LogFiles::WriteLog(std::string_view text) const { Append(general_, general_folder_, text); }
void LogFiles::WriteTradeLog(std::string_view text) const { Append(trade_, trade_folder_, text); }

void LogFiles::Append(OpenFile& log, const std::string& folder, std::string_view text) const {
  if (folder.empty() || file_name_.empty()) return;
  // The file stays open between lines (opening it again for every line cost
  // more than the line); SetFolders and Init close it, and so does a path
  // that no longer names it.
  if (log.file != nullptr && !log.StillAtPath()) log.Close();
  if (log.file == nullptr) {
    log.path = folder + file_name_;
    log.file = std::fopen(log.path.c_str(), "ab");
    if (log.file == nullptr) {
      log.path.clear();
      return;
    }
    struct stat info {};
    if (fstat(fileno(log.file), &info) == 0) {
      log.device = static_cast<std::uint64_t>(info.st_dev);
      log.inode = static_cast<std::uint64_t>(info.st_ino);
    }
  }
  std::string line = LogTimePrefix(clock_.Local());
  line.append(PrintableText(text));
  line += "\r\n";
  // Flushed at once: the line is the system's before the call returns.
  const bool written = std::fwrite(line.data(), 1, line.size(), log.file) == line.size();
  if (std::fflush(log.file) != 0 || !written) log.Close();
}

}  // namespace kestrun
