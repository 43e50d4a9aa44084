/*
 * Builds printf-style strings and screens text byte by byte, with no state shared between the
 * functions.
 */
#include "kit/Format.h"

#include <cstdarg>
#include <cstdio>

namespace kestrun {

std::string Format(const char* format, ...) {
  char small[256];
  va_list args;
  va_start(args, format);
  va_list copy;
  // The first vsnprintf uses up args, so the second pass needs its own copy.
  va_copy(copy, args);
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) {
    va_end(copy);
    return {};
  }
  if (static_cast<std::size_t>(n) < sizeof small) {
    va_end(copy);
    return std::string(small, static_cast<std::size_t>(n));
  }
  // The count n leaves out the NUL: 256 characters do not fit small, so out holds 256 and its own
  // terminator takes the extra byte.
  std::string out(static_cast<std::size_t>(n), '\0');
  std::vsnprintf(out.data(), out.size() + 1, format, copy);
  va_end(copy);
  return out;
}

std::string PrintableText(std::string_view text) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto byte = static_cast<unsigned char>(out[i]);
    if (byte < 0x20 || byte == 0x7F) {
      out[i] = ' ';
    } else if (byte == 0xC2 && i + 1 < out.size() &&
               static_cast<unsigned char>(out[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(out[i + 1]) <= 0x9F) {
      // Both bytes of the pair become spaces, so the length never changes.
      out[i] = ' ';
      out[i + 1] = ' ';
      ++i;
    }
  }
  return out;
}

bool IsPlainAscii(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) return false;
  }
  return true;
}

}  // namespace kestrun
