// The main window's core fed with decoded events from an arbitrary console.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/EngineHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  kestrun::fuzz::AbortOn(kestrun::fuzz::RunEngineStream(input));
  return 0;
}
