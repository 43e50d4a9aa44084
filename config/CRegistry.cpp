#include "config/CRegistry.h"

#include <array>
#include <bit>
#include <cstring>

#include "config/RegistryStore.h"

namespace kestrun {
namespace {

bool IsPredefinedRoot(std::uint32_t root) {
  switch (static_cast<RegRoot>(root)) {
    case RegRoot::ClassesRoot:
    case RegRoot::CurrentUser:
    case RegRoot::LocalMachine:
    case RegRoot::Users:
      return true;
  }
  return false;
}

// Little-endian on every host, as the stored files have always been.
template <class Unsigned>
std::string LittleEndian(Unsigned value) {
  std::string bytes(sizeof(Unsigned), '\0');
  for (std::size_t i = 0; i < sizeof(Unsigned); ++i) {
    bytes[i] = static_cast<char>(static_cast<unsigned char>(value >> (8 * i)));
  }
  return bytes;
}

template <class Unsigned>
Unsigned FromLittleEndian(std::string_view bytes) {
  Unsigned value = 0;
  for (std::size_t i = 0; i < sizeof(Unsigned); ++i) {
    value |= static_cast<Unsigned>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  }
  return value;
}

// A stored text without its terminating zero (and without anything after a
// zero, as a reader of the old format would see it).
std::string TextOf(std::string_view bytes) {
  const std::size_t zero = bytes.find('\0');
  return std::string(zero == std::string_view::npos ? bytes : bytes.substr(0, zero));
}

bool IsTextType(std::uint32_t type) {
  return type == static_cast<std::uint32_t>(RegType::String) ||
         type == static_cast<std::uint32_t>(RegType::ExpandString);
}

// Longest stored text value in bytes, terminating zero included.
constexpr std::size_t kMaxTextBytes = CRegistry::kMaxTextLength + 1;

}  // namespace

CRegistry::CRegistry(RegistryStore& store) : store_(store) {}

CRegistry::Batch::Batch(CRegistry& registry) : registry_(registry) {
  registry_.store_.BeginBatch();
}

CRegistry::Batch::~Batch() { registry_.store_.EndBatch(); }

bool CRegistry::Batch::Commit() {
  const std::int32_t result = registry_.store_.CommitBatch();
  if (result != reg_error::kSuccess) registry_.last_error_ = result;
  return result == reg_error::kSuccess;
}

bool CRegistry::SetRoot(std::uint32_t root) {
  if (!IsPredefinedRoot(root)) return false;
  root_ = static_cast<RegRoot>(root);
  return true;
}

bool CRegistry::OpenKey(std::string_view path, bool create) {
  const std::string normal = NormaliseKeyPath(path);
  if (path.empty()) {
    current_key_path_.clear();
    return true;
  }
  const std::uint32_t root = static_cast<std::uint32_t>(root_);
  if (create) {
    last_error_ = store_.CreateKey(root, normal);
  } else {
    last_error_ = store_.KeyExists(root, normal) ? reg_error::kSuccess : reg_error::kFileNotFound;
  }
  if (last_error_ != reg_error::kSuccess) return false;
  current_key_path_ = normal;
  return true;
}

bool CRegistry::CreateKey(std::string_view path) { return OpenKey(path, true); }

bool CRegistry::DeleteKey(std::string_view path) {
  last_error_ = store_.DeleteKey(static_cast<std::uint32_t>(root_), path);
  return last_error_ == reg_error::kSuccess;
}

bool CRegistry::KeyExists(std::string_view path, std::optional<RegRoot> root) const {
  return store_.KeyExists(static_cast<std::uint32_t>(root.value_or(root_)), path);
}

RegType CRegistry::ValueType(std::string_view name) const {
  const auto value = store_.ReadValue(static_cast<std::uint32_t>(root_), current_key_path_, name);
  return value ? static_cast<RegType>(value->type) : RegType::None;
}

std::string CRegistry::ReadString(std::string_view name, std::string_view default_value) const {
  const auto value = store_.ReadValue(static_cast<std::uint32_t>(root_), current_key_path_, name);
  if (!value || !IsTextType(value->type) || value->bytes.size() > kMaxTextBytes) {
    return std::string(default_value);
  }
  return TextOf(value->bytes);
}

std::int32_t CRegistry::ReadInt(std::string_view name, std::int32_t default_value) const {
  // Numbers ignore the stored type: a hand-set REG_DWORD reads as well.
  const auto value = store_.ReadValue(static_cast<std::uint32_t>(root_), current_key_path_, name);
  if (!value || value->bytes.size() != sizeof(std::uint32_t)) return default_value;
  return static_cast<std::int32_t>(FromLittleEndian<std::uint32_t>(value->bytes));
}

double CRegistry::ReadDouble(std::string_view name, double default_value) const {
  const auto value = store_.ReadValue(static_cast<std::uint32_t>(root_), current_key_path_, name);
  if (!value || value->bytes.size() != sizeof(std::uint64_t)) return default_value;
  return std::bit_cast<double>(FromLittleEndian<std::uint64_t>(value->bytes));
}

bool CRegistry::WriteString(std::string_view name, std::string_view text) {
  if (text.size() > kMaxTextLength) {
    last_error_ = reg_error::kInvalidParameter;
    return false;
  }
  std::string bytes(text);
  bytes += '\0';
  last_error_ = store_.WriteValue(static_cast<std::uint32_t>(root_), current_key_path_, name,
                                  static_cast<std::uint32_t>(RegType::String), bytes);
  return last_error_ == reg_error::kSuccess;
}

bool CRegistry::WriteInt(std::string_view name, std::int32_t value) {
  last_error_ = store_.WriteValue(static_cast<std::uint32_t>(root_), current_key_path_, name,
                                  static_cast<std::uint32_t>(RegType::Binary),
                                  LittleEndian(static_cast<std::uint32_t>(value)));
  return last_error_ == reg_error::kSuccess;
}

bool CRegistry::WriteDouble(std::string_view name, double value) {
  last_error_ = store_.WriteValue(static_cast<std::uint32_t>(root_), current_key_path_, name,
                                  static_cast<std::uint32_t>(RegType::Binary),
                                  LittleEndian(std::bit_cast<std::uint64_t>(value)));
  return last_error_ == reg_error::kSuccess;
}

bool CRegistry::WriteDword(std::string_view name, std::uint32_t value) {
  last_error_ = store_.WriteValue(static_cast<std::uint32_t>(root_), current_key_path_, name,
                                  static_cast<std::uint32_t>(RegType::Dword), LittleEndian(value));
  return last_error_ == reg_error::kSuccess;
}

bool CRegistry::DeleteValue(std::string_view name) {
  last_error_ = store_.DeleteValue(static_cast<std::uint32_t>(root_), current_key_path_, name);
  return last_error_ == reg_error::kSuccess;
}

std::vector<std::string> CRegistry::SubKeys(std::string_view path) const {
  return store_.SubKeys(static_cast<std::uint32_t>(root_), path);
}

std::vector<RegValueInfo> CRegistry::Values(std::string_view path) const {
  std::vector<RegValueInfo> out;
  for (StoredValue& stored : store_.Values(static_cast<std::uint32_t>(root_), path)) {
    RegValueInfo info;
    info.name = std::move(stored.name);
    info.type = static_cast<RegType>(stored.type);
    info.data = IsTextType(stored.type) ? TextOf(stored.bytes) : std::move(stored.bytes);
    out.push_back(std::move(info));
  }
  return out;
}

}  // namespace kestrun
