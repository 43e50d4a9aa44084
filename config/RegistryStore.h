#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace kestrun {

class RegistryStatements;

// Result codes of key and value operations, with the numbers the trader's
// registry tools have always shown.
namespace reg_error {
inline constexpr std::int32_t kSuccess = 0;
inline constexpr std::int32_t kFileNotFound = 2;
inline constexpr std::int32_t kAccessDenied = 5;
inline constexpr std::int32_t kInvalidParameter = 87;
inline constexpr std::int32_t kBadDatabase = 1009;
inline constexpr std::int32_t kIoFailed = 1016;
}  // namespace reg_error

// One value as the store holds it: type number and raw bytes (texts include
// their terminating zero, as they always have).
struct StoredValue {
  std::string name;  // original spelling
  std::uint32_t type = 0;
  std::string bytes;
};

// Case-insensitive matching folds ASCII letters only.
std::string FoldCase(std::string_view text);
// Splits at backslashes and drops empty parts: "\A\\B\" -> "A\B".
std::string NormaliseKeyPath(std::string_view path);

// The plain reasons a store file cannot be used, as the trader reads them.
namespace store_reason {
inline constexpr const char* kLocked = "locked by another program";
inline constexpr const char* kReadOnly = "the file is read-only";
inline constexpr const char* kNoSpace = "no space left on the disk";
inline constexpr const char* kDamaged = "damaged database";
inline constexpr const char* kForeign = "a database of another program";
}  // namespace store_reason

// What the file system says about a store file that SQLite could not use.
struct StoreFileFacts {
  bool writable = true;  // the file and its folder may be written
  std::uint64_t free_bytes = UINT64_MAX;
};
// Names why SQLite failed on the file: a lock, a read-only file, a full
// disk and real damage each get their own words, so that a store that
// still holds live ids is never called damaged.
std::string StoreFailureReason(int sqlite_code, const StoreFileFacts& facts);

// How long the start waits for another program's lock before it reports it.
struct StoreOpenOptions {
  int start_wait_ms = 3000;
};

// The settings store: one SQLite database (write-ahead log, full sync, a busy
// timeout), shared safely by several running copies. Every write is its own
// transaction and is durable when the call returns, except inside a batch:
// there the writes gather in one transaction that CommitBatch makes durable
// with one sync. Key paths are backslash paths below a root number; keys
// exist with or without values.
class RegistryStore {
 public:
  // Opens the database file, creating it and its schema when missing. A file
  // that is not a usable store is left exactly as it is: the store runs in
  // memory instead and says so once on `err`.
  // A file that was there but empty (0 bytes) becomes a store and is told
  // on `err` too, since the settings and ids it once held are gone.
  static std::unique_ptr<RegistryStore> OpenFile(const std::string& path, std::ostream& err,
                                                 const StoreOpenOptions& options = {});
  // A private store that lives as long as the object (for tests).
  static std::unique_ptr<RegistryStore> InMemory();

  ~RegistryStore();
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  // The file in use; empty for an in-memory store.
  const std::string& FilePath() const { return file_path_; }
  // True when a file was asked for but could not be used.
  bool IsFallback() const { return fallback_; }
  // Why the file could not be used ("damaged database", "the file is
  // read-only", ...); empty when it is in use.
  const std::string& FallbackReason() const { return fallback_reason_; }
  // What the trader should hear at start about a store that is in use
  // (the file was empty); empty when there is nothing to say.
  const std::string& StartNotice() const { return start_notice_; }

  // The file in use is watched: each write first checks (one stat) that the
  // path still names it. A deleted store is written anew at its path with
  // everything this run holds; a store replaced by another usable store
  // gets this run's values written into it; a replacement that is not a
  // usable store is left as it is and this run's values go to a file
  // beside it. Each of these is told through the notice at once.
  void SetFileNotice(std::function<void(const std::string&)> notice) {
    file_notice_ = std::move(notice);
  }
  // The same check, for a caller that watches between writes.
  void CheckFile();

  // Another program's lock is waited for at most this long by one write.
  // Once a wait has run out, writes give up at once for a while, so that a
  // click that writes several times never waits more than one bound.
  static constexpr int kWriteWait_ms = 250;
  static constexpr int kGiveUpAfterWait_ms = 3000;

  // Creates the key and every missing key above it.
  std::int32_t CreateKey(std::uint32_t root, std::string_view path);
  bool KeyExists(std::uint32_t root, std::string_view path) const;
  // Deletes the key, its subkeys and all their values; success when missing.
  std::int32_t DeleteKey(std::uint32_t root, std::string_view path);

  std::optional<StoredValue> ReadValue(std::uint32_t root, std::string_view path,
                                       std::string_view name) const;
  // Fails with kFileNotFound when the key does not exist.
  std::int32_t WriteValue(std::uint32_t root, std::string_view path, std::string_view name,
                          std::uint32_t type, std::string_view bytes);
  // kFileNotFound when the key or the value is missing.
  std::int32_t DeleteValue(std::uint32_t root, std::string_view path, std::string_view name);

  // From BeginBatch to EndBatch, writes and key creations join one
  // transaction, begun at the first of them (no lock is held before) and
  // made durable by CommitBatch or EndBatch. Readers on this store see the
  // gathered writes at once; other running copies see them once committed.
  // A batch begun inside another joins it; the outermost end commits.
  void BeginBatch();
  // Commits what was gathered so far (nothing to do: success); the batch
  // stays open for later writes. An error means the gathered writes are lost.
  std::int32_t CommitBatch();
  // Ends the batch; the outermost end commits, and every write stands
  // alone again.
  std::int32_t EndBatch();

  // Where a batch stands; the store's writes consult it.
  struct BatchState {
    int depth = 0;      // batches begun and not yet ended
    bool open = false;  // its transaction has begun
    // The first error of a write inside the batch (0: none): the batch's
    // commit reports it, even when nothing else was written.
    std::int32_t failure = 0;
  };

  // Immediate subkeys (their own names, original spelling), sorted by folded name.
  std::vector<std::string> SubKeys(std::uint32_t root, std::string_view path) const;
  // Values of the key, sorted by folded name.
  std::vector<StoredValue> Values(std::uint32_t root, std::string_view path) const;

 private:
  RegistryStore(sqlite3* db, std::string file_path, bool fallback);
  // Takes `db` as the connection (the old one closed) and watches `path`.
  void Adopt(sqlite3* db, const std::string& path);
  // Writes this run's values where the trader's next start will find them.
  void MendLostFile(bool path_is_free);
  void Tell(const std::string& text) const;
  static sqlite3* OpenMemoryDatabase();
  // SQLite's busy handler: waits within the bounds above.
  static int OnBusy(void* store, int count);

  sqlite3* db_ = nullptr;
  // Prepared once per store and reused; finalized before the database closes.
  std::unique_ptr<RegistryStatements> statements_;
  std::string file_path_;
  bool fallback_ = false;
  std::string fallback_reason_;
  std::string start_notice_;
  std::function<void(const std::string&)> file_notice_;
  std::uint64_t file_device_ = 0;  // the file in use, as stat names it
  std::uint64_t file_inode_ = 0;
  bool watching_ = false;
  bool mend_failed_told_ = false;
  BatchState batch_;
  std::int64_t busy_since_ms_ = 0;     // when the current wait began
  std::int64_t give_up_until_ms_ = 0;  // writes do not wait before this
};

}  // namespace kestrun
