#pragma once

#include <string>

namespace kestrun {

// printf-style formatting into a std::string. The compiler checks every
// format string against its arguments (-Wformat), so "%i" with a double
// does not build. Numbers come out with a '.' decimal point whatever the
// process locale is, because the program keeps LC_NUMERIC at "C".
[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...);

}  // namespace kestrun
