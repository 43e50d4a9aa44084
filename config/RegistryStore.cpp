#include "config/RegistryStore.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <thread>
#include <utility>

namespace kestrun {
namespace {

// The store's own schema number, kept in PRAGMA user_version. A database
// with another number (or with tables but no number) belongs to someone else.
constexpr int kSchemaVersion = 1;
constexpr std::size_t kMaxKeyNameLength = 255;
constexpr std::size_t kMaxValueNameLength = 16383;

constexpr const char* kSchemaSql =
    "CREATE TABLE IF NOT EXISTS keys("
    " id INTEGER PRIMARY KEY,"
    " root INTEGER NOT NULL,"
    " path_folded TEXT NOT NULL,"    // lookup form: ASCII letters lower-cased
    " parent_folded TEXT NOT NULL,"  // path_folded of the key above, '' at the top
    " name TEXT NOT NULL,"           // own name, as first spelled
    " path TEXT NOT NULL,"           // whole path, as first spelled
    " UNIQUE(root, path_folded));"
    "CREATE INDEX IF NOT EXISTS keys_by_parent ON keys(root, parent_folded);"
    "CREATE TABLE IF NOT EXISTS vals("
    " key_id INTEGER NOT NULL,"
    " name_folded TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " PRIMARY KEY(key_id, name_folded));";

std::int32_t ErrorFromSqlite(int rc) {
  switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
      return reg_error::kSuccess;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return reg_error::kBadDatabase;
    case SQLITE_READONLY:
    case SQLITE_PERM:
      return reg_error::kAccessDenied;
    default:
      return reg_error::kIoFailed;
  }
}

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

StoreFileFacts FactsAbout(const std::string& path) {
  StoreFileFacts facts;
  std::string folder = std::filesystem::path(path).parent_path().string();
  if (folder.empty()) folder = ".";
  // access() also answers "no" on a read-only mount, even to root.
  facts.writable =
      access(folder.c_str(), W_OK) == 0 && (!Exists(path) || access(path.c_str(), W_OK) == 0);
  struct statvfs disk {};
  if (statvfs(folder.c_str(), &disk) == 0) {
    facts.free_bytes = static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
  }
  return facts;
}

// Why SQLite failed on the file at `path`, in the trader's words.
std::string ReasonFor(int rc, const std::string& path) {
  return StoreFailureReason(rc, path.empty() ? StoreFileFacts{} : FactsAbout(path));
}

// A prepared statement; every outside text reaches SQL through Bind only.
// Either its own (finalized at the end) or one borrowed from the store's
// cache (reset and its bindings cleared at the end, so it holds no read
// snapshot open and keeps no outside text).
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
  }
  Statement(sqlite3_stmt* cached, int rc) : stmt_(cached), rc_(rc), owned_(false) {}
  ~Statement() {
    if (owned_) {
      sqlite3_finalize(stmt_);
    } else if (stmt_ != nullptr) {
      sqlite3_reset(stmt_);
      sqlite3_clear_bindings(stmt_);
    }
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool Ok() const { return rc_ == SQLITE_OK && stmt_ != nullptr; }
  int Rc() const { return rc_; }

  // SQLite copies every text and blob (SQLITE_TRANSIENT), so temporaries may
  // be bound.
  void Bind(int index, std::int64_t value) {
    if (Ok()) rc_ = sqlite3_bind_int64(stmt_, index, value);
  }
  void Bind(int index, std::string_view text) {
    if (Ok()) {
      rc_ = sqlite3_bind_text(stmt_, index, text.empty() ? "" : text.data(),
                              static_cast<int>(text.size()), Transient());
    }
  }
  void BindBlob(int index, std::string_view bytes) {
    if (Ok()) {
      rc_ = sqlite3_bind_blob(stmt_, index, bytes.empty() ? "" : bytes.data(),
                              static_cast<int>(bytes.size()), Transient());
    }
  }

  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() {
    if (!Ok()) return rc_ == SQLITE_OK ? SQLITE_ERROR : rc_;
    return sqlite3_step(stmt_);
  }

  std::int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  std::string Text(int column) const { return Bytes(column); }
  std::string Bytes(int column) const {
    const void* data = sqlite3_column_blob(stmt_, column);
    const int size = sqlite3_column_bytes(stmt_, column);
    if (data == nullptr || size <= 0) return {};
    return std::string(static_cast<const char*>(data), static_cast<std::size_t>(size));
  }

 private:
  static sqlite3_destructor_type Transient() {
    return reinterpret_cast<sqlite3_destructor_type>(static_cast<std::intptr_t>(-1));
  }
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_OK;
  bool owned_ = true;
};

