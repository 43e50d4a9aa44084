#pragma once

#include <string_view>

namespace kestrun {

// How much a desktop notification asks of the trader's attention.
enum class NotificationUrgency { Normal, Critical };

// A message on the desktop, outside the program's windows: the trader sees
// it while another window has the screen. Where the desktop shows none, it
// is dropped silently; it never blocks.
class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual void Notify(std::string_view title, std::string_view body,
                      NotificationUrgency urgency) = 0;
};

}  // namespace kestrun
