// Replays every saved input of tests/data/fuzz/ through the fuzz targets'
// own entry points (fuzz/WireHarness.h, fuzz/StreamHarness.h): each input
// that once broke a check or crashed stays a test, one case per file.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/StreamHarness.h"
#include "fuzz/WireHarness.h"

namespace kestrun::fuzz {
namespace {

std::filesystem::path FuzzDataDir() { return std::filesystem::path(KESTRUN_TEST_DATA_DIR) / "fuzz"; }

std::vector<std::string> SavedInputs() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(FuzzDataDir(), ec)) {
    if (entry.is_regular_file() && entry.path().extension() == ".bin") {
      names.push_back(entry.path().filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadInput(const std::string& name) {
  std::ifstream in(FuzzDataDir() / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FuzzRegression : public ::testing::TestWithParam<std::string> {};

TEST_P(FuzzRegression, EveryEntryPointHolds) {
  const std::string input = ReadInput(GetParam());
  ASSERT_FALSE(input.empty()) << GetParam();
  EXPECT_EQ(RunServerMessages(input), "");
  EXPECT_EQ(RunClientMessages(input), "");
  EXPECT_EQ(RunCtwsStream(input), "");
  EXPECT_EQ(RunConsoleStream(input), "");
}

std::string CaseName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param.substr(0, info.param.size() - 4);  // without ".bin"
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(SavedInputs, FuzzRegression, ::testing::ValuesIn(SavedInputs()), CaseName);

// The folder must be there: an empty list would pass without replaying anything.
TEST(FuzzRegressionData, InputsArePresent) { EXPECT_FALSE(SavedInputs().empty()) << FuzzDataDir(); }

}  // namespace
}  // namespace kestrun::fuzz