// The statements the store runs again and again.
enum class Sql : std::size_t {
  kBegin,
  kCommit,
  kRollback,
  kSavepoint,
  kReleaseSavepoint,
  kRollbackToSavepoint,
  kFindKey,
  kInsertKey,
  kDeleteValuesBelow,
  kDeleteKeysBelow,
  kReadValue,
  kWriteValue,
  kDeleteValue,
  kSubKeys,
  kValues,
  kCount
};

constexpr const char* kSqlTexts[] = {
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    "SAVEPOINT one_write",
    "RELEASE one_write",
    "ROLLBACK TO one_write",
    "SELECT id FROM keys WHERE root = ?1 AND path_folded = ?2",
    "INSERT INTO keys(root, path_folded, parent_folded, name, path) "
    "VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(root, path_folded) DO NOTHING",
    "DELETE FROM vals WHERE key_id IN (SELECT id FROM keys WHERE root = ?1 AND "
    "(path_folded = ?2 OR (path_folded > ?3 AND path_folded < ?4)))",
    "DELETE FROM keys WHERE root = ?1 AND "
    "(path_folded = ?2 OR (path_folded > ?3 AND path_folded < ?4))",
    "SELECT v.name, v.type, v.data FROM vals v JOIN keys k ON v.key_id = k.id "
    "WHERE k.root = ?1 AND k.path_folded = ?2 AND v.name_folded = ?3",
    // An existing value keeps the spelling of its name.
    "INSERT INTO vals(key_id, name_folded, name, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT(key_id, name_folded) DO UPDATE SET type = excluded.type, "
    "data = excluded.data",
    "DELETE FROM vals WHERE key_id = ?1 AND name_folded = ?2",
    "SELECT name FROM keys WHERE root = ?1 AND parent_folded = ?2 ORDER BY path_folded",
    "SELECT v.name, v.type, v.data FROM vals v JOIN keys k ON v.key_id = k.id "
    "WHERE k.root = ?1 AND k.path_folded = ?2 ORDER BY v.name_folded",
};
static_assert(std::size(kSqlTexts) == static_cast<std::size_t>(Sql::kCount),
              "one text per statement");

}  // namespace

// Prepares each statement on first use and keeps it for the life of the
// connection: a settings write then costs no SQL parsing.
class RegistryStatements {
 public:
  explicit RegistryStatements(sqlite3* db) : db_(db) {}
  ~RegistryStatements() {
    for (sqlite3_stmt*& stmt : prepared_) {
      sqlite3_finalize(stmt);
      stmt = nullptr;
    }
  }
  RegistryStatements(const RegistryStatements&) = delete;
  RegistryStatements& operator=(const RegistryStatements&) = delete;

  // A failed prepare is not kept, so the next use tries again.
  Statement Use(Sql which) {
    const auto index = static_cast<std::size_t>(which);
    sqlite3_stmt*& stmt = prepared_.at(index);
    int rc = SQLITE_OK;
    if (stmt == nullptr) {
      rc = sqlite3_prepare_v3(db_, kSqlTexts[index], -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
      if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        stmt = nullptr;
      }
    }
    return Statement(stmt, rc == SQLITE_OK && stmt == nullptr ? SQLITE_MISUSE : rc);
  }

 private:
  sqlite3* db_ = nullptr;
  std::array<sqlite3_stmt*, static_cast<std::size_t>(Sql::kCount)> prepared_{};
};

