#pragma once

#include "platform/Browser.h"

namespace kestrun::qt {

// Web addresses and local documents open in the desktop's default viewer.
class QtBrowser final : public Browser {
 public:
  bool Open(std::string_view url) override;
};

}  // namespace kestrun::qt
