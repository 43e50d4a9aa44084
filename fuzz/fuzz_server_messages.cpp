// Server -> client frames through the splitter and the client's decoder.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/WireHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  kestrun::fuzz::AbortOn(kestrun::fuzz::RunServerMessages(input));
  return 0;
}