namespace {

int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// Runs a statement that returns no rows; SQLITE_OK when it ran through.
int RunToDone(Statement statement) {
  const int rc = statement.Step();
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// One write transaction. BEGIN IMMEDIATE takes the write lock up front (and
// waits for it under the busy timeout), so two running copies never lose a
// write to each other; COMMIT syncs the log (synchronous is FULL), so a
// write is durable once Commit returns. Inside a store's batch it joins the
// batch's transaction (beginning it when it is the first write) as a
// savepoint, so a write that fails half-way still leaves nothing behind,
// and the batch makes it durable later.
class WriteTransaction {
 public:
  explicit WriteTransaction(RegistryStatements& statements,
                            RegistryStore::BatchState* batch = nullptr)
      : statements_(statements), batch_(batch != nullptr && batch->depth > 0 ? batch : nullptr) {
    if (batch_ != nullptr && !batch_->open) {
      rc_ = RunToDone(statements.Use(Sql::kBegin));
      if (rc_ != SQLITE_OK) {
        Failed(ErrorFromSqlite(rc_));
        return;
      }
      batch_->open = true;
    }
    rc_ = RunToDone(statements.Use(batch_ != nullptr ? Sql::kSavepoint : Sql::kBegin));
    if (rc_ != SQLITE_OK) Failed(ErrorFromSqlite(rc_));
  }
  ~WriteTransaction() {
    if (!open()) return;
    if (batch_ != nullptr) {
      RunToDone(statements_.Use(Sql::kRollbackToSavepoint));
      RunToDone(statements_.Use(Sql::kReleaseSavepoint));
    } else {
      RunToDone(statements_.Use(Sql::kRollback));
    }
  }
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;

  std::int32_t BeginError() const { return ErrorFromSqlite(rc_); }
  std::int32_t Commit() {
    const int rc =
        RunToDone(statements_.Use(batch_ != nullptr ? Sql::kReleaseSavepoint : Sql::kCommit));
    if (rc == SQLITE_OK) {
      committed_ = true;
    } else {
      Failed(ErrorFromSqlite(rc));
    }
    return ErrorFromSqlite(rc);
  }

 private:
  // A write that could not join the batch: the batch's commit reports it.
  void Failed(std::int32_t error) {
    if (batch_ != nullptr && batch_->failure == 0) batch_->failure = error;
  }
  bool open() const { return rc_ == SQLITE_OK && !committed_; }
  RegistryStatements& statements_;
  RegistryStore::BatchState* batch_ = nullptr;
  int rc_ = SQLITE_OK;
  bool committed_ = false;
};

std::string ParentOf(std::string_view path) {
  const std::size_t cut = path.rfind('\\');
  return cut == std::string_view::npos ? std::string{} : std::string(path.substr(0, cut));
}

std::string LastPart(std::string_view path) {
  const std::size_t cut = path.rfind('\\');
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::optional<std::int64_t> FindKeyId(RegistryStatements& statements, std::uint32_t root,
                                      const std::string& folded) {
  Statement find = statements.Use(Sql::kFindKey);
  find.Bind(1, static_cast<std::int64_t>(root));
  find.Bind(2, folded);
  if (find.Step() != SQLITE_ROW) return std::nullopt;
  return find.Int(0);
}

int ReadIntPragma(sqlite3* db, const char* sql, std::int64_t& out) {
  Statement query(db, sql);
  const int rc = query.Step();
  if (rc == SQLITE_ROW) out = query.Int(0);
  return rc;
}

// What kind of file is at `path`, judged by reading it only.
enum class FileState { Missing, Empty, SqliteHeader, Foreign, Unreadable };

FileState InspectFile(const std::string& path, std::string& reason) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return FileState::Missing;
  if (!S_ISREG(info.st_mode)) {
    reason = "not a regular file";
    return FileState::Foreign;
  }
  if (info.st_size == 0) return FileState::Empty;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    reason = "cannot be read";
    return FileState::Unreadable;
  }
  std::array<char, 16> header{};
  const std::size_t got = std::fread(header.data(), 1, header.size(), file);
  std::fclose(file);
  static constexpr char kMagic[] = "SQLite format 3";  // with its zero: 16 bytes
  if (got != header.size() || std::memcmp(header.data(), kMagic, header.size()) != 0) {
    reason = "not a settings database";
    return FileState::Foreign;
  }
  return FileState::SqliteHeader;
}

bool CheckReadOnly(const std::string& path, std::string& reason, int wait_ms);

// Checks an existing database through a read-only connection, so that a
// damaged or foreign file is never written to. A read-only look at a
// write-ahead-log database may still create its -wal and -shm side files;
// when the file turns out unusable, those are removed again (only if the
// look created them).
bool CheckExistingDatabase(const std::string& path, std::string& reason, int wait_ms) {
  const std::array<std::string, 2> side_files{path + "-wal", path + "-shm"};
  const std::array<bool, 2> side_existed{Exists(side_files[0]), Exists(side_files[1])};
  const bool usable = CheckReadOnly(path, reason, wait_ms);
  if (!usable) {
    for (std::size_t i = 0; i < side_files.size(); ++i) {
      if (!side_existed[i]) std::remove(side_files[i].c_str());
    }
  }
  return usable;
}

bool CheckReadOnly(const std::string& path, std::string& reason, int wait_ms) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  bool usable = false;
  if (rc == SQLITE_OK) {
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, wait_ms);
    Statement check(db, "PRAGMA quick_check");
    rc = check.Step();
    if (rc == SQLITE_ROW && check.Text(0) == "ok") {
      std::int64_t version = -1;
      std::int64_t objects = -1;
      rc = ReadIntPragma(db, "PRAGMA user_version", version);
      if (rc == SQLITE_ROW) rc = ReadIntPragma(db, "SELECT count(*) FROM sqlite_master", objects);
      if (rc == SQLITE_ROW) {
        usable = version == kSchemaVersion || (version == 0 && objects == 0);
        if (!usable) reason = store_reason::kForeign;
      } else {
        reason = ReasonFor(rc, path);
      }
    } else if (rc == SQLITE_ROW) {
      reason = store_reason::kDamaged;  // the check ran and found faults
    } else {
      reason = ReasonFor(rc, path);
    }
  } else {
    reason = ReasonFor(rc, path);
  }
  sqlite3_close(db);
  return usable;
}

