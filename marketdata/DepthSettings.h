#pragma once

#include <optional>
#include <string>

#include "config/CRegistry.h"
#include "config/Catalogue.h"

namespace kestrun {

// The depth windows' values under the session's DefaultSettings key. Each
// call opens the key (creating it when needed) and reports a key that does
// not open as nothing read and nothing written.
class DepthSettings {
 public:
  DepthSettings(CRegistry& registry, std::string key_path)
      : registry_(registry), key_path_(std::move(key_path)) {}

  std::optional<int> Read(const catalogue::IntSpec& value);
  // The value only when one is stored (no default).
  std::optional<int> Stored(const catalogue::IntSpec& value);
  bool Write(const catalogue::IntSpec& value, int number);

 private:
  bool Open();

  CRegistry& registry_;
  std::string key_path_;
};

}  // namespace kestrun
