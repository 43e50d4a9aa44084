// The store on disk: where it lives, durability, several writers at once,
// and files it must not touch.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "config/CRegistry.h"
#include "config/RegistryPaths.h"
#include "config/RegistryStore.h"

namespace kestrun {
namespace {

namespace fs = std::filesystem;
constexpr const char* kSettings = "Software\\Kestrun1\\DefaultSettings";

// A fresh folder per test: ctest runs test cases side by side.
fs::path FreshDir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  const fs::path dir = fs::path(KESTRUN_TEST_OUTPUT_DIR) / "registry" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::unique_ptr<RegistryStore> Open(const fs::path& file, std::ostream& err) {
  return RegistryStore::OpenFile(file.string(), err);
}

std::unique_ptr<RegistryStore> OpenQuiet(const fs::path& file) {
  std::ostringstream err;
  auto store = Open(file, err);
  EXPECT_EQ(err.str(), "");
  EXPECT_FALSE(store->IsFallback());
  return store;
}

CRegistry Settings(RegistryStore& store) {
  CRegistry reg(store);
  reg.SetRoot(RegRoot::LocalMachine);
  reg.OpenKey(kSettings, true);
  return reg;
}

TEST(RegistryLocation, FromTheEnvironment) {
  struct Case {
    StoreEnvironment env;
    std::string expected;
  };
  const Case cases[] = {
      {{"/k", "/x", "/h"}, "/k/registry.sqlite"},
      {{"", "/x", "/h"}, "/x/kestrun/registry.sqlite"},
      {{"", "", "/h"}, "/h/.config/kestrun/registry.sqlite"},
      {{"", "relative/xdg", "/h"}, "/h/.config/kestrun/registry.sqlite"},  // not absolute: ignored
      {{"/k/", "", ""}, "/k/registry.sqlite"},
      {{"", "", ""}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fs::path(RegistryFilePath(c.env)).lexically_normal(),
              fs::path(c.expected).lexically_normal())
        << c.env.kestrun_home << "|" << c.env.xdg_config_home << "|" << c.env.home;
  }
}

TEST(RegistryLocation, OpenCreatesTheFolder) {
  const fs::path dir = FreshDir();
  StoreEnvironment env;
  env.xdg_config_home = (dir / "config").string();
  std::ostringstream err;
  auto store = OpenRegistryStore(env, err);
  EXPECT_EQ(err.str(), "");
  EXPECT_FALSE(store->IsFallback());
  EXPECT_EQ(fs::path(store->FilePath()), dir / "config" / "kestrun" / "registry.sqlite");
  EXPECT_TRUE(fs::is_regular_file(store->FilePath()));
}

TEST(RegistryFile, WritesSurviveReopening) {
  const fs::path file = FreshDir() / "registry.sqlite";
  {
    auto store = OpenQuiet(file);
    CRegistry reg = Settings(*store);
    ASSERT_TRUE(reg.WriteInt("Qty", 5));
    ASSERT_TRUE(reg.WriteDouble("StopPoints", 1.25));
    ASSERT_TRUE(reg.WriteString("Symbol", "NQ"));
    ASSERT_TRUE(reg.CreateKey("Software\\Kestrun1\\Connect"));  // a key without values
  }
  auto store = OpenQuiet(file);
  CRegistry reg = Settings(*store);
  EXPECT_EQ(reg.ReadInt("qty", 0), 5);
  EXPECT_EQ(reg.ReadDouble("StopPoints", 0.0), 1.25);
  EXPECT_EQ(reg.ReadString("Symbol", ""), "NQ");
  EXPECT_TRUE(reg.KeyExists("Software\\Kestrun1\\Connect"));
}

TEST(RegistryFile, TwoStoresOnOneFileLoseNoWrite) {
  const fs::path file = FreshDir() / "registry.sqlite";
  auto first = OpenQuiet(file);
  auto second = OpenQuiet(file);
  CRegistry a = Settings(*first);
  CRegistry b = Settings(*second);
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(a.WriteInt("A" + std::to_string(i), i));
    ASSERT_TRUE(b.WriteInt("B" + std::to_string(i), i));
  }
  ASSERT_TRUE(b.WriteString("Symbol", "CL"));
  EXPECT_EQ(a.ReadString("Symbol", ""), "CL");  // each sees the other's writes at once
  EXPECT_EQ(a.Values(kSettings).size(), 41u);
  ASSERT_TRUE(a.DeleteKey(kSettings));
  EXPECT_FALSE(b.KeyExists(kSettings));
}

// A batch's writes reach other running copies together, at its commit; a
// failed write inside it spoils nothing; the end of the batch commits what
// is left, and writes after it stand alone again.
TEST(RegistryFile, BatchCommitsItsWritesTogether) {
  const fs::path file = FreshDir() / "registry.sqlite";
  auto store = OpenQuiet(file);
  auto other_store = OpenQuiet(file);
  CRegistry reg = Settings(*store);
  CRegistry other = Settings(*other_store);
  {
    CRegistry::Batch batch(reg);
    ASSERT_TRUE(reg.WriteInt("Id1", 11));
    ASSERT_TRUE(reg.WriteString("Group1", "G11"));
    EXPECT_EQ(reg.ReadInt("Id1", 0), 11);  // this copy sees its own writes
    EXPECT_EQ(other.ReadInt("Id1", 0), 0);
    ASSERT_TRUE(reg.CreateKey("Software\\Kestrun1\\Gone"));
    ASSERT_TRUE(reg.DeleteKey("Software\\Kestrun1\\Gone"));
    EXPECT_FALSE(reg.WriteInt("Id2", 22));  // the key it was opened on is gone
    ASSERT_TRUE(batch.Commit());
    EXPECT_EQ(other.ReadInt("Id1", 0), 11);
    EXPECT_EQ(other.ReadString("Group1", ""), "G11");
    EXPECT_EQ(other.ReadInt("Id2", 0), 0);
    ASSERT_TRUE(reg.OpenKey(kSettings, false));
    {
      CRegistry::Batch inner(reg);  // joins the outer batch
      ASSERT_TRUE(reg.WriteInt("Id3", 33));
    }
    EXPECT_EQ(other.ReadInt("Id3", 0), 0);
  }
  EXPECT_EQ(other.ReadInt("Id3", 0), 33);
  ASSERT_TRUE(reg.WriteInt("Id4", 44));
  EXPECT_EQ(other.ReadInt("Id4", 0), 44);
}

// Two running copies writing as fast as they can.
TEST(RegistryFile, ConcurrentProcessesLoseNoWrite) {
  const fs::path file = FreshDir() / "registry.sqlite";
  OpenQuiet(file);  // the schema exists before the writers start
  constexpr int kWrites = 40;
  pid_t children[2] = {0, 0};
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      std::ostringstream err;
      auto store = RegistryStore::OpenFile(file.string(), err);
      CRegistry reg = Settings(*store);
      bool ok = !store->IsFallback();
      for (int i = 0; i < kWrites && ok; ++i) {
        ok = reg.WriteInt("P" + std::to_string(c) + "_" + std::to_string(i), i);
        if (i % 10 == 0)
          ok = ok && reg.CreateKey("Software\\Kestrun1\\Sub" + std::to_string(c * 100 + i)) &&
               reg.OpenKey(kSettings, false);
      }
      _exit(ok ? 0 : 1);
    }
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto store = OpenQuiet(file);
  CRegistry reg = Settings(*store);
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < kWrites; ++i) {
      EXPECT_EQ(reg.ReadInt("P" + std::to_string(c) + "_" + std::to_string(i), -1), i);
    }
  }
  EXPECT_EQ(reg.SubKeys("Software\\Kestrun1").size(), 9u);  // DefaultSettings + 8
}

