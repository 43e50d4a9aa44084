#include "status/JournalFile.h"

#include <sys/stat.h>

#include <cstdio>
#include <utility>

#include "kit/Format.h"

namespace kestrun {

JournalFile::JournalFile(const Clock& clock, std::string_view jts_folder,
                         std::string_view session_text, std::string header_line)
    : clock_(clock), session_text_(session_text), header_(std::move(header_line)) {
  if (jts_folder.empty()) return;
  folder_ = std::string(jts_folder);
  if (folder_.back() != '/') folder_ += '/';
  folder_ += std::string(kFolderName) + "/";
}

std::string JournalFile::Path() const {
  if (folder_.empty()) return {};
  // The day of the trip's end: a run past midnight starts a new file.
  const LocalTime now = clock_.Local();
  return folder_ + Format("IB_Journal_%s_%02d%02d%02d.csv", session_text_.c_str(), now.day,
                          now.month, now.year % 100);
}

bool JournalFile::Append(std::string_view line) const {
  const std::string path = Path();
  if (path.empty()) return false;
  // One level only, as with the logs: the JTS folder itself must exist.
  ::mkdir(folder_.c_str(), 0755);
  struct stat st {};
  const bool is_new = ::stat(path.c_str(), &st) != 0 || st.st_size == 0;
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (f == nullptr) return false;
  bool ok = true;
  if (is_new) ok = std::fprintf(f, "%s\r\n", header_.c_str()) >= 0;
  ok = ok && std::fwrite(line.data(), 1, line.size(), f) == line.size() &&
       std::fputs("\r\n", f) >= 0;
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

}  // namespace kestrun
