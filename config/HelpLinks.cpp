/*
 * Supplies the help addresses and finds the shipped guide on disk. The stored and the default
 * links are filled from the same catalogue entries, so both agree on what a default is. For the
 * guide, a stored address wins; otherwise paths derived from the program's folder are tried in
 * order and the first regular file becomes a file address.
 */
#include "config/HelpLinks.h"

#include <system_error>

#include "config/CRegistry.h"
#include "config/Catalogue.h"

namespace kestrun {

HelpLinks ReadHelpLinks(const CRegistry& registry) {
  HelpLinks links;
  links.onlineHelp = catalogue::ReadSetting(registry, catalogue::kHelpURL);
  links.apiWebHelp = catalogue::ReadSetting(registry, catalogue::kApiWebHelpURL);
  links.userGuide = catalogue::ReadSetting(registry, catalogue::kDocURL);
  return links;
}

HelpLinks DefaultHelpLinks() {
  HelpLinks links;
  links.onlineHelp = std::string(catalogue::kHelpURL.default_value);
  links.apiWebHelp = std::string(catalogue::kApiWebHelpURL.default_value);
  links.userGuide = std::string(catalogue::kDocURL.default_value);
  return links;
}

std::filesystem::path ProgramDirectory() {
  std::error_code ec;
  // On Linux this link names the running executable. If it cannot be read, the empty result makes
  // UserGuideCandidates return no paths.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path();
}

std::vector<std::filesystem::path> UserGuideCandidates(const std::filesystem::path& program_dir) {
  std::vector<std::filesystem::path> out;
  if (program_dir.empty()) return out;
  const std::filesystem::path file{std::string(kUserGuideFileName)};
  out.push_back(program_dir.parent_path() / "share" / "doc" / "kestrun" / file);
  out.push_back(program_dir / "docs" / file);
  // A build folder inside the source tree: <source>/<build>/app/kestrun.
  std::filesystem::path dir = program_dir;
  // Climbs at most four levels and stops at the root, which is its own parent. From /src/build/app
  // it adds the docs folders of /src/build, /src and /.
  for (int level = 0; level < 4 && dir.has_parent_path() && dir != dir.parent_path(); ++level) {
    dir = dir.parent_path();
    out.push_back(dir / "docs" / file);
  }
  return out;
}

std::string FileUrl(const std::filesystem::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  // The bytes must be unsigned: a negative char would index outside kHex. A space (0x20) becomes
  // %20, and each byte of a UTF-8 character is escaped separately.
  for (const unsigned char c : path.generic_string()) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 0x0F];
    }
  }
  return url;
}

std::string UserGuideUrl(std::string_view stored, const std::filesystem::path& program_dir) {
  if (!stored.empty()) return std::string(stored);
  for (const auto& candidate : UserGuideCandidates(program_dir)) {
    std::error_code ec;
    // With the error code overload, a candidate that cannot be examined is passed over instead of
    // throwing.
    if (std::filesystem::is_regular_file(candidate, ec)) {
      return FileUrl(std::filesystem::weakly_canonical(candidate, ec));
    }
  }
  return {};
}

}  // namespace kestrun
