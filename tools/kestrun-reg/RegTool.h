#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace kestrun {

class RegistryStore;

// Exit codes of kestrun-reg.
inline constexpr int kRegToolOk = 0;
inline constexpr int kRegToolNotFound = 1;  // missing key or value, or a store that failed
inline constexpr int kRegToolUsage = 2;     // bad arguments

// One run of kestrun-reg: `args` without the program name. `open_store` is
// called only once a command is known to need the store.
int RunRegTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const std::function<RegistryStore*()>& open_store);

}  // namespace kestrun
