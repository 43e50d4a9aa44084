/*
 * Joins a program's name to the version text the build defines as KESTRUN_VERSION, and does not
 * compile without it.
 */
#include "kit/Version.h"

#ifndef KESTRUN_VERSION
#error "the build defines KESTRUN_VERSION"
#endif

namespace kestrun {

std::string_view ProgramVersion() { return KESTRUN_VERSION; }

std::string VersionLine(std::string_view program) {
  std::string line(program);
  line += ' ';
  line += ProgramVersion();
  line += '\n';
  return line;
}

}  // namespace kestrun
