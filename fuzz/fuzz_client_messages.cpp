// Client -> server frames through the splitter and the console's decoder,
// then through a simulated console after a proper handshake.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/StreamHarness.h"
#include "fuzz/WireHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  kestrun::fuzz::AbortOn(kestrun::fuzz::RunClientMessages(input));
  kestrun::fuzz::AbortOn(kestrun::fuzz::RunConsoleStream(input));
  return 0;
}
