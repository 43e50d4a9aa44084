#pragma once

#include <string>
#include <string_view>

namespace kestrun {

// printf-style formatting into a std::string. The compiler checks every
// format string against its arguments (-Wformat), so "%i" with a double
// does not build. Numbers come out with a '.' decimal point whatever the
// process locale is, because the program keeps LC_NUMERIC at "C".
[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...);

// The text with every control character (C0, DEL and the UTF-8 encoded C1
// range) replaced by a space: a console's text may carry a NUL or an escape
// sequence, which must not reach a status row or a log line.
std::string PrintableText(std::string_view text);

// Whether a text can travel in a request: the broker's client takes plain
// printable ASCII only (its error 579 "Invalid symbol in string").
bool IsPlainAscii(std::string_view text);

}  // namespace kestrun