// Creates the tables on a new database; refuses a database of another schema.
bool InitSchema(sqlite3* db, std::string& reason, const std::string& path = {}) {
  const auto failed = [&] {
    reason = ReasonFor(sqlite3_extended_errcode(db), path);
    return false;
  };
  // Its own statements, finalized on return: the caller may close `db` next.
  RegistryStatements statements(db);
  WriteTransaction transaction(statements);
  if (transaction.BeginError() != reg_error::kSuccess) return failed();
  std::int64_t version = -1;
  std::int64_t objects = -1;
  if (ReadIntPragma(db, "PRAGMA user_version", version) != SQLITE_ROW ||
      ReadIntPragma(db, "SELECT count(*) FROM sqlite_master", objects) != SQLITE_ROW) {
    return failed();
  }
  if (version == kSchemaVersion) {
    if (transaction.Commit() == reg_error::kSuccess) return true;
    return failed();
  }
  if (version != 0 || objects != 0) {
    reason = store_reason::kForeign;
    return false;
  }
  if (Exec(db, kSchemaSql) != SQLITE_OK || Exec(db, "PRAGMA user_version = 1") != SQLITE_OK) {
    return failed();
  }
  static_assert(kSchemaVersion == 1, "update the user_version statement");
  if (transaction.Commit() != reg_error::kSuccess) return failed();
  return true;
}

bool OpenWritable(const std::string& path, bool create, sqlite3*& out, std::string& reason,
                  int wait_ms) {
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE;
  if (create) flags |= SQLITE_OPEN_CREATE;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    reason = ReasonFor(rc, path);
    sqlite3_close(db);
    return false;
  }
  // SQLite quietly opens a file it may not write read-only; such a store
  // could not keep a single setting.
  if (sqlite3_db_readonly(db, "main") != 0) {
    reason = store_reason::kReadOnly;
    sqlite3_close(db);
    return false;
  }
  sqlite3_busy_timeout(db, wait_ms);
  sqlite3_extended_result_codes(db, 1);
  {
    Statement wal(db, "PRAGMA journal_mode = WAL");
    rc = wal.Step();
    if (rc != SQLITE_ROW || wal.Text(0) != "wal") {
      reason = rc == SQLITE_ROW ? std::string("cannot switch to write-ahead logging")
                                : ReasonFor(rc, path);
      sqlite3_close(db);
      return false;
    }
  }
  // FULL: the log is synced at every commit, so a returned write survives a
  // crash or a power cut.
  if (Exec(db, "PRAGMA synchronous = FULL") != SQLITE_OK || !InitSchema(db, reason, path)) {
    if (reason.empty()) reason = ReasonFor(sqlite3_extended_errcode(db), path);
    sqlite3_close(db);
    return false;
  }
  out = db;
  return true;
}

void SayCannotUse(std::ostream& err, const std::string& path, const std::string& reason) {
  err << "Cannot use the settings file " << (path.empty() ? std::string("(no location)") : path)
      << " (" << reason << "); running on the defaults, changes will not be kept.\n";
  err.flush();
}

}  // namespace

std::string FoldCase(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

std::string NormaliseKeyPath(std::string_view path) {
  std::string out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) {
      if (!out.empty()) out += '\\';
      out.append(path.substr(start, end - start));
    }
    start = end + 1;
  }
  return out;
}

