#pragma once

#include <memory>
#include <ostream>
#include <string>

namespace kestrun {

class RegistryStore;

// The environment that decides where the settings store lives. An empty
// entry counts as unset.
struct StoreEnvironment {
  std::string kestrun_home;     // KESTRUN_HOME
  std::string xdg_config_home;  // XDG_CONFIG_HOME (ignored unless absolute)
  std::string home;             // HOME, else the account's home folder
};

StoreEnvironment StoreEnvironmentFromProcess();

// $KESTRUN_HOME/registry.sqlite, else $XDG_CONFIG_HOME/kestrun/registry.sqlite,
// else $HOME/.config/kestrun/registry.sqlite; empty when none can be formed.
std::string RegistryFilePath(const StoreEnvironment& env);

// Resolves the file, creates its folder and opens the store; a store that
// cannot be used falls back to memory with one message on `err`.
std::unique_ptr<RegistryStore> OpenRegistryStore(const StoreEnvironment& env, std::ostream& err);

}  // namespace kestrun
