/*
 * Reads and writes the depth windows' stored numbers, with every public call going through Open
 * first because the registry object is shared by reference and has to be pointed at this key
 * again.
 */
#include "marketdata/DepthSettings.h"

namespace kestrun {

bool DepthSettings::Open() {
  if (key_path_.empty()) return false;
  registry_.SetRoot(RegRoot::LocalMachine);
  return registry_.OpenKey(key_path_, true);
}

std::optional<int> DepthSettings::Read(const catalogue::IntSpec& value) {
  if (!Open()) return std::nullopt;
  return catalogue::ReadSetting(registry_, value);
}

std::optional<int> DepthSettings::Stored(const catalogue::IntSpec& value) {
  if (!Open() || registry_.ValueType(value.name) == RegType::None) return std::nullopt;
  return catalogue::ReadSetting(registry_, value);
}

bool DepthSettings::Write(const catalogue::IntSpec& value, int number) {
  if (!Open()) return false;
  // A negative number is stored as its 32-bit pattern, -5 as 4294967291.
  return registry_.WriteDword(value.name, static_cast<std::uint32_t>(number));
}

}  // namespace kestrun
