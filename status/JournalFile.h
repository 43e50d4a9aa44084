#pragma once

#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace kestrun {

// The trade journal's daily CSV file beside the logs:
// <JTS folder>/KESTRUN_Journal/IB_Journal_<session>_<ddmmyy>.csv. The header
// line is written when the file is new. Like the logs, a failure (missing
// parent folder, no access, full disk) loses the line; Append says so.
class JournalFile {
 public:
  static constexpr std::string_view kFolderName = "KESTRUN_Journal";

  JournalFile(const Clock& clock, std::string_view jts_folder, std::string_view session_text,
              std::string header_line);

  // Appends one line (CR LF behind, as the logs have); false when it could
  // not be written.
  bool Append(std::string_view line) const;
  // Empty when there is no JTS folder.
  std::string Path() const;

 private:
  const Clock& clock_;
  std::string folder_;
  std::string session_text_;
  std::string header_;
};

}  // namespace kestrun
