// The store keeps its statements prepared for its whole life: a statement
// that has been used must hold nothing open afterwards (no read snapshot, no
// write lock), and closing the store must really close the database.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "config/RegistryStore.h"

namespace kestrun {
namespace {

namespace fs = std::filesystem;
constexpr std::uint32_t kRoot = 0x80000002u;
constexpr const char* kKey = "Software\\Kestrun1\\LastOrders";

fs::path FreshFile() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const fs::path dir = fs::path(KESTRUN_TEST_OUTPUT_DIR) / "registry-statements" / info->name();
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir / "registry.sqlite";
}

std::unique_ptr<RegistryStore> Open(const fs::path& file) {
  std::ostringstream err;
  auto store = RegistryStore::OpenFile(file.string(), err);
  EXPECT_EQ(err.str(), "");
  EXPECT_FALSE(store->IsFallback());
  return store;
}

std::string Text(const RegistryStore& store, std::string_view name) {
  const auto value = store.ReadValue(kRoot, kKey, name);
  return value ? value->bytes : std::string("<none>");
}

// Every read kind, each run to a row it stops at, then the other copy writes:
// the first must see the new value, and a full checkpoint must find no reader
// left behind.
TEST(RegistryStatements, ReadsLeaveNoSnapshotOpen) {
  const fs::path file = FreshFile();
  auto reader = Open(file);
  auto writer = Open(file);
  ASSERT_EQ(writer->CreateKey(kRoot, std::string(kKey) + "\\Sub"), reg_error::kSuccess);
  ASSERT_EQ(writer->WriteValue(kRoot, kKey, "Action", 1, "BUY"), reg_error::kSuccess);
  ASSERT_EQ(writer->WriteValue(kRoot, kKey, "Id1", 4, "1234"), reg_error::kSuccess);

  for (int round = 0; round < 3; ++round) {
    EXPECT_TRUE(reader->KeyExists(kRoot, kKey));
    EXPECT_EQ(reader->SubKeys(kRoot, kKey).size(), 1u);
    EXPECT_EQ(reader->Values(kRoot, kKey).size(), 2u);
    const std::string action = round % 2 == 0 ? "SELL" : "BUY";
    ASSERT_EQ(writer->WriteValue(kRoot, kKey, "Action", 1, action), reg_error::kSuccess);
    EXPECT_EQ(Text(*reader, "Action"), action) << "round " << round;
  }

  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.string().c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr),
            SQLITE_OK);
  // Reading once makes the connection find the write-ahead log.
  ASSERT_EQ(sqlite3_exec(raw, "SELECT count(*) FROM keys", nullptr, nullptr, nullptr), SQLITE_OK);
  int log_frames = -1;
  int done_frames = -1;
  // No busy timeout: a reader still holding a snapshot makes this fail at once.
  EXPECT_EQ(sqlite3_wal_checkpoint_v2(raw, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &log_frames,
                                      &done_frames),
            SQLITE_OK);
  EXPECT_EQ(log_frames, 0);
  sqlite3_close(raw);
}

// Writes that fail inside their transaction (missing key or value) release
// the write lock: the other copy writes at once, and the failed store's next
// write succeeds.
TEST(RegistryStatements, FailedWritesReleaseTheLock) {
  const fs::path file = FreshFile();
  auto first = Open(file);
  auto second = Open(file);
  ASSERT_EQ(first->CreateKey(kRoot, kKey), reg_error::kSuccess);

  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.string().c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr),
            SQLITE_OK);
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(first->WriteValue(kRoot, "Software\\Missing", "Id1", 4, "1"),
              reg_error::kFileNotFound);
    EXPECT_EQ(first->DeleteValue(kRoot, kKey, "NoSuchValue"), reg_error::kFileNotFound);
    // Without a busy timeout, a lock left behind shows as SQLITE_BUSY at once.
    EXPECT_EQ(sqlite3_exec(raw, "BEGIN IMMEDIATE; COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK)
        << "round " << round;
    EXPECT_EQ(second->WriteValue(kRoot, kKey, "Id2", 4, "22"), reg_error::kSuccess);
    EXPECT_EQ(first->WriteValue(kRoot, kKey, "Id1", 4, "11"), reg_error::kSuccess);
  }
  sqlite3_close(raw);
  EXPECT_EQ(Text(*second, "Id1"), "11");
  EXPECT_EQ(Text(*first, "Id2"), "22");
}

// The last connection to close checkpoints and removes the log; a store
// whose statements were left prepared could not close and would leave it.
TEST(RegistryStatements, ClosingTheStoreClosesTheDatabase) {
  const fs::path file = FreshFile();
  {
    auto store = Open(file);
    ASSERT_EQ(store->CreateKey(kRoot, std::string(kKey) + "\\Sub"), reg_error::kSuccess);
    ASSERT_EQ(store->WriteValue(kRoot, kKey, "Id1", 4, "1234"), reg_error::kSuccess);
    EXPECT_TRUE(store->KeyExists(kRoot, kKey));
    EXPECT_EQ(Text(*store, "Id1"), "1234");
    EXPECT_EQ(store->SubKeys(kRoot, kKey).size(), 1u);
    EXPECT_EQ(store->Values(kRoot, kKey).size(), 1u);
    EXPECT_EQ(store->DeleteValue(kRoot, kKey, "Id1"), reg_error::kSuccess);
    EXPECT_EQ(store->DeleteKey(kRoot, kKey), reg_error::kSuccess);
    EXPECT_TRUE(fs::exists(file.string() + "-wal"));
  }
  EXPECT_FALSE(fs::exists(file.string() + "-wal"));
  EXPECT_FALSE(fs::exists(file.string() + "-shm"));
}

}  // namespace
}  // namespace kestrun
