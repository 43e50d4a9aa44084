// Replays every saved input of tests/data/fuzz/engine/ through the engine
// fuzz target's own entry point (fuzz/EngineHarness.h): the main window's
// core fed by a console that sends the input. Each input that once broke a
// check or ran into undefined behaviour stays a test, one case per file.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/EngineHarness.h"

namespace kestrun::fuzz {
namespace {

std::filesystem::path EngineDataDir() {
  return std::filesystem::path(KESTRUN_TEST_DATA_DIR) / "fuzz" / "engine";
}

std::vector<std::string> SavedInputs() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(EngineDataDir(), ec)) {
    if (entry.is_regular_file() && entry.path().extension() == ".bin") {
      names.push_back(entry.path().filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadInput(const std::string& name) {
  std::ifstream in(EngineDataDir() / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class EngineFuzzRegression : public ::testing::TestWithParam<std::string> {};

TEST_P(EngineFuzzRegression, TheMainWindowTakesWhatTheConsoleSent) {
  const std::string input = ReadInput(GetParam());
  ASSERT_FALSE(input.empty()) << GetParam();
  EXPECT_EQ(RunEngineStream(input), "");
}

std::string CaseName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param.substr(0, info.param.size() - 4);  // without ".bin"
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(SavedInputs, EngineFuzzRegression, ::testing::ValuesIn(SavedInputs()), CaseName);

}  // namespace
}  // namespace kestrun::fuzz
