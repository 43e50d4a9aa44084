// A console link that has finished its handshake reading arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/StreamHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  kestrun::fuzz::AbortOn(kestrun::fuzz::RunCtwsStream(input));
  return 0;
}
