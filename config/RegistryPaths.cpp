/*
 * Works out where the settings database lives and opens it. The process environment is first
 * copied into a StoreEnvironment, and the path is then formed from that struct alone, so a caller
 * can pass in other values. Opening creates the folder beforehand, since SQLite creates a file but
 * not its directories.
 */
#include "config/RegistryPaths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "config/RegistryStore.h"

namespace kestrun {
namespace {

constexpr const char* kFileName = "registry.sqlite";

std::string EnvOrEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string{} : std::string(value);
}

std::string HomeOfAccount() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when it has no limit to give, which would turn into a huge size in the cast
  // below.
  if (size <= 0) size = 16384;
  std::vector<char> buffer(static_cast<std::size_t>(size));
  passwd entry{};
  passwd* found = nullptr;
  // A missing account entry is not an error: the call returns 0 and leaves found null. The strings
  // of the entry lie in buffer, so the result must be copied out before returning.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr) {
    return {};
  }
  return found->pw_dir;
}

}  // namespace

StoreEnvironment StoreEnvironmentFromProcess() {
  StoreEnvironment env;
  env.kestrun_home = EnvOrEmpty("KESTRUN_HOME");
  env.xdg_config_home = EnvOrEmpty("XDG_CONFIG_HOME");
  env.home = EnvOrEmpty("HOME");
  if (env.home.empty()) env.home = HomeOfAccount();
  return env;
}

std::string RegistryFilePath(const StoreEnvironment& env) {
  namespace fs = std::filesystem;
  // This folder is used as given, with no "kestrun" level added: /data yields
  // /data/registry.sqlite.
  if (!env.kestrun_home.empty()) return (fs::path(env.kestrun_home) / kFileName).string();
  // Relative XDG paths are invalid and to be ignored.
  if (!env.xdg_config_home.empty() && fs::path(env.xdg_config_home).is_absolute()) {
    return (fs::path(env.xdg_config_home) / "kestrun" / kFileName).string();
  }
  if (!env.home.empty()) return (fs::path(env.home) / ".config" / "kestrun" / kFileName).string();
  return {};
}

std::unique_ptr<RegistryStore> OpenRegistryStore(const StoreEnvironment& env, std::ostream& err) {
  const std::string path = RegistryFilePath(env);
  if (!path.empty()) {
    // A folder that cannot be made shows up as a file that cannot be opened.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  }
  // An empty path is passed on as well; OpenFile reports it and falls back to memory.
  return RegistryStore::OpenFile(path, err);
}

}  // namespace kestrun
