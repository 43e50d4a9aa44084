// Replays every saved input of tests/data/fuzz/engine/ through the engine
// fuzz target's own entry point (fuzz/EngineHarness.h): the main window's
// core fed by a console that sends the input. Each input that once broke a
// check or ran into undefined behaviour stays a test, one case per file.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "fuzz/EngineHarness.h"
#include "fuzz/SavedInputs.h"

namespace kestrun::fuzz {
namespace {

std::filesystem::path EngineDataDir() {
  return std::filesystem::path(KESTRUN_TEST_DATA_DIR) / "fuzz" / "engine";
}

class EngineFuzzRegression : public ::testing::TestWithParam<std::string> {};

TEST_P(EngineFuzzRegression, TheMainWindowTakesWhatTheConsoleSent) {
  const std::string input = ReadInput(EngineDataDir(), GetParam());
  ASSERT_FALSE(input.empty()) << GetParam();
  EXPECT_EQ(RunEngineStream(input), "");
}

std::string CaseName(const ::testing::TestParamInfo<std::string>& info) {
  return InputCaseName(info.param);
}

INSTANTIATE_TEST_SUITE_P(SavedInputs, EngineFuzzRegression,
                         ::testing::ValuesIn(SavedInputs(EngineDataDir())), CaseName);

// The folder must be there: an empty list would pass without replaying anything.
TEST(EngineFuzzRegressionData, InputsArePresent) {
  EXPECT_FALSE(SavedInputs(EngineDataDir()).empty());
}

}  // namespace
}  // namespace kestrun::fuzz
