#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kestrun {

class CRegistry;

// The addresses the settings dialogs open in the desktop's browser. They are
// settings ("HelpURL", "ApiWebHelpURL", "DocURL") so that a desk without
// Internet access can point them at local copies.
struct HelpLinks {
  std::string onlineHelp;  // "IB On-line Help"
  std::string apiWebHelp;  // "IB API Web Help"
  std::string userGuide;   // "Kestrun On-line Doc (PDF)"; empty: the guide shipped with the program
};

// Reads the three addresses from the registry's current key, with their defaults.
HelpLinks ReadHelpLinks(const CRegistry& registry);
// The defaults, for when the settings key cannot be opened.
HelpLinks DefaultHelpLinks();

// The file name of the guide shipped with the program.
inline constexpr std::string_view kUserGuideFileName = "user-guide.html";

// The folder holding the running program, or empty when it cannot be told.
std::filesystem::path ProgramDirectory();

// Where the shipped guide may lie for a program in `program_dir`, most likely
// first: an installed tree (<prefix>/share/doc/kestrun), a docs folder beside
// the program, then the docs folder of a source tree that holds the build.
std::vector<std::filesystem::path> UserGuideCandidates(const std::filesystem::path& program_dir);

// A file:// address for an absolute path, with the characters that are not
// allowed in an address escaped.
std::string FileUrl(const std::filesystem::path& path);

// The address the guide button opens: the stored one when the trader set
// one, else the first shipped guide that exists. Empty when there is none.
std::string UserGuideUrl(std::string_view stored, const std::filesystem::path& program_dir);

}  // namespace kestrun
