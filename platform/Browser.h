#pragma once

#include <string_view>

namespace kestrun {

class Browser {
 public:
  virtual ~Browser() = default;
  // Opens a web address or a local document in the desktop's default viewer.
  virtual bool Open(std::string_view url) = 0;
};

}  // namespace kestrun