// A write that returned is there after the program is killed at any moment.
TEST(RegistryFile, ReturnedWritesSurviveKill9) {
  const fs::path file = FreshDir() / "registry.sqlite";
  OpenQuiet(file);
  int acks[2] = {-1, -1};
  ASSERT_EQ(pipe(acks), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(acks[0]);
    std::ostringstream err;
    auto store = RegistryStore::OpenFile(file.string(), err);
    CRegistry reg = Settings(*store);
    for (int i = 0;; ++i) {
      if (!reg.WriteInt("N" + std::to_string(i), i)) _exit(1);
      const char ack = 'w';
      if (write(acks[1], &ack, 1) != 1) _exit(1);
    }
  }
  close(acks[1]);
  constexpr int kAcked = 25;
  int acked = 0;
  char ack = 0;
  while (acked < kAcked && read(acks[0], &ack, 1) == 1) ++acked;
  kill(child, SIGKILL);  // somewhere inside the next write
  int status = 0;
  waitpid(child, &status, 0);
  close(acks[0]);
  ASSERT_EQ(acked, kAcked);

  auto store = OpenQuiet(file);
  CRegistry reg = Settings(*store);
  for (int i = 0; i < kAcked; ++i) EXPECT_EQ(reg.ReadInt("N" + std::to_string(i), -1), i) << i;
  EXPECT_TRUE(reg.WriteInt("AfterCrash", 1));
}

