#pragma once

#include <string>
#include <string_view>

namespace kestrun {

// The version every program of the project carries ("0.1.0").
std::string_view ProgramVersion();

// What `PROGRAM --version` prints: "kestrun 0.1.0" and a line break.
std::string VersionLine(std::string_view program);

}  // namespace kestrun
