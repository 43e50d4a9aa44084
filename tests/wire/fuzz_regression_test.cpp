// Replays every saved input of tests/data/fuzz/ through the fuzz targets'
// own entry points (fuzz/WireHarness.h, fuzz/StreamHarness.h): each input
// that once broke a check or crashed stays a test, one case per file.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/SavedInputs.h"
#include "fuzz/StreamHarness.h"
#include "fuzz/WireHarness.h"

namespace kestrun::fuzz {
namespace {

std::filesystem::path FuzzDataDir() {
  return std::filesystem::path(KESTRUN_TEST_DATA_DIR) / "fuzz";
}
std::vector<std::string> SavedInputs() { return fuzz::SavedInputs(FuzzDataDir()); }

class FuzzRegression : public ::testing::TestWithParam<std::string> {};

TEST_P(FuzzRegression, EveryEntryPointHolds) {
  const std::string input = ReadInput(FuzzDataDir(), GetParam());
  ASSERT_FALSE(input.empty()) << GetParam();
  EXPECT_EQ(RunServerMessages(input), "");
  EXPECT_EQ(RunClientMessages(input), "");
  EXPECT_EQ(RunCtwsStream(input), "");
  EXPECT_EQ(RunConsoleStream(input), "");
}

std::string CaseName(const ::testing::TestParamInfo<std::string>& info) {
  return InputCaseName(info.param);
}

INSTANTIATE_TEST_SUITE_P(SavedInputs, FuzzRegression, ::testing::ValuesIn(SavedInputs()), CaseName);

// The folder must be there: an empty list would pass without replaying anything.
TEST(FuzzRegressionData, InputsArePresent) { EXPECT_FALSE(SavedInputs().empty()) << FuzzDataDir(); }

}  // namespace
}  // namespace kestrun::fuzz