std::string RandomBytes(std::size_t size) {
  std::mt19937 random(1234);  // fixed seed: the same bytes every run
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xff);
  return bytes;
}

// Another program's SQLite database in the store's place.
std::string ForeignDatabase(const fs::path& scratch) {
  sqlite3* db = nullptr;
  sqlite3_open(scratch.string().c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE notes(body TEXT); INSERT INTO notes VALUES('mine');", nullptr,
               nullptr, nullptr);
  sqlite3_close(db);
  return ReadAll(scratch);
}

// A store of our own with a damaged page.
std::string DamagedStore(const fs::path& scratch) {
  {
    std::ostringstream err;
    auto store = RegistryStore::OpenFile(scratch.string(), err);
    CRegistry reg = Settings(*store);
    for (int i = 0; i < 50; ++i) reg.WriteString("S" + std::to_string(i), std::string(200, 'a'));
  }
  std::string bytes = ReadAll(scratch);
  const std::string noise = RandomBytes(bytes.size() - 4096);
  return bytes.replace(4096, noise.size(), noise);  // everything after the first page
}

TEST(RegistryFile, UnusableFilesAreLeftAloneAndDefaultsServe) {
  const fs::path dir = FreshDir();
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"random bytes", RandomBytes(8192)},
      {"a text file", "[DefaultSettings]\nQty=5\n"},
      {"a short file", "SQL"},
      {"a database header and noise", std::string("SQLite format 3\0", 16) + RandomBytes(4080)},
      {"another program's database", ForeignDatabase(dir / "foreign.sqlite")},
      {"a damaged store", DamagedStore(dir / "damaged.sqlite")},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir / ("case" + std::to_string(n++) + ".sqlite");
    WriteAll(file, c.bytes);
    ASSERT_EQ(ReadAll(file), c.bytes);
    {
      std::ostringstream err;
      auto store = Open(file, err);
      EXPECT_TRUE(store->IsFallback());
      EXPECT_FALSE(store->FallbackReason().empty());
      // One line that names the file.
      const std::string message = err.str();
      EXPECT_NE(message.find(file.string()), std::string::npos) << message;
      EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;

      CRegistry reg(*store);
      reg.SetRoot(RegRoot::LocalMachine);
      EXPECT_FALSE(reg.OpenKey(kSettings, false));
      EXPECT_EQ(reg.ReadInt("Qty", 2), 2);
      // The program runs on: its writes live in memory for this run.
      ASSERT_TRUE(reg.OpenKey(kSettings, true));
      ASSERT_TRUE(reg.WriteInt("Qty", 7));
      EXPECT_EQ(reg.ReadInt("Qty", 2), 7);
      EXPECT_EQ(err.str(), message);  // said once only
    }
    EXPECT_EQ(ReadAll(file), c.bytes);
    EXPECT_FALSE(fs::exists(file.string() + "-wal"));
    EXPECT_FALSE(fs::exists(file.string() + "-journal"));
  }
}

