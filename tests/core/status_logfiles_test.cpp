#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/testing/FakeTime.h"
#include "platform/testing/Scripted.h"
#include "status/StatusLog.h"

namespace kestrun {
namespace {

namespace fs = std::filesystem;

EnvironmentLookup Env(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class NoPositions final : public InfoPositionStore {
 public:
  std::optional<std::pair<int, int>> Load() override { return std::nullopt; }
  void Save(int, int) override {}
};

class LogFilesTest : public ::testing::Test {
 protected:
  LogFilesTest()
      : clock(LocalTime{2027, 3, 5, 9, 5, 7, 0, 5}), log(clock, speaker, host, positions) {
    root = fs::path(KESTRUN_TEST_OUTPUT_DIR) / "status_logfiles" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(root);
    fs::create_directories(root);
    jts = root / "Jts";
  }

  testing::FakeClock clock;
  testing::RecordingSpeaker speaker;
  testing::ScriptedWindowHost host;
  NoPositions positions;
  StatusLog log;
  fs::path root;
  fs::path jts;
};

TEST(JtsFolderTest, FromTheEnvironment) {
  EXPECT_EQ(JtsFolder(Env({{"KESTRUN_JTS_DIR", "/opt/jts"}, {"HOME", "/home/t"}})), "/opt/jts");
  EXPECT_EQ(JtsFolder(Env({{"KESTRUN_JTS_DIR", ""}, {"HOME", "/home/t"}})), "/home/t/Jts");
  EXPECT_EQ(JtsFolder(Env({{"HOME", "/home/t/"}})), "/home/t/Jts");
  EXPECT_EQ(JtsFolder(Env({})), "");
}

TEST(LogNamesTest, FileNameAndTimePrefix) {
  EXPECT_EQ(LogFileName("2", LocalTime{2027, 3, 5}), "IB_Log_2_050327.txt");
  EXPECT_EQ(LogFileName("1", LocalTime{2026, 12, 17}), "IB_Log_1_171226.txt");
  EXPECT_EQ(LogTimePrefix(LocalTime{2027, 3, 5, 9, 5, 7}), "09:05:07 ");
}

TEST_F(LogFilesTest, CreatesBothFoldersAndAppendsTimedLinesWithCrLf) {
  fs::create_directory(jts);
  log.InitLogFiles(jts.string(), "2");
  EXPECT_TRUE(fs::is_directory(jts / "KESTRUN_Log"));
  EXPECT_TRUE(fs::is_directory(jts / "KESTRUN_LogTrade"));
  EXPECT_EQ(log.log_files().file_name(), "IB_Log_2_050327.txt");

  log.WriteLog("first");
  clock.AdvanceMs(61'000);
  log.WriteLog("second");
  log.WriteTradeLog("TWS1: BUY 2 ES MKT");
  EXPECT_EQ(ReadAll(jts / "KESTRUN_Log" / "IB_Log_2_050327.txt"),
            "09:05:07 Log file: IB_Log_2_050327.txt\r\n09:05:07 first\r\n09:06:08 second\r\n");
  EXPECT_EQ(ReadAll(jts / "KESTRUN_LogTrade" / "IB_Log_2_050327.txt"),
            "09:06:08 TWS1: BUY 2 ES MKT\r\n");

  // A second start the same day appends to the same files.
  StatusLog again(clock, speaker, host, positions);
  again.InitLogFiles(jts.string() + "/", "2");
  again.WriteTradeLog("more");
  EXPECT_EQ(ReadAll(jts / "KESTRUN_LogTrade" / "IB_Log_2_050327.txt"),
            "09:06:08 TWS1: BUY 2 ES MKT\r\n09:06:08 more\r\n");
}

// A console's text may carry a NUL (an escaped \u0000), an escape sequence
// or a C1 control: none of them reaches a status row or a log line, and
// other non-ASCII text stays as it is.
TEST_F(LogFilesTest, ControlCharactersReachNeitherTheWindowNorTheLog) {
  fs::create_directory(jts);
  log.InitLogFiles(jts.string(), "1");
  log.ShowStatusWindow();
  using namespace std::string_literals;
  const std::string raw =
      "Order rejected\0 - \x1b[2Jcleared\r\nfake line\x7f \xc2\x85"s + "caf\xc3\xa9";
  log.AddStatusLine(raw, StatusKind::Alert);
  log.WriteLog(raw);
  const std::string shown = "Order rejected  -  [2Jcleared  fake line    caf\xc3\xa9";
  EXPECT_EQ(log.status_window()->list().Text(0, 0), shown);
  EXPECT_EQ(ReadAll(jts / "KESTRUN_Log" / "IB_Log_1_050327.txt"),
            "09:05:07 Log file: IB_Log_1_050327.txt\r\n09:05:07 " + shown + "\r\n");
}

TEST_F(LogFilesTest, RunningPastMidnightKeepsTheStartDaysFile) {
  fs::create_directory(jts);
  log.InitLogFiles(jts.string(), "1");
  clock.AdvanceMs(24LL * 3600 * 1000);
  log.WriteLog("next day");
  EXPECT_TRUE(fs::exists(jts / "KESTRUN_Log" / "IB_Log_1_050327.txt"));
  EXPECT_FALSE(fs::exists(jts / "KESTRUN_Log" / "IB_Log_1_060327.txt"));
}

TEST_F(LogFilesTest, MissingJtsFolderMeansNoLogsAndNoFolders) {
  log.InitLogFiles(jts.string(), "1");
  log.WriteLog("nowhere");
  log.WriteTradeLog("nowhere");
  EXPECT_FALSE(fs::exists(jts));
}

TEST_F(LogFilesTest, NoJtsFolderAtAllWritesNothing) {
  log.InitLogFiles("", "1");
  log.WriteLog("nowhere");
  EXPECT_TRUE(log.log_files().GeneralLogPath().empty());
}

TEST_F(LogFilesTest, AFileThatCannotBeOpenedLosesTheLineSilently) {
  fs::create_directories(jts / "KESTRUN_Log" /
                         "IB_Log_1_050327.txt");  // a folder where the file goes
  log.InitLogFiles(jts.string(), "1");
  log.WriteLog("lost");
  log.WriteTradeLog("kept");
  EXPECT_TRUE(fs::is_directory(jts / "KESTRUN_Log" / "IB_Log_1_050327.txt"));
  EXPECT_EQ(ReadAll(jts / "KESTRUN_LogTrade" / "IB_Log_1_050327.txt"), "09:05:07 kept\r\n");
}

// Another program moves, removes or replaces a log while the program runs
// (a rotation, a clean-up): the next line starts a new file at the log's
// own path, and the moved file gets no more lines.
TEST_F(LogFilesTest, ALogMovedOrRemovedIsStartedAgainAtItsPath) {
  struct Case {
    const char* what;
    void (*lose)(const fs::path& file);
    const char* moved_to;  // where the earlier lines now are; nullptr: gone
  };
  const Case cases[] = {
      {"moved", [](const fs::path& f) { fs::rename(f, f.string() + ".1"); }, ".1"},
      {"removed", [](const fs::path& f) { fs::remove(f); }, nullptr},
      {"replaced",
       [](const fs::path& f) {
         fs::rename(f, f.string() + ".old");
         std::ofstream(f, std::ios::binary) << "new\r\n";
       },
       ".old"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = jts / std::to_string(n++);
    fs::create_directories(folder);
    StatusLog run(clock, speaker, host, positions);
    run.InitLogFiles(folder.string(), "1");
    run.WriteTradeLog("before");
    const fs::path file = folder / "KESTRUN_LogTrade" / "IB_Log_1_050327.txt";
    c.lose(file);
    run.WriteTradeLog("after");
    const std::string expected_now =
        std::string(std::string_view(c.what) == "replaced" ? "new\r\n" : "") + "09:05:07 after\r\n";
    EXPECT_EQ(ReadAll(file), expected_now);
    if (c.moved_to != nullptr) {
      EXPECT_EQ(ReadAll(file.string() + c.moved_to), "09:05:07 before\r\n");
    }
  }
}

}  // namespace
}  // namespace kestrun
