#pragma once

#include <string_view>

namespace kestrun {

class Speaker {
 public:
  virtual ~Speaker() = default;
  // A tone of the given pitch and length; silent where no audio device exists.
  virtual void Beep(int frequency_hz, int duration_ms) = 0;
};

}  // namespace kestrun