// Another program holds the store's write lock: each write gives up (after
// at most one bounded wait, then at once) and fails, and writes succeed
// again as soon as the lock is gone.
TEST(RegistryFile, WritesGiveUpOnALockAnotherProgramHolds) {
  const fs::path file = FreshDir() / "registry.sqlite";
  auto store = OpenQuiet(file);
  CRegistry reg = Settings(*store);
  ASSERT_TRUE(reg.WriteInt("Qty", 1));

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.string().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_FALSE(reg.WriteInt("Qty", 2));
  EXPECT_FALSE(reg.WriteInt("Qty", 3));
  {
    // The batch's only write failed before its transaction began: its
    // commit must not report success.
    CRegistry::Batch batch(reg);
    EXPECT_FALSE(reg.WriteInt("Qty", 4));
    EXPECT_FALSE(batch.Commit());
  }
  EXPECT_EQ(reg.ReadInt("Qty", 0), 1);  // reading is never held up

  ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  EXPECT_TRUE(reg.WriteInt("Qty", 5));
  EXPECT_EQ(reg.ReadInt("Qty", 0), 5);
}

// Runs `body` in a child process and hands back what it wrote to its pipe.
// As root the child drops to an ordinary user first, so that file
// permissions mean to it what they mean to a trader.
std::string InChildAsTrader(const std::function<std::string()>& body) {
  int pipe_ends[2] = {-1, -1};
  if (pipe(pipe_ends) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(1);
    const std::string said = body();
    const ssize_t wrote = write(pipe_ends[1], said.data(), said.size());
    _exit(wrote == static_cast<ssize_t>(said.size()) ? 0 : 1);
  }
  close(pipe_ends[1]);
  std::string said;
  char buffer[512];
  for (ssize_t got = 0; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
    said.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return said;
}

// A small disk of its own, filled up; unmounted at the end. Needs the right
// to mount (root in a machine or container that allows it).
class FullDisk {
 public:
  explicit FullDisk(const fs::path& where) : where_(where) {
    fs::create_directories(where_);
    mounted_ =
        std::system(
            ("mount -t tmpfs -o size=256k tmpfs '" + where_.string() + "' 2>/dev/null").c_str()) ==
        0;
  }
  ~FullDisk() {
    if (mounted_ && std::system(("umount '" + where_.string() + "'").c_str()) != 0) {
      std::cerr << "could not unmount " << where_ << "\n";
    }
  }
  bool Mounted() const { return mounted_; }
  void Fill() const {
    std::ofstream fill(where_ / "fill", std::ios::binary);
    const std::string block(4096, 'x');
    while (fill.write(block.data(), block.size())) {
    }
  }

 private:
  fs::path where_;
  bool mounted_ = false;
};

constexpr StoreOpenOptions kShortWait{50};

// The store file of one table case, in a folder of its own.
fs::path CaseStore(const fs::path& dir, int n) {
  const fs::path folder = dir / ("case" + std::to_string(n));
  fs::create_directories(folder);
  return folder / "registry.sqlite";
}

std::unique_ptr<RegistryStore> StoreWithAnId(const fs::path& file) {
  auto store = OpenQuiet(file);
  CRegistry reg(*store);
  reg.SetRoot(RegRoot::LocalMachine);
  EXPECT_TRUE(reg.OpenKey("Software\\Kestrun1\\LastOrders", true));
  EXPECT_TRUE(reg.WriteInt("LastOrderId_tws1", 4242));
  return store;
}

// A store that cannot be used at start is called what it is: a trader must
// never be told "damaged" about a store that still holds live ids. The file
// is left as it was.
TEST(RegistryFile, AnUnusableStoreAtStartIsCalledWhatItIs) {
  const fs::path dir = FreshDir();
  struct Case {
    const char* what;
    // Prepares the store file in its own folder; returns the reason it gives
    // (empty: the case cannot be set up on this machine).
    std::function<std::string(const fs::path&)> run;
    const char* reason;
  };
  const Case cases[] = {
      {"locked by another program",
       [](const fs::path& file) {
         StoreWithAnId(file);
         sqlite3* other = nullptr;
         sqlite3_open(file.string().c_str(), &other);
         // Another program's exclusive hold of the whole file.
         sqlite3_exec(other,
                      "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; "
                      "CREATE TABLE mine(x);",
                      nullptr, nullptr, nullptr);
         std::ostringstream err;
         const std::string reason =
             RegistryStore::OpenFile(file.string(), err, kShortWait)->FallbackReason();
         sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
         sqlite3_close(other);
         return reason;
       },
       store_reason::kLocked},
      {"read-only file and folder",
       [](const fs::path& file) {
         StoreWithAnId(file);
         fs::permissions(file,
                         fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         fs::permissions(file.parent_path(), fs::perms::owner_read | fs::perms::owner_exec |
                                                 fs::perms::group_read | fs::perms::group_exec |
                                                 fs::perms::others_read | fs::perms::others_exec);
         const std::string reason = InChildAsTrader([&] {
           std::ostringstream err;
           return RegistryStore::OpenFile(file.string(), err, kShortWait)->FallbackReason();
         });
         fs::permissions(file.parent_path(), fs::perms::owner_all, fs::perm_options::add);
         return reason;
       },
       store_reason::kReadOnly},
      {"no space left",
       [](const fs::path& file) {
         FullDisk disk(file.parent_path());
         if (!disk.Mounted()) return std::string();
         StoreWithAnId(file);
         disk.Fill();
         std::ostringstream err;
         return RegistryStore::OpenFile(file.string(), err, kShortWait)->FallbackReason();
       },
       store_reason::kNoSpace},
      {"damaged",
       [](const fs::path& file) {
         WriteAll(file, DamagedStore(file.parent_path() / "scratch.sqlite"));
         std::ostringstream err;
         return RegistryStore::OpenFile(file.string(), err, kShortWait)->FallbackReason();
       },
       store_reason::kDamaged},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = CaseStore(dir, n++);
    const std::string reason = c.run(file);
    if (reason.empty()) {
      std::cout << "[ skipped  ] " << c.what << ": cannot be set up here\n";
      continue;
    }
    EXPECT_EQ(reason, c.reason);
  }
}

// The reasons behind SQLite's codes, where the code alone says too little.
TEST(RegistryFile, FailureCodesAreNamedByWhatLiesBehindThem) {
  struct Case {
    int code;
    StoreFileFacts facts;
    const char* reason;
  };
  const Case cases[] = {
      {SQLITE_BUSY, {}, store_reason::kLocked},
      {SQLITE_BUSY, {false, 0}, store_reason::kLocked},
      {SQLITE_CORRUPT, {}, store_reason::kDamaged},
      {SQLITE_NOTADB, {}, store_reason::kDamaged},
      {SQLITE_FULL, {}, store_reason::kNoSpace},
      {SQLITE_IOERR_SHMSIZE, {true, 0}, store_reason::kNoSpace},
      {SQLITE_CANTOPEN, {false, UINT64_MAX}, store_reason::kReadOnly},
      {SQLITE_READONLY_CANTINIT, {}, store_reason::kReadOnly},
  };
  for (const Case& c : cases) EXPECT_EQ(StoreFailureReason(c.code, c.facts), c.reason) << c.code;
}

// A store cut to 0 bytes becomes a store again, and the trader hears that
// what it held is gone (a first run has no file at all).
TEST(RegistryFile, AnEmptiedStoreIsToldWhenItBecomesAStore) {
  const fs::path file = FreshDir() / "registry.sqlite";
  WriteAll(file, "");
  std::ostringstream err;
  auto store = Open(file, err);
  EXPECT_FALSE(store->IsFallback());
  EXPECT_NE(store->StartNotice().find("empty"), std::string::npos) << store->StartNotice();
  EXPECT_EQ(err.str(), store->StartNotice() + "\n");
  CRegistry reg = Settings(*store);
  EXPECT_TRUE(reg.WriteInt("Qty", 3));
  auto again = OpenQuiet(file);
  EXPECT_EQ(again->StartNotice(), "");
}

// The busy wait at start is the caller's: a short one here, so that a lock
// held by another program is reported as such, and quickly.
TEST(RegistryFile, AStoreLockedAtStartIsReportedNotWaitedFor) {
  const fs::path file = FreshDir() / "registry.sqlite";
  { OpenQuiet(file); }
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.string().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::ostringstream err;
  const auto began = std::chrono::steady_clock::now();
  auto store = RegistryStore::OpenFile(file.string(), err, kShortWait);
  const auto waited = std::chrono::steady_clock::now() - began;
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_TRUE(store->IsFallback());
  EXPECT_EQ(store->FallbackReason(), store_reason::kLocked);
  EXPECT_NE(err.str().find(file.string()), std::string::npos) << err.str();
  // The wait asked for, not the default of seconds.
  EXPECT_LT(waited, std::chrono::milliseconds(StoreOpenOptions{}.start_wait_ms));
}

// The store's file deleted or replaced under the running program: told at
// the next write (or check), and nothing this run holds is lost; the next
// start finds the ids.
TEST(RegistryFile, ALostStoreWhileRunningIsToldAndItsIdsKept) {
  const fs::path dir = FreshDir();
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> lose;
    const char* told;            // in the notice
    bool next_start_finds_ids;   // at the store's own path
    const char* left_as_it_was;  // the replacement's bytes, when not a store
  };
  const Case cases[] = {
      {"deleted", [](const fs::path& file) { fs::remove(file); }, "deleted", true, nullptr},
      {"deleted with its side files",
       [](const fs::path& file) {
         for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file.string() + suffix);
       },
       "deleted", true, nullptr},
      {"replaced by an older store",
       [](const fs::path& file) {
         const fs::path older = file.parent_path() / "older.sqlite";
         {
           auto store = OpenQuiet(older);
           CRegistry reg = Settings(*store);
           reg.WriteInt("Qty", 9);
         }
         fs::rename(older, file);
       },
       "replaced", true, nullptr},
      {"replaced by a text file",
       [](const fs::path& file) {
         const fs::path text = file.parent_path() / "text";
         WriteAll(text, "not a store\n");
         fs::rename(text, file);
       },
       "not a usable store", false, "not a store\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = CaseStore(dir, n++);
    std::vector<std::string> told;
    {
      auto store = StoreWithAnId(file);
      store->SetFileNotice([&](const std::string& text) { told.push_back(text); });
      c.lose(file);
      CRegistry reg(*store);
      reg.SetRoot(RegRoot::LocalMachine);
      ASSERT_TRUE(reg.OpenKey("Software\\Kestrun1\\LastOrders", false));
      ASSERT_TRUE(reg.WriteInt("LastStopOrderId1_tws1", 4243));
      ASSERT_EQ(told.size(), 1u);
      EXPECT_NE(told[0].find(c.told), std::string::npos) << told[0];
      EXPECT_NE(told[0].find(file.string()), std::string::npos) << told[0];
      ASSERT_TRUE(reg.WriteInt("LastLimitOrderId1_tws1", 4244));
      EXPECT_EQ(told.size(), 1u);  // once
    }
    const fs::path kept = c.next_start_finds_ids ? file : fs::path(file.string() + ".kept");
    if (c.left_as_it_was != nullptr) {
      EXPECT_EQ(ReadAll(file), c.left_as_it_was);
    }
    auto next = OpenQuiet(kept);
    CRegistry reg(*next);
    reg.SetRoot(RegRoot::LocalMachine);
    ASSERT_TRUE(reg.OpenKey("Software\\Kestrun1\\LastOrders", false));
    EXPECT_EQ(reg.ReadInt("LastOrderId_tws1", 0), 4242);
    EXPECT_EQ(reg.ReadInt("LastStopOrderId1_tws1", 0), 4243);
    EXPECT_EQ(reg.ReadInt("LastLimitOrderId1_tws1", 0), 4244);
  }
}

// A watcher between writes hears of a deleted store without writing.
TEST(RegistryFile, ACheckBetweenWritesTellsADeletedStore) {
  const fs::path file = FreshDir() / "registry.sqlite";
  auto store = StoreWithAnId(file);
  int told = 0;
  store->SetFileNotice([&](const std::string&) { ++told; });
  store->CheckFile();
  EXPECT_EQ(told, 0);
  fs::remove(file);
  store->CheckFile();
  EXPECT_EQ(told, 1);
  EXPECT_TRUE(fs::exists(file));
}

TEST(RegistryFile, NoLocationRunsOnDefaults) {
  std::ostringstream err;
  auto store = RegistryStore::OpenFile("", err);
  EXPECT_TRUE(store->IsFallback());
  const std::string message = err.str();
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
}

}  // namespace
}  // namespace kestrun