std::string StoreFailureReason(int sqlite_code, const StoreFileFacts& facts) {
  // Below this the next write of the log may not fit.
  constexpr std::uint64_t kLowSpace_bytes = 64 * 1024;
  switch (sqlite_code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return store_reason::kLocked;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return store_reason::kDamaged;
    case SQLITE_FULL:
      return store_reason::kNoSpace;
    default:
      break;
  }
  // Other failures (cannot open, an I/O error, read-only) often have one of
  // these two behind them.
  if (!facts.writable) return store_reason::kReadOnly;
  if (facts.free_bytes < kLowSpace_bytes) return store_reason::kNoSpace;
  switch (sqlite_code & 0xff) {
    case SQLITE_READONLY:
    case SQLITE_PERM:
      return store_reason::kReadOnly;
    default:
      return sqlite3_errstr(sqlite_code);
  }
}

RegistryStore::RegistryStore(sqlite3* db, std::string file_path, bool fallback)
    : db_(db),
      statements_(std::make_unique<RegistryStatements>(db)),
      file_path_(std::move(file_path)),
      fallback_(fallback) {
  // Writes run on the UI thread: a lock another program holds must not
  // freeze the window, nor hold back the order that the write precedes.
  if (db_ != nullptr) sqlite3_busy_handler(db_, &RegistryStore::OnBusy, this);
}

int RegistryStore::OnBusy(void* p, int count) {
  auto& store = *static_cast<RegistryStore*>(p);
  const std::int64_t now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now().time_since_epoch())
                                  .count();
  if (count == 0) store.busy_since_ms_ = now_ms;
  if (now_ms < store.give_up_until_ms_) return 0;
  if (now_ms - store.busy_since_ms_ >= kWriteWait_ms) {
    store.give_up_until_ms_ = now_ms + kGiveUpAfterWait_ms;
    return 0;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return 1;
}

RegistryStore::~RegistryStore() {
  // What a batch gathered is kept, as its end would have kept it.
  CommitBatch();
  // sqlite3_close refuses a connection with statements still prepared.
  statements_.reset();
  sqlite3_close(db_);
}

