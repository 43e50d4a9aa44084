#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrun {

class RegistryStore;

// Predefined roots, with the numbers the trader's tools have always shown.
enum class RegRoot : std::uint32_t {
  ClassesRoot = 0x80000000u,
  CurrentUser = 0x80000001u,
  LocalMachine = 0x80000002u,
  Users = 0x80000003u,
};

// Stored value types.
enum class RegType : std::uint32_t {
  None = 0,  // missing key or value
  String = 1,
  ExpandString = 2,
  Binary = 3,
  Dword = 4,
};

struct RegValueInfo {
  std::string name;
  RegType type = RegType::None;
  std::string data;  // raw bytes as stored (text without its terminating zero)
};

// The settings store's key/value operations. Key paths use backslashes
// ("Software\Kestrun1\DefaultSettings"); key paths and value names match
// without regard to letter case. Every write is durable when the call
// returns, unless a Batch is open. Each operation stands alone: nothing is
// held open between calls.
class CRegistry {
 public:
  // Gathers the writes made while it lives into one durable commit (one
  // sync for many values), made by Commit or at the end of its life. Commit
  // before anything waits on the trader (a message box) and before acting on
  // what was written (an order sent with a stored id).
  class Batch {
   public:
    explicit Batch(CRegistry& registry);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    // Makes the writes so far durable; false (LastError set) when they could
    // not be kept. The batch goes on gathering later writes.
    bool Commit();

   private:
    CRegistry& registry_;
  };

  explicit CRegistry(RegistryStore& store);

  // Accepts the four predefined roots only.
  bool SetRoot(std::uint32_t root);
  bool SetRoot(RegRoot root) { return SetRoot(static_cast<std::uint32_t>(root)); }
  RegRoot Root() const { return root_; }

  bool OpenKey(std::string_view path, bool create);
  bool CreateKey(std::string_view path);
  bool DeleteKey(std::string_view path);  // the key, its values and its subkeys
  bool KeyExists(std::string_view path, std::optional<RegRoot> root = std::nullopt) const;

  // Value operations act on the current key.
  RegType ValueType(std::string_view name) const;
  std::string ReadString(std::string_view name, std::string_view default_value) const;
  std::int32_t ReadInt(std::string_view name, std::int32_t default_value) const;
  double ReadDouble(std::string_view name, double default_value) const;
  bool WriteString(std::string_view name, std::string_view text);
  bool WriteInt(std::string_view name, std::int32_t value);
  bool WriteDouble(std::string_view name, double value);
  // A hand-set 4-byte REG_DWORD, as an administrator's tool writes it.
  bool WriteDword(std::string_view name, std::uint32_t value);
  bool DeleteValue(std::string_view name);

  // For the store's command-line tool and tests.
  std::vector<std::string> SubKeys(std::string_view path) const;
  std::vector<RegValueInfo> Values(std::string_view path) const;

  std::int32_t LastError() const { return last_error_; }
  // Always false here: every write and key creation is durable on return.
  bool NoFlush() const { return no_flush_; }
  const std::string& CurrentKeyPath() const { return current_key_path_; }

  // Longest text stored, in characters.
  static constexpr std::size_t kMaxTextLength = 254;

 private:
  RegistryStore& store_;
  std::int32_t last_error_ = 0;
  RegRoot root_ = RegRoot::CurrentUser;
  bool no_flush_ = false;
  std::string current_key_path_;
};

}  // namespace kestrun
