#pragma once

// The saved fuzz inputs of one folder (tests/data/fuzz/...), for the tests
// that replay them through a target's entry point, one case per file.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace kestrun::fuzz {

// The names of the folder's .bin files, sorted.
inline std::vector<std::string> SavedInputs(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.is_regular_file() && entry.path().extension() == ".bin") {
      names.push_back(entry.path().filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline std::string ReadInput(const std::filesystem::path& folder, const std::string& name) {
  std::ifstream in(folder / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A test case name from a file name: without ".bin", letters and digits only.
inline std::string InputCaseName(const std::string& file_name) {
  std::string name = file_name.substr(0, file_name.size() - 4);
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

}  // namespace kestrun::fuzz