sqlite3* RegistryStore::OpenMemoryDatabase() {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(":memory:", &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY,
                      nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  std::string reason;
  if (!InitSchema(db, reason)) {
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

std::unique_ptr<RegistryStore> RegistryStore::InMemory() {
  return std::unique_ptr<RegistryStore>(new RegistryStore(OpenMemoryDatabase(), {}, false));
}

std::unique_ptr<RegistryStore> RegistryStore::OpenFile(const std::string& path, std::ostream& err,
                                                       const StoreOpenOptions& options) {
  std::string reason;
  std::string notice;
  sqlite3* db = nullptr;
  bool opened = false;
  const int wait_ms = options.start_wait_ms;
  if (path.empty()) {
    reason = "no location: set KESTRUN_HOME or HOME";
  } else {
    switch (InspectFile(path, reason)) {
      case FileState::Missing:
        opened = OpenWritable(path, true, db, reason, wait_ms);
        break;
      case FileState::Empty:
        opened = OpenWritable(path, false, db, reason, wait_ms);
        // Nothing in it to lose, but whatever it held is gone: a store cut
        // to nothing must not pass for a first run.
        if (opened) {
          notice = "The settings file " + path +
                   " was empty (0 bytes): it starts anew on the default settings, and the "
                   "order ids it held are gone.";
        }
        break;
      case FileState::SqliteHeader:
        opened = CheckExistingDatabase(path, reason, wait_ms) &&
                 OpenWritable(path, false, db, reason, wait_ms);
        break;
      case FileState::Foreign:
      case FileState::Unreadable:
        break;
    }
  }
  if (opened) {
    std::unique_ptr<RegistryStore> store(new RegistryStore(db, path, false));
    store->Adopt(db, path);
    store->start_notice_ = notice;
    if (!notice.empty()) err << notice << '\n' << std::flush;
    return store;
  }
  SayCannotUse(err, path, reason);
  std::unique_ptr<RegistryStore> store(new RegistryStore(OpenMemoryDatabase(), path, true));
  store->fallback_reason_ = reason;
  return store;
}

void RegistryStore::Adopt(sqlite3* db, const std::string& path) {
  if (db != db_) {
    statements_.reset();
    sqlite3_close(db_);
    db_ = db;
    statements_ = std::make_unique<RegistryStatements>(db_);
    sqlite3_busy_handler(db_, &RegistryStore::OnBusy, this);
  }
  file_path_ = path;
  struct stat info {};
  watching_ = stat(path.c_str(), &info) == 0;
  file_device_ = static_cast<std::uint64_t>(info.st_dev);
  file_inode_ = static_cast<std::uint64_t>(info.st_ino);
}

void RegistryStore::Tell(const std::string& text) const {
  if (file_notice_) file_notice_(text);
}

void RegistryStore::CheckFile() {
  // Inside an open batch the writes belong to its transaction; its commit
  // checks again.
  if (!watching_ || batch_.open || db_ == nullptr) return;
  struct stat info {};
  const bool exists = stat(file_path_.c_str(), &info) == 0;
  if (exists && static_cast<std::uint64_t>(info.st_dev) == file_device_ &&
      static_cast<std::uint64_t>(info.st_ino) == file_inode_) {
    return;
  }
  MendLostFile(!exists);
}

namespace {

// Writes every key and value of the database file `from` into `db`; the
// values of `from` win, as they are the running program's latest.
bool MergeInto(sqlite3* db, const std::string& from, std::string& reason) {
  {
    Statement attach(db, "ATTACH ?1 AS kept");
    attach.Bind(1, from);
    if (attach.Step() != SQLITE_DONE) {
      reason = ReasonFor(sqlite3_extended_errcode(db), from);
      return false;
    }
  }
  const bool merged =
      Exec(db,
           "BEGIN IMMEDIATE;"
           "INSERT INTO main.keys(root, path_folded, parent_folded, name, path) "
           "SELECT root, path_folded, parent_folded, name, path FROM kept.keys WHERE 1 "
           "ON CONFLICT(root, path_folded) DO NOTHING;"
           "INSERT INTO main.vals(key_id, name_folded, name, type, data) "
           "SELECT mk.id, v.name_folded, v.name, v.type, v.data FROM kept.vals v "
           "JOIN kept.keys k ON v.key_id = k.id "
           "JOIN main.keys mk ON mk.root = k.root AND mk.path_folded = k.path_folded WHERE 1 "
           "ON CONFLICT(key_id, name_folded) DO UPDATE SET type = excluded.type, "
           "data = excluded.data;"
           "COMMIT;") == SQLITE_OK;
  if (!merged) {
    reason = ReasonFor(sqlite3_extended_errcode(db), from);
    Exec(db, "ROLLBACK");
  }
  Exec(db, "DETACH kept");
  return merged;
}

// A name beside `path` that is free.
std::string FreeNameBeside(const std::string& path) {
  std::string name = path + ".kept";
  for (int n = 2; Exists(name) && n < 1000; ++n) name = path + ".kept" + std::to_string(n);
  return name;
}

void RemoveDatabaseFiles(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    std::remove((path + suffix).c_str());
  }
}

}  // namespace

void RegistryStore::MendLostFile(bool path_is_free) {
  const std::string path = file_path_;
  const std::string said = "The settings store " + path;
  // A complete copy first, beside the lost file, while this connection still
  // holds everything the run wrote.
  const std::string copy = path + "-mend";
  RemoveDatabaseFiles(copy);
  {
    Statement vacuum(db_, "VACUUM INTO ?1");
    vacuum.Bind(1, copy);
    const int rc = vacuum.Step();
    if (rc != SQLITE_DONE) {
      RemoveDatabaseFiles(copy);
      if (!mend_failed_told_) {
        mend_failed_told_ = true;
        Tell(said + " was deleted or replaced while Kestrun ran and cannot be written anew (" +
             ReasonFor(rc, copy) +
             "): settings and order ids written from now on will not be kept.");
      }
      return;
    }
  }
  // Closing the old connection before anything opens the path again: its
  // write-ahead log is named after the path, and must not meet a new file.
  statements_.reset();
  sqlite3_close(db_);
  db_ = nullptr;

  sqlite3* db = nullptr;
  std::string reason;
  std::string target;
  std::string told;
  if (path_is_free && link(copy.c_str(), path.c_str()) == 0) {
    std::remove(copy.c_str());
    target = path;
    told = said +
           " was deleted while Kestrun ran: it is written anew with this run's settings "
           "and order ids.";
  } else {
    std::string why;
    if (InspectFile(path, why) == FileState::SqliteHeader &&
        CheckExistingDatabase(path, why, kWriteWait_ms) &&
        OpenWritable(path, false, db, why, kWriteWait_ms)) {
      if (MergeInto(db, copy, why)) {
        RemoveDatabaseFiles(copy);
        target = path;
        told = said +
               " was replaced while Kestrun ran: this run's settings and order ids are "
               "written into the new file.";
      } else {
        sqlite3_close(db);
        db = nullptr;
      }
    } else if (why.empty()) {
      why = "not a settings database";
    }
    if (target.empty()) {
      const std::string kept = FreeNameBeside(path);
      if (std::rename(copy.c_str(), kept.c_str()) == 0) {
        target = kept;
        told = said + " was replaced while Kestrun ran by a file that is not a usable store (" +
               why +
               "); that file is left as it is, and this run's settings and order ids are "
               "kept in " +
               kept + ".";
      } else {
        target = copy;
        told = said + " was replaced while Kestrun ran (" + why +
               "); this run's settings and order ids are kept in " + copy + ".";
      }
    }
  }
  if (db == nullptr && !OpenWritable(target, false, db, reason, kWriteWait_ms)) {
    // The values are on disk in `target`, but this run can no longer write.
    db = OpenMemoryDatabase();
    told = said +
           " was deleted or replaced while Kestrun ran; this run's settings and order "
           "ids are in " +
           target + ", which cannot be opened (" + reason +
           "): settings and order ids written from now on will not be kept.";
  }
  Adopt(db, target);
  if (db == nullptr || target.empty()) watching_ = false;
  mend_failed_told_ = false;
  Tell(told);
}

std::int32_t RegistryStore::CreateKey(std::uint32_t root, std::string_view path) {
  const std::string normal = NormaliseKeyPath(path);
  if (normal.empty()) return reg_error::kSuccess;  // the root itself always exists
  for (std::size_t start = 0; start <= normal.size();) {
    std::size_t end = normal.find('\\', start);
    if (end == std::string::npos) end = normal.size();
    if (end - start > kMaxKeyNameLength) return reg_error::kInvalidParameter;
    start = end + 1;
  }
  CheckFile();
  if (db_ == nullptr) return reg_error::kIoFailed;
  WriteTransaction transaction(*statements_, &batch_);
  if (transaction.BeginError() != reg_error::kSuccess) return transaction.BeginError();
  // Each key above the new one, then the key itself.
  for (std::size_t end = 0;; ++end) {
    end = normal.find('\\', end);
    const std::string prefix = normal.substr(0, end);
    const std::string folded = FoldCase(prefix);
    Statement insert = statements_->Use(Sql::kInsertKey);
    insert.Bind(1, static_cast<std::int64_t>(root));
    insert.Bind(2, folded);
    insert.Bind(3, ParentOf(folded));
    insert.Bind(4, LastPart(prefix));
    insert.Bind(5, prefix);
    const int rc = insert.Step();
    if (rc != SQLITE_DONE) return ErrorFromSqlite(rc);
    if (end == std::string::npos) break;
  }
  return transaction.Commit();
}

bool RegistryStore::KeyExists(std::uint32_t root, std::string_view path) const {
  const std::string normal = NormaliseKeyPath(path);
  if (normal.empty()) return true;
  if (db_ == nullptr) return false;
  return FindKeyId(*statements_, root, FoldCase(normal)).has_value();
}

std::int32_t RegistryStore::DeleteKey(std::uint32_t root, std::string_view path) {
  const std::string folded = FoldCase(NormaliseKeyPath(path));
  if (folded.empty()) return reg_error::kAccessDenied;  // never the whole root
  CheckFile();
  if (db_ == nullptr) return reg_error::kIoFailed;
  // Keys below `folded` are exactly those in ("folded\", "folded]"): ']' is
  // the byte after '\', and the comparison is bytewise.
  const std::string below_from = folded + '\\';
  const std::string below_to = folded + ']';
  WriteTransaction transaction(*statements_, &batch_);
  if (transaction.BeginError() != reg_error::kSuccess) return transaction.BeginError();
  Statement values = statements_->Use(Sql::kDeleteValuesBelow);
  Statement keys = statements_->Use(Sql::kDeleteKeysBelow);
  for (Statement* statement : {&values, &keys}) {
    statement->Bind(1, static_cast<std::int64_t>(root));
    statement->Bind(2, folded);
    statement->Bind(3, below_from);
    statement->Bind(4, below_to);
    const int rc = statement->Step();
    if (rc != SQLITE_DONE) return ErrorFromSqlite(rc);
  }
  return transaction.Commit();
}

std::optional<StoredValue> RegistryStore::ReadValue(std::uint32_t root, std::string_view path,
                                                    std::string_view name) const {
  if (db_ == nullptr) return std::nullopt;
  Statement read = statements_->Use(Sql::kReadValue);
  read.Bind(1, static_cast<std::int64_t>(root));
  read.Bind(2, FoldCase(NormaliseKeyPath(path)));
  read.Bind(3, FoldCase(name));
  if (read.Step() != SQLITE_ROW) return std::nullopt;
  StoredValue value;
  value.name = read.Text(0);
  value.type = static_cast<std::uint32_t>(read.Int(1));
  value.bytes = read.Bytes(2);
  return value;
}

std::int32_t RegistryStore::WriteValue(std::uint32_t root, std::string_view path,
                                       std::string_view name, std::uint32_t type,
                                       std::string_view bytes) {
  const std::string folded = FoldCase(NormaliseKeyPath(path));
  if (folded.empty()) return reg_error::kAccessDenied;  // no values on a root
  if (name.size() > kMaxValueNameLength) return reg_error::kInvalidParameter;
  CheckFile();
  if (db_ == nullptr) return reg_error::kIoFailed;
  WriteTransaction transaction(*statements_, &batch_);
  if (transaction.BeginError() != reg_error::kSuccess) return transaction.BeginError();
  const std::optional<std::int64_t> key_id = FindKeyId(*statements_, root, folded);
  if (!key_id) return reg_error::kFileNotFound;
  Statement write = statements_->Use(Sql::kWriteValue);
  write.Bind(1, *key_id);
  write.Bind(2, FoldCase(name));
  write.Bind(3, name);
  write.Bind(4, static_cast<std::int64_t>(type));
  write.BindBlob(5, bytes);
  const int rc = write.Step();
  if (rc != SQLITE_DONE) return ErrorFromSqlite(rc);
  return transaction.Commit();
}

std::int32_t RegistryStore::DeleteValue(std::uint32_t root, std::string_view path,
                                        std::string_view name) {
  const std::string folded = FoldCase(NormaliseKeyPath(path));
  CheckFile();
  if (db_ == nullptr) return reg_error::kIoFailed;
  WriteTransaction transaction(*statements_, &batch_);
  if (transaction.BeginError() != reg_error::kSuccess) return transaction.BeginError();
  const std::optional<std::int64_t> key_id = FindKeyId(*statements_, root, folded);
  if (!key_id) return reg_error::kFileNotFound;
  Statement remove = statements_->Use(Sql::kDeleteValue);
  remove.Bind(1, *key_id);
  remove.Bind(2, FoldCase(name));
  const int rc = remove.Step();
  if (rc != SQLITE_DONE) return ErrorFromSqlite(rc);
  if (sqlite3_changes(db_) == 0) return reg_error::kFileNotFound;
  return transaction.Commit();
}

void RegistryStore::BeginBatch() { ++batch_.depth; }

std::int32_t RegistryStore::CommitBatch() {
  const std::int32_t failure = batch_.failure;
  batch_.failure = 0;
  if (!batch_.open) return failure;
  batch_.open = false;
  // An I/O error inside the batch may have ended its transaction already:
  // then what it gathered is gone, and the commit must not report success.
  if (sqlite3_get_autocommit(db_) != 0) return reg_error::kIoFailed;
  const int rc = RunToDone(statements_->Use(Sql::kCommit));
  if (rc == SQLITE_OK) {
    CheckFile();  // what the batch gathered reaches the file the next start reads
    return failure;
  }
  RunToDone(statements_->Use(Sql::kRollback));
  return ErrorFromSqlite(rc);
}

std::int32_t RegistryStore::EndBatch() {
  if (batch_.depth == 0 || --batch_.depth > 0) return reg_error::kSuccess;
  return CommitBatch();
}

std::vector<std::string> RegistryStore::SubKeys(std::uint32_t root, std::string_view path) const {
  std::vector<std::string> names;
  if (db_ == nullptr) return names;
  Statement list = statements_->Use(Sql::kSubKeys);
  list.Bind(1, static_cast<std::int64_t>(root));
  list.Bind(2, FoldCase(NormaliseKeyPath(path)));
  while (list.Step() == SQLITE_ROW) names.push_back(list.Text(0));
  return names;
}

std::vector<StoredValue> RegistryStore::Values(std::uint32_t root, std::string_view path) const {
  std::vector<StoredValue> values;
  if (db_ == nullptr) return values;
  Statement list = statements_->Use(Sql::kValues);
  list.Bind(1, static_cast<std::int64_t>(root));
  list.Bind(2, FoldCase(NormaliseKeyPath(path)));
  while (list.Step() == SQLITE_ROW) {
    StoredValue value;
    value.name = list.Text(0);
    value.type = static_cast<std::uint32_t>(list.Int(1));
    value.bytes = list.Bytes(2);
    values.push_back(std::move(value));
  }
  return values;
}

}  // namespace kestrun
